#pragma once

namespace zq {

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread and every thread it
// starts afterwards, so that only WaitForStopSignal sees them. Call first in
// main(). False when the mask cannot be set.
bool BlockStopSignals();

// Waits until one of the blocked stop signals arrives; returns its number.
int WaitForStopSignal();

}  // namespace zq
