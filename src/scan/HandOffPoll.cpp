#include "scan/HandOffPoll.h"

#include "platform/Directory.h"
#include "scan/HandOff.h"

namespace zq {

HandOffPoll::HandOffPoll(ScanRunner& runner, RightClickResultView& result)
    : runner_(runner), result_(result) {
  runner_.SetFinishedHook([this] { Continue(); });
}

void HandOffPoll::Tick() {
  if (busy_ || runner_.Running()) return;
  auto batch = TakeHandOffBatch();
  if (!batch) return;
  batch_ = std::move(*batch);
  next_ = 0;
  busy_ = true;
  Continue();
}

void HandOffPoll::Continue() {
  // A run that ends inside the loop below (a runner that waits for its runs)
  // calls back here: the loop itself goes on.
  if (!busy_ || continuing_) return;
  continuing_ = true;
  while (busy_ && next_ < batch_.size()) {
    const std::string path = batch_[next_++];
    const EntryKind kind = TargetKind(path);
    bool started = false;
    switch (kind) {
      case EntryKind::Directory:
        started = runner_.RunRightClickFolderScan(path, result_);
        break;
      case EntryKind::Regular:
        started = runner_.RightClickScanFile(path, result_);
        break;
      default:
        result_.OpenRightClickResult();
        result_.AddRightClickRow("1", path, kind == EntryKind::Missing ? kHandOffMissing : kHandOffNotAFile);
        result_.ShowRightClickResult();
        break;
    }
    // The run goes on without us: its end calls back.
    if (started && runner_.Running()) {
      continuing_ = false;
      return;
    }
    // A runner closed for the exit starts nothing any more.
    if (runner_.Closed()) break;
  }
  continuing_ = false;
  EndBatch();
}

void HandOffPoll::EndBatch() {
  busy_ = false;
  batch_.clear();
  next_ = 0;
  if (HandOffBatchTaken()) ReleaseHandOffBatch();
}

void HandOffPoll::Abandon() {
  EndBatch();
}

}  // namespace zq
