#include "scan/ScanRunner.h"

namespace zq {

std::string SummaryTitle(bool) {
  return "";
}
std::string SummaryMessage(int64_t, int64_t) {
  return "";
}

ScanRunner::ScanRunner(ScanRunView& view, RunState& run, FolderQueue& folders, FolderTree& tree,
                       ScanRunServices services)
    : view_(view),
      run_(run),
      folders_(folders),
      tree_(tree),
      services_(std::move(services)),
      context_{.run = run, .folders = folders, .results = view, .progress = &view, .alert = &view} {}

bool ScanRunner::MemoryScan() {
  return false;
}
bool ScanRunner::FullDiskScan() {
  return false;
}
bool ScanRunner::CustomScan() {
  return false;
}
bool ScanRunner::DropScan(const std::vector<std::string>&) {
  return false;
}

}  // namespace zq
