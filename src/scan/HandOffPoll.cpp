#include "scan/HandOffPoll.h"

#include "platform/Directory.h"
#include "platform/Yield.h"
#include "scan/HandOff.h"

namespace zq {
namespace {

class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

}  // namespace

void HandOffPoll::Tick() {
  if (busy_ || runner_.Running()) return;
  BusyScope scope(busy_);
  const auto batch = TakeHandOffBatch();
  if (!batch) return;
  for (const std::string& path : *batch) {
    const EntryKind kind = TargetKind(path);
    switch (kind) {
      case EntryKind::Directory:
        runner_.RunRightClickFolderScan(path, result_);
        break;
      case EntryKind::Regular:
        Yield();
        runner_.RightClickScanFile(path, result_);
        break;
      default:
        result_.OpenRightClickResult();
        result_.AddRightClickRow("1", path, kind == EntryKind::Missing ? kHandOffMissing : kHandOffNotAFile);
        result_.ShowRightClickResult();
        break;
    }
  }
  if (HandOffBatchTaken()) ReleaseHandOffBatch();
}

}  // namespace zq
