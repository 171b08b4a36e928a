#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Drives.h"
#include "platform/Priority.h"
#include "scan/Detection.h"
#include "scan/FolderTree.h"
#include "scan/RunRelay.h"
#include "scan/RunState.h"
#include "scan/ScanRunView.h"

namespace zq {

inline constexpr const char* kSummaryStopped = "扫描中止";
inline constexpr const char* kSummaryFinished = "扫描完成";
inline constexpr const char* kScanEndedText = "扫描结束。";
inline constexpr const char* kMemoryUnreadable = "无法读取内存，请确认有足够的权限";

// "扫描中止" when the run was stopped, "扫描完成" otherwise.
std::string SummaryTitle(bool stopped);
// "已扫描 1234 个文件，发现 2 个病毒。" (plain decimal digits).
std::string SummaryMessage(int64_t scanned, int64_t viruses);
// The same, followed by what could not be read when anything could not
// ("3 个文件、1 个文件夹无法读取。"), so a clean result never hides it.
std::string SummaryMessage(const RunState& run);

// What a run asks of the host. Each defaults to this machine; the desktop
// program may pass the shell's functions, tests pass fakes.
struct ScanRunServices {
  std::function<bool(ProcessPriority)> setPriority = {};
  std::function<void()> trimWorkingSet = {};
  std::function<std::optional<std::vector<int>>()> listProcesses = {};
  std::function<std::optional<std::vector<std::string>>(int)> processModules = {};
  std::function<MountTable()> readMounts = {};
};

// The four scan runs of the main window: memory, full disk, custom (folders
// ticked in the folder dialog) and drag-and-drop. Each run:
//
//   start: exit item disabled; result page and scan-state panel shown;
//     priority lowered when [Scan] CheckLowCPU is 1; result list emptied,
//     stop flag and counts reset, the two count labels "0"; folder queue
//     emptied (the time and now-scanning labels keep their texts until the
//     first file).
//   end: SaveScanHistory; the summary dialog ("扫描中止"/"扫描完成" and the
//     counts), waited for; scan buttons back, normal priority, "扫描结束。";
//     every result row ticked; exit item enabled; working set trimmed.
//
// The context-menu result window: its list of examined files and verdicts,
// and the window itself.
class RightClickResultView : public RightClickResultList {
 public:
  // Loads the window with an empty list, centred on the screen.
  virtual void OpenRightClickResult() = 0;
  // Shows it, modal for the user; returns once it is closed (and unloaded).
  virtual void ShowRightClickResult() = 0;
};

// One run at a time: a start while a run (or the folder dialog of one) is
// active is refused and returns false.
//
// A run's work happens on a thread of its own (the walk and the checks on
// the scan pipeline's threads); the window thread only shows what it
// reports. With a wake function (the desktop program) a start returns as
// soon as the run is under way, and the window thread calls Pump regularly
// (and whenever `wake` asks it to); the end steps are taken by the Pump that
// sees the run finished. Without one (tests, tools) a start returns once
// the run and its end steps are over, having delivered everything itself.
class ScanRunner {
 public:
  // Everything is borrowed and must outlive the runner. The context's views
  // are the main window; it reads the [Scan] settings for every file.
  ScanRunner(ScanRunView& view, RunState& run, FolderQueue& folders, FolderTree& tree,
             ScanRunServices services = {});
  // A run still going is stopped and waited for, as Close does.
  ~ScanRunner();
  ScanRunner(const ScanRunner&) = delete;
  ScanRunner& operator=(const ScanRunner&) = delete;

  // `wake` is called from the run's threads and must only ask the window
  // thread for a Pump; it makes every later start return at once.
  void SetWake(std::function<void()> wake);
  // Called on the window thread after a run's end steps.
  void SetFinishedHook(std::function<void()> hook) { finishedHook_ = std::move(hook); }
  // Runs `job` now when no run is going, else once the run's end steps are
  // done (before the finished hook, which may start the next run): for what
  // must not happen under a run's threads, such as replacing the signature
  // database they look keys up in. Dropped by Close.
  void WhenIdle(std::function<void()> job);
  // How many files are checked at once (default: one per core; 1: the walk
  // and the checks take turns on one thread).
  void SetWorkers(int workers) { workers_ = workers; }

  // The window thread's turn: shows what the run reported since the last
  // call and, once the run has finished, takes its end steps.
  void Pump();

  // For the exit: stops a run in progress and waits at most `limit` for its
  // threads; a stopped run takes no end steps (no history, no summary), and
  // no later start is accepted.
  void Close(std::chrono::milliseconds limit = std::chrono::seconds(2));
  bool Closed() const { return closed_ || closing_; }

  // Set from a signal handler the moment the process is told to end (with
  // the run state's StopRequested): from then on Pump takes no end steps and
  // no run starts, before the window thread has even seen the signal.
  std::atomic<bool>& ClosingFlag() { return closing_; }

  // Examines the file of every module of every process. When /proc cannot be
  // read, shows "无法读取内存，请确认有足够的权限", restores the bottom strip,
  // the priority and the exit item, and returns false (no history, no summary).
  bool MemoryScan();

  // Walks every drive from its mount point, each within its own mount.
  bool FullDiskScan();

  // Loads the folder tree on first use, shows the folder dialog and, when it
  // was confirmed, examines what its ticks ask for (CustomScanTargets).
  // Returns false when the dialog was closed (the exit item is enabled again).
  bool CustomScan();

  // The dropped paths, in order (local paths: the window turns file URLs
  // into paths first): a folder (links followed) is walked whole, a regular
  // file examined whatever its extension. A path that does not exist or is
  // neither (a FIFO, a device) is skipped: opening a FIFO would block the
  // program. Stop ends the run before the next path.
  bool DropScan(const std::vector<std::string>& paths);

  // A file handed over from the context menu, as a run of its own: examined
  // whatever its extension, listed in the result window (its verdict, or
  // "安全"), handled as the settings say; the result window is shown at the
  // end (its Show returns once it is closed).
  bool RightClickScanFile(const std::string& path, RightClickResultView& result);

  // A folder handed over from the context menu: its whole tree, each examined
  // file listed in the result window right after its check.
  bool RunRightClickFolderScan(const std::string& path, RightClickResultView& result);

  // The Stop button: the walk ends before its next entry, no file is checked
  // or acted on any more, and a question waiting for the user is taken away.
  void Stop();

  bool Running() const { return running_; }

  // The context every run scans with (settings reader replaceable by tests).
  ScanContext& Context() { return context_; }

  // Directory entries the run has walked so far (any thread).
  uint64_t WalkedEntries() const { return walked_.load(std::memory_order_relaxed); }

 private:
  enum class Ending { Summary, RightClick };
  using Walk = std::function<void(ScanContext&)>;

  bool StartRun();
  // `estimateFrom`: the folders whose file systems' used inodes estimate
  // how far the walk has got; none for a run whose length is unknown.
  void Launch(Walk walk, Ending ending, RightClickResultView* result,
              std::vector<std::string> estimateFrom = {});
  void ShowProgressNow();
  void Finish();
  void StartSteps();
  void EndSteps();
  void RightClickEndSteps(RightClickResultView& result);
  void SaveScanHistory();
  void LeaveScanningState();

  ScanRunView& view_;
  RunState& run_;
  FolderQueue& folders_;
  FolderTree& tree_;
  ScanRunServices services_;
  ScanContext context_;
  RunRelay relay_;
  std::function<void()> wake_;
  std::function<void()> finishedHook_;
  std::vector<std::function<void()>> whenIdle_;
  int workers_ = 0;
  std::thread thread_;
  std::atomic<uint64_t> walked_{0};
  std::atomic<uint64_t> estimate_{0};
  bool estimated_ = false;
  int shownProgress_ = 0;
  Ending ending_ = Ending::Summary;
  RightClickResultView* result_ = nullptr;
  bool running_ = false;
  bool pumping_ = false;
  bool closed_ = false;
  std::atomic<bool> closing_{false};
};

}  // namespace zq
