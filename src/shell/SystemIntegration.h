#pragma once

#include "platform/Priority.h"

namespace zq {

// The start-up entry that starts the program at log-on. False when it could
// not be written or removed (an entry that is not there is removed).
bool AddAutorun();
bool RemoveAutorun();

// The file-manager actions 澄岳杀毒 that hand a file or a folder to the
// program; true when every action file was written. UnregisterVerbs removes
// them all and is false when one of them is still there.
bool RegisterFileVerb();
bool RegisterFolderVerb();
bool UnregisterVerbs();

// ProcessPriority::kBelowNormal lowers the program for a scan run,
// ProcessPriority::kNormal puts it back; false when that could not be done.
bool SetProcessPriority(ProcessPriority priority);

// Returns free memory to the system after heavy work.
void TrimWorkingSet();

}  // namespace zq
