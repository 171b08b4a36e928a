#pragma once

#include "platform/Priority.h"

namespace zq {

// The start-up entry that starts the program at log-on.
void AddAutorun();
void RemoveAutorun();

// The file-manager actions 澄岳杀毒 that hand a file or a folder to the
// program; true when every action file was written.
bool RegisterFileVerb();
bool RegisterFolderVerb();
void UnregisterVerbs();

// ProcessPriority::kBelowNormal lowers the program for a scan run,
// ProcessPriority::kNormal puts it back; false when that could not be done.
bool SetProcessPriority(ProcessPriority priority);

// Returns free memory to the system after heavy work.
void TrimWorkingSet();

}  // namespace zq
