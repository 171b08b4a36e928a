#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "scan/HeldFolders.h"

namespace zq {

// The state of one scan run, owned by the main window (or zqscan) and shared
// by every scanner of the run.
struct RunState {
  // Set by Stop (from any thread); every walk tests it before each entry.
  std::atomic<bool> StopRequested = false;
  int64_t ScannedCount = 0;   // files examined in this run
  int64_t VirusCount = 0;     // detections in this run
  int64_t ScanStartTime = 0;  // ClockSeconds() when the run's work began
  // What the run could not read: examined files it could not open (they are
  // counted in ScannedCount too, as every examined file is) and queued
  // folders it could not enter. A summary tells the user both.
  int64_t UnreadableFiles = 0;
  int64_t UnreadableFolders = 0;
  // The folders the walks hold while the queue is being worked through.
  HeldFolders heldFolders;
};

// The folder queue (ListFolders): folder paths waiting to be walked, each
// ending in the path separator. Walks only append; the run walks the front.
using FolderQueue = std::deque<std::string>;

// Clears the stop flag and every counter, lets go of held folders and starts
// the clock, as every
// scan run does when it begins.
void ResetRunState(RunState& run);

}  // namespace zq
