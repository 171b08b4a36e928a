#pragma once

namespace zq {

// Whether other processes of the same user may attach a debugger to this
// process or read its memory (and whether it leaves a core dump). True when
// the process is in the asked state afterwards.
bool SetProcessDumpable(bool dumpable);

}  // namespace zq
