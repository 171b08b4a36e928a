#include "shell/SystemIntegration.h"

#include "platform/DesktopIntegration.h"
#include "platform/MemoryTrim.h"
#include "platform/ProgramFolder.h"
#include "platform/Yield.h"

namespace zq {

void AddAutorun() {
  WriteAutostartEntry(ExecutablePath());
}

void RemoveAutorun() {
  if (const auto file = AutostartEntryFile()) RemoveIntegrationFile(file->root, file->parent, file->name);
}

bool RegisterFileVerb() {
  return WriteFileManagerActions(FileManagerTarget::kFiles, ExecutablePath());
}

bool RegisterFolderVerb() {
  return WriteFileManagerActions(FileManagerTarget::kFolders, ExecutablePath());
}

void UnregisterVerbs() {
  for (const auto target : {FileManagerTarget::kFiles, FileManagerTarget::kFolders}) {
    for (const auto& file : FileManagerActionFiles(target)) {
      RemoveIntegrationFile(file.root, file.parent, file.name);
      Yield();
    }
  }
}

bool SetProcessPriority(ProcessPriority priority) {
  return SetOwnPriority(priority);
}

void TrimWorkingSet() {
  TrimFreeMemory();
}

}  // namespace zq
