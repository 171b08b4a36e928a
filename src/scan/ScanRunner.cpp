#include "scan/ScanRunner.h"

#include <utility>

#include "platform/Clock.h"
#include "platform/MemoryTrim.h"
#include "platform/ProcessModules.h"
#include "scan/CustomScanTargets.h"
#include "scan/FolderScan.h"
#include "scan/Quarantine.h"
#include "scan/ScanProgress.h"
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

ScanRunner::~ScanRunner() {
  Close();
}

void ScanRunner::SetWake(std::function<void()> wake) {
  wake_ = std::move(wake);
  relay_.SetWake(wake_);
}

void ScanRunner::StartSteps() {
  view_.ShowResultPage();
  view_.ShowScanState(true);
  if (Settings::Live().SwitchValue(SettingKey::CheckLowCPU) == 1) {
    services_.setPriority(ProcessPriority::kBelowNormal);
  }
  view_.ClearResultRows();
  ResetRunState(run_);
  walked_ = 0;
  view_.ShowScannedCount("0");
  view_.ShowVirusCount("0");
  // Every run starts from an empty queue: folders a stopped run left behind
  // are not walked by the next one.
  folders_.clear();
}

void ScanRunner::SaveScanHistory() {
  WriteScanHistory(view_.CurrentPanelTexts());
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

void ScanRunner::RightClickEndSteps(RightClickResultView& result) {
  SaveScanHistory();
  LeaveScanningState();
  view_.ShowCurrentFile(kScanEndedText);
  view_.TickAllResultRows();
  view_.EnableExitItem(true);
  services_.trimWorkingSet();
  result.ShowRightClickResult();
}

bool ScanRunner::StartRun() {
  if (running_ || Closed()) return false;
  running_ = true;
  view_.EnableExitItem(false);
  return true;
}

void ScanRunner::Launch(Walk walk, Ending ending, RightClickResultView* result,
                        std::vector<std::string> estimateFrom) {
  ending_ = ending;
  result_ = result;
  relay_.Reset();
  estimate_ = 0;
  estimated_ = !estimateFrom.empty();
  shownProgress_ = 0;  // what the panel shows after ShowScanState
  ScanContext context{.run = run_,
                      .folders = folders_,
                      .results = relay_,
                      .progress = &relay_,
                      .alert = &relay_,
                      .rightClickList = result ? &relay_ : nullptr,
                      .readSettings = context_.readSettings,
                      .problems = context_.problems};
  const int workers = workers_ > 0 ? workers_ : ScanPipeline::DefaultWorkers();
  thread_ = std::thread(
      [this, walk = std::move(walk), context, workers, estimateFrom = std::move(estimateFrom)]() mutable {
        // Asked here: a file system that does not answer (a dead network mount)
        // holds up the run, never the window.
        if (!estimateFrom.empty()) estimate_ = UsedInodes(estimateFrom);
        {
          ScanPipeline pipeline(workers, run_.StopRequested, &walked_);
          pipeline.Run([&](ScanPipeline::Feed& feed) {
            context.feed = &feed;
            walk(context);
          });
        }
        // Stopped or not, the run lets go of every folder it held.
        folders_.clear();
        run_.heldFolders.Release();
        relay_.Finish();
      });
  ShowProgressNow();
  if (wake_) return;
  // No window thread to come back to: this one takes the reports until the
  // run is over.
  while (!relay_.Deliver(view_, result_)) {
    ShowProgressNow();
    relay_.WaitForNews(std::chrono::milliseconds(50));
  }
  thread_.join();
  Finish();
}

void ScanRunner::ShowProgressNow() {
  // Whole drives and ticked folders: the share of their used inodes walked.
  // Anything else (or before the estimate is in): a busy bar.
  const uint64_t estimate = estimate_.load();
  const int permille = estimated_ && estimate > 0 ? ProgressPermille(WalkedEntries(), estimate) : -1;
  if (permille == shownProgress_) return;
  shownProgress_ = permille;
  view_.ShowProgress(permille);
}

void ScanRunner::Pump() {
  // The process is ending: what the run reported is no longer shown, and
  // its end steps (the history among them) are not taken.
  if (!thread_.joinable() || pumping_ || closing_) return;
  pumping_ = true;
  const bool finished = relay_.Deliver(view_, result_);
  ShowProgressNow();
  if (!finished) {
    pumping_ = false;
    return;
  }
  thread_.join();
  Finish();
  pumping_ = false;
}

void ScanRunner::Finish() {
  // A walk that went to its end has done it all, whatever the estimate said.
  if (estimated_ && !run_.StopRequested) view_.ShowProgress(1000);
  // Still running while the end steps show their dialogs: a second run must
  // not start from under the summary.
  if (ending_ == Ending::RightClick && result_) {
    RightClickEndSteps(*result_);
  } else {
    EndSteps();
  }
  result_ = nullptr;
  running_ = false;
  pumping_ = false;
  for (auto& job : std::exchange(whenIdle_, {})) job();
  if (finishedHook_) finishedHook_();
}

void ScanRunner::WhenIdle(std::function<void()> job) {
  if (!running_) {
    job();
    return;
  }
  whenIdle_.push_back(std::move(job));
}

void ScanRunner::Stop() {
  run_.StopRequested = true;
  relay_.Cancel();
  view_.WithdrawAlert();
}

void ScanRunner::Close(std::chrono::milliseconds limit) {
  closed_ = true;
  closing_ = true;
  whenIdle_.clear();
  if (!thread_.joinable()) return;
  Stop();
  if (relay_.WaitForFinish(limit)) {
    thread_.join();
  } else {
    // A check stuck in the kernel (a dead network file system) cannot be
    // waited for; the process is ending and takes it along.
    thread_.detach();
  }
  result_ = nullptr;
  running_ = false;
}

bool ScanRunner::MemoryScan() {
  if (!StartRun()) return false;
  StartSteps();
  run_.ScanStartTime = ClockSeconds();
  const auto processes = services_.listProcesses();
  if (!processes) {
    view_.ShowInformation(kMemoryUnreadable);
    // Not left looking like a scan that never ends.
    LeaveScanningState();
    view_.EnableExitItem(true);
    running_ = false;
    return false;
  }
  Launch(
      [this, processes = *processes](ScanContext& context) {
        for (const int process : processes) {
          if (context.run.StopRequested) break;
          const auto modules = services_.processModules(process);
          if (!modules) continue;  // ended meanwhile, or not ours to read
          for (const std::string& module : *modules) {
            if (context.run.StopRequested) break;
            ScanWalkedFile(context, module);
          }
        }
      },
      Ending::Summary, nullptr);
  return true;
}

bool ScanRunner::FullDiskScan() {
  if (!StartRun()) return false;
  StartSteps();
  const MountTable mounts = services_.readMounts();
  for (const Drive& drive : mounts.drives) folders_.push_back(WithTrailingSeparator(drive.mountPoint));
  run_.ScanStartTime = ClockSeconds();
  // What is walked is what the estimate counts.
  std::vector<std::string> walked(folders_.begin(), folders_.end());
  Launch([mountPoints = QueuedForms(mounts.mountPoints)](
             ScanContext& context) { RunFolderQueue(context, BoundedWalk(ScanFolder, mountPoints)); },
         Ending::Summary, nullptr, std::move(walked));
  return true;
}

bool ScanRunner::CustomScan() {
  if (!StartRun()) return false;
  const MountTable mounts = services_.readMounts();
  tree_.Load(mounts);
  // An exit while the dialog was open ends the program: nothing starts.
  if (!view_.SelectFolders(tree_) || Closed()) {
    if (!Closed()) view_.EnableExitItem(true);
    running_ = false;
    return false;
  }
  StartSteps();
  for (const CustomScanTarget& target : CustomScanTargets(tree_)) folders_.push_back(target.folder);
  run_.ScanStartTime = ClockSeconds();
  // What is walked is what the estimate counts.
  std::vector<std::string> walked(folders_.begin(), folders_.end());
  Launch([mountPoints = QueuedForms(mounts.mountPoints)](
             ScanContext& context) { RunFolderQueue(context, BoundedWalk(ScanFolder, mountPoints)); },
         Ending::Summary, nullptr, std::move(walked));
  return true;
}

bool ScanRunner::DropScan(const std::vector<std::string>& paths) {
  if (!StartRun()) return false;
  StartSteps();
  run_.ScanStartTime = ClockSeconds();
  Launch(
      [paths](ScanContext& context) {
        static IgnoredProblems ignored;
        ScanPaths(context, paths, ScanFolder, ignored);
      },
      Ending::Summary, nullptr);
  return true;
}

bool ScanRunner::RightClickScanFile(const std::string& path, RightClickResultView& result) {
  if (!StartRun()) return false;
  StartSteps();
  run_.ScanStartTime = ClockSeconds();
  result.OpenRightClickResult();
  Launch(
      [path](ScanContext& context) {
        // A quarantined file is not examined, so it gets no verdict either.
        ScanOneFile(context, path, [&context, path](const std::string& found) {
          RightClickResultList* list = context.rightClickList;
          list->AddRightClickRow(std::to_string(list->RightClickRowCount() + 1), path,
                                 RightClickVerdict(found));
        });
      },
      Ending::RightClick, &result);
  return true;
}

bool ScanRunner::RunRightClickFolderScan(const std::string& path, RightClickResultView& result) {
  if (!StartRun()) return false;
  StartSteps();
  run_.ScanStartTime = ClockSeconds();
  result.OpenRightClickResult();
  if (!LiesInQuarantine(path)) folders_.push_back(WithTrailingSeparator(path));
  Launch([](ScanContext& context) { RunFolderQueue(context, RightClickScanFolder); }, Ending::RightClick,
         &result);
  return true;
}

}  // namespace zq
