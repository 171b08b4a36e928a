/*
 * Thin wrappers over the platform layer: add or remove the log-on autostart entry and the
 * file-manager actions, set the program's own priority, and trim its memory. Writes pass the
 * running executable's path.
 */
#include "shell/SystemIntegration.h"

#include "platform/DesktopIntegration.h"
#include "platform/MemoryTrim.h"
#include "platform/ProgramFolder.h"
#include "platform/Yield.h"

namespace zq {

bool AddAutorun() {
  return WriteAutostartEntry(ExecutablePath());
}

bool RemoveAutorun() {
  // Without a configuration folder there is no entry that could start us.
  const auto file = AutostartEntryFile();
  // With no entry file location there is nothing to remove, so the result is true.
  return !file || RemoveIntegrationFile(file->root, file->parent, file->name);
}

bool RegisterFileVerb() {
  return WriteFileManagerActions(FileManagerTarget::kFiles, ExecutablePath());
}

bool RegisterFolderVerb() {
  return WriteFileManagerActions(FileManagerTarget::kFolders, ExecutablePath());
}

bool UnregisterVerbs() {
  bool removed = true;
  for (const auto target : {FileManagerTarget::kFiles, FileManagerTarget::kFolders}) {
    for (const auto& file : FileManagerActionFiles(target)) {
      // `&=` keeps going after a failure, so every file is still attempted. The result is false if
      // any single removal failed.
      removed &= RemoveIntegrationFile(file.root, file.parent, file.name);
      Yield();
    }
  }
  return removed;
}

bool SetProcessPriority(ProcessPriority priority) {
  return SetOwnPriority(priority);
}

void TrimWorkingSet() {
  TrimFreeMemory();
}

}  // namespace zq
