/*
 * Resets a RunState's counters and stop flag, releases its held folders and stamps a new start
 * time.
 */
#include "scan/RunState.h"

#include "platform/Clock.h"

namespace zq {

void ResetRunState(RunState& run) {
  run.StopRequested = false;
  run.ScannedCount = 0;
  run.VirusCount = 0;
  run.UnreadableFiles = 0;
  run.UnreadableFolders = 0;
  run.heldFolders.Release();
  run.ScanStartTime = ClockSeconds();
}

}  // namespace zq
