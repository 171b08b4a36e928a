#pragma once

#include "scan/ScanRunner.h"

namespace zq {

// Third column of the result window for a request that names nothing that
// can be scanned any more.
inline constexpr const char* kHandOffMissing = "文件不存在";
inline constexpr const char* kHandOffNotAFile = "不是文件或文件夹";

// The running instance's poll of the hand-off file (every 10 ms): takes the
// pending requests in one batch and scans each as a run of its own, a folder
// with RunRightClickFolderScan, anything else with RightClickScanFile, then
// frees the file. A request whose path no longer exists (or is no file or
// folder) gets one result row that says so, and no scan.
//
// A tick does nothing while a batch is being processed (ticks that fall due
// during one are dropped) and while another scan run is in progress: the
// requests wait in the file until the run has ended, rather than resetting
// the run's counts and list from inside it.
class HandOffPoll {
 public:
  HandOffPoll(ScanRunner& runner, RightClickResultView& result) : runner_(runner), result_(result) {}

  void Tick();
  bool Busy() const { return busy_; }

 private:
  ScanRunner& runner_;
  RightClickResultView& result_;
  bool busy_ = false;
};

}  // namespace zq
