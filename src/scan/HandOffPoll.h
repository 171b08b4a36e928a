#pragma once

#include <string>
#include <vector>

#include "scan/ScanRunner.h"

namespace zq {

// Third column of the result window for a request that names nothing that
// can be scanned any more.
inline constexpr const char* kHandOffMissing = "文件不存在";
inline constexpr const char* kHandOffNotAFile = "不是文件或文件夹";

// The running instance's poll of the hand-off file: takes the pending
// requests in one batch and scans each as a run of its own, a folder with
// RunRightClickFolderScan, anything else with RightClickScanFile, then frees
// the file. A request whose path no longer exists (or is no file or folder)
// gets one result row that says so, and no scan. The next request starts
// once the run before it has ended and its result window was closed.
//
// A tick does nothing while a batch is being processed (ticks that fall due
// during one are dropped) and while another scan run is in progress: the
// requests wait in the file until the run has ended, rather than resetting
// the run's counts and list from inside it.
class HandOffPoll {
 public:
  // Takes the runner's finished hook: the batch goes on from there.
  HandOffPoll(ScanRunner& runner, RightClickResultView& result);

  void Tick();
  bool Busy() const { return busy_; }

  // For the exit: the requests not yet started are dropped and the file is
  // freed for the next instance.
  void Abandon();

 private:
  void Continue();
  void EndBatch();

  ScanRunner& runner_;
  RightClickResultView& result_;
  std::vector<std::string> batch_;
  size_t next_ = 0;
  bool busy_ = false;
  bool continuing_ = false;
};

}  // namespace zq
