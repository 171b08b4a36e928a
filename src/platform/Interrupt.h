#pragma once

#include <atomic>

namespace zq {

// Catches the first interrupt (Ctrl-C) so a command-line job can stop at its
// next check and still report; a second interrupt ends the process as usual.
// `flag` (when given) is set by the interrupt too, so a job's own stop flag
// needs no polling.
void CatchFirstInterrupt(std::atomic<bool>* flag = nullptr);

// True once an interrupt has been caught.
bool InterruptCaught();

}  // namespace zq
