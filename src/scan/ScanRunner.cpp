#include "scan/ScanRunner.h"

#include <utility>

#include "platform/Clock.h"
#include "platform/MemoryTrim.h"
#include "platform/ProcessModules.h"
#include "platform/Yield.h"
#include "scan/CustomScanTargets.h"
#include "scan/FolderScan.h"
#include "scan/Quarantine.h"
#include "scan/ScanRun.h"
#include "scan/ScanText.h"
#include "storage/Settings.h"

namespace zq {
namespace {

ScanRunServices WithDefaults(ScanRunServices services) {
  if (!services.setPriority) services.setPriority = SetOwnPriority;
  if (!services.trimWorkingSet) services.trimWorkingSet = TrimFreeMemory;
  if (!services.listProcesses) services.listProcesses = ListProcessIds;
  if (!services.processModules) services.processModules = ReadProcessModules;
  if (!services.readMounts) services.readMounts = ReadMountTable;
  return services;
}

// Mount points as the queue spells folders, so a walk can tell them.
std::vector<std::string> QueuedForms(const std::vector<std::string>& mountPoints) {
  std::vector<std::string> out;
  out.reserve(mountPoints.size());
  for (const auto& point : mountPoints) out.push_back(WithTrailingSeparator(point));
  return out;
}

// Dropped paths that cannot be scanned are left out without a word: the
// window has nowhere to report them, and nothing was examined.
struct IgnoredProblems : PathProblemReport {
  void ReportPathProblem(const std::string&, PathProblem, const std::string&) override {}
};

// Marks the runner busy for one run, also when it ends early.
class RunningScope {
 public:
  explicit RunningScope(bool& running) : running_(running) { running_ = true; }
  ~RunningScope() { running_ = false; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  bool& running_;
};

}  // namespace

std::string SummaryTitle(bool stopped) {
  return stopped ? kSummaryStopped : kSummaryFinished;
}

std::string SummaryMessage(int64_t scanned, int64_t viruses) {
  return "已扫描 " + std::to_string(scanned) + " 个文件，发现 " + std::to_string(viruses) + " 个病毒。";
}

std::string SummaryMessage(const RunState& run) {
  std::string message = SummaryMessage(run.ScannedCount, run.VirusCount);
  std::string unread;
  if (run.UnreadableFiles > 0) unread = std::to_string(run.UnreadableFiles) + " 个文件";
  if (run.UnreadableFolders > 0) {
    if (!unread.empty()) unread += "、";
    unread += std::to_string(run.UnreadableFolders) + " 个文件夹";
  }
  if (!unread.empty()) message += "\n" + unread + "无法读取。";
  return message;
}

ScanRunner::ScanRunner(ScanRunView& view, RunState& run, FolderQueue& folders, FolderTree& tree,
                       ScanRunServices services)
    : view_(view),
      run_(run),
      folders_(folders),
      tree_(tree),
      services_(WithDefaults(std::move(services))),
      context_{.run = run, .folders = folders, .results = view, .progress = &view, .alert = &view} {}

void ScanRunner::StartSteps() {
  view_.ShowResultPage();
  view_.ShowScanState(true);
  if (Settings::Live().SwitchValue(SettingKey::CheckLowCPU) == 1) {
    services_.setPriority(ProcessPriority::kBelowNormal);
  }
  view_.ClearResultRows();
  ResetRunState(run_);
  view_.ShowScannedCount("0");
  view_.ShowVirusCount("0");
  // Every run starts from an empty queue: folders a stopped run left behind
  // are not walked by the next one.
  folders_.clear();
}

void ScanRunner::SaveScanHistory() {
  WriteScanHistory(view_.CurrentPanelTexts());
  Yield();
  view_.ShowLastScanHistory(ReadLastScanHistory());
}

void ScanRunner::LeaveScanningState() {
  view_.ShowScanState(false);
  services_.setPriority(ProcessPriority::kNormal);
}

void ScanRunner::EndSteps() {
  SaveScanHistory();
  view_.ShowScanSummary(SummaryTitle(run_.StopRequested), SummaryMessage(run_));
  LeaveScanningState();
  view_.ShowCurrentFile(kScanEndedText);
  view_.TickAllResultRows();
  view_.EnableExitItem(true);
  services_.trimWorkingSet();
}

bool ScanRunner::MemoryScan() {
  if (running_) return false;
  RunningScope scope(running_);
  view_.EnableExitItem(false);
  StartSteps();
  run_.ScanStartTime = ClockSeconds();
  const auto processes = services_.listProcesses();
  if (!processes) {
    view_.ShowInformation(kMemoryUnreadable);
    // Not left looking like a scan that never ends.
    LeaveScanningState();
    view_.EnableExitItem(true);
    return false;
  }
  for (const int process : *processes) {
    if (run_.StopRequested) break;
    const auto modules = services_.processModules(process);
    if (!modules) continue;  // ended meanwhile, or not ours to read
    for (const std::string& module : *modules) {
      if (run_.StopRequested) break;
      Yield();
      ScanWalkedFile(context_, module);
    }
  }
  EndSteps();
  return true;
}

bool ScanRunner::FullDiskScan() {
  if (running_) return false;
  RunningScope scope(running_);
  view_.EnableExitItem(false);
  StartSteps();
  const MountTable mounts = services_.readMounts();
  for (const Drive& drive : mounts.drives) folders_.push_back(WithTrailingSeparator(drive.mountPoint));
  run_.ScanStartTime = ClockSeconds();
  RunFolderQueue(context_, BoundedWalk(ScanFolder, QueuedForms(mounts.mountPoints)));
  EndSteps();
  return true;
}

bool ScanRunner::CustomScan() {
  if (running_) return false;
  RunningScope scope(running_);
  view_.EnableExitItem(false);
  const MountTable mounts = services_.readMounts();
  tree_.Load(mounts);
  if (!view_.SelectFolders(tree_)) {
    view_.EnableExitItem(true);
    return false;
  }
  StartSteps();
  for (const CustomScanTarget& target : CustomScanTargets(tree_)) folders_.push_back(target.folder);
  run_.ScanStartTime = ClockSeconds();
  RunFolderQueue(context_, BoundedWalk(ScanFolder, QueuedForms(mounts.mountPoints)));
  EndSteps();
  return true;
}

bool ScanRunner::DropScan(const std::vector<std::string>& paths) {
  if (running_) return false;
  RunningScope scope(running_);
  view_.EnableExitItem(false);
  StartSteps();
  run_.ScanStartTime = ClockSeconds();
  IgnoredProblems ignored;
  ScanPaths(context_, paths, ScanFolder, ignored);
  EndSteps();
  return true;
}

void ScanRunner::RightClickEndSteps(RightClickResultView& result) {
  SaveScanHistory();
  LeaveScanningState();
  view_.ShowCurrentFile(kScanEndedText);
  view_.TickAllResultRows();
  view_.EnableExitItem(true);
  services_.trimWorkingSet();
  result.ShowRightClickResult();
}

bool ScanRunner::RightClickScanFile(const std::string& path, RightClickResultView& result) {
  if (running_) return false;
  RunningScope scope(running_);
  view_.EnableExitItem(false);
  StartSteps();
  run_.ScanStartTime = ClockSeconds();
  result.OpenRightClickResult();
  // A quarantined file is not examined, so it gets no verdict either.
  if (!LiesInQuarantine(path)) {
    const std::string name = ScanOneFile(context_, path);
    result.AddRightClickRow(std::to_string(result.RightClickRowCount() + 1), path, RightClickVerdict(name));
  }
  Yield();
  RightClickEndSteps(result);
  return true;
}

bool ScanRunner::RunRightClickFolderScan(const std::string& path, RightClickResultView& result) {
  if (running_) return false;
  RunningScope scope(running_);
  view_.EnableExitItem(false);
  StartSteps();
  run_.ScanStartTime = ClockSeconds();
  result.OpenRightClickResult();
  ScanContext context = context_;
  context.rightClickList = &result;
  if (!LiesInQuarantine(path)) folders_.push_back(WithTrailingSeparator(path));
  RunFolderQueue(context, RightClickScanFolder);
  RightClickEndSteps(result);
  return true;
}

}  // namespace zq
