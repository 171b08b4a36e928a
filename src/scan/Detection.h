#pragma once

#include <functional>
#include <string>

#include "platform/ExaminedFile.h"
#include "scan/RunState.h"
#include "scan/ScanPipeline.h"
#include "scan/ScanViews.h"

namespace zq {

// The [Scan] keys of Settings.ini that a scan reads for every file.
struct ScanSettings {
  bool ScanAllFiles = false;
  bool ClearVirus = false;
  bool AlertVirus = false;
  bool IgnoreVirus = false;
  bool QuarantineVirus = false;
};

// The five keys as Settings.ini holds them now. The file is read again
// whenever it has changed since the last call (from any thread).
ScanSettings ReadScanSettings();

// What one scanner works on: the run's state and queue, the views it reports
// to, and where the settings come from (Settings.ini, read anew for every
// file, unless a caller such as zqscan fixes them). A view that is absent is
// not shown; with no one to ask, an alert counts as closed (Ignore).
//
// With a feed, the walk runs on the pipeline's walk thread and hands every
// file and every report on through it: the run state's counts, the views
// and the actions are then touched only on the pipeline's own thread, in
// walk order; what is handed on refers to the context, which must outlive
// the pipeline's run. Without one everything happens at once, on the
// caller's thread.
struct ScanContext {
  RunState& run;
  FolderQueue& folders;
  ScanResultList& results;
  ScanProgressView* progress = nullptr;
  AlertQuestion* alert = nullptr;
  RightClickResultList* rightClickList = nullptr;
  std::function<ScanSettings()> readSettings = ReadScanSettings;
  ScanProblemReport* problems = nullptr;
  ScanPipeline::Feed* feed = nullptr;
};

// Outcome texts of the result list.
inline constexpr const char* kOutcomeIgnored = "未清除";
inline constexpr const char* kOutcomeCleared = "已清除";
inline constexpr const char* kOutcomeClearFailed = "清除失败";
inline constexpr const char* kOutcomeQuarantined = "已隔离";
inline constexpr const char* kOutcomeQuarantineFailed = "隔离失败";
// A list command found the file gone since the scan.
inline constexpr const char* kOutcomeFileMissing = "文件不存在";
// The name was deleted or quarantined, but the same file lives on under
// another name (a hard link), so the virus is not gone.
inline constexpr const char* kOutcomeClearedOtherLinksRemain = "未完全清除（仍有其他链接）";
inline constexpr const char* kOutcomeQuarantinedOtherLinksRemain = "未完全隔离（仍有其他链接）";

// Adds a row at the end of the result list, numbered after the rows before it.
void AddResultRow(ScanResultList& results, const std::string& path, const std::string& name,
                  const std::string& outcome);

// Where a detection is acted on and reported. `file` is the file as it was
// examined: clear and quarantine act on it alone, never on whatever carries
// its path by then. Without it (a path from a list, not from a scan) the
// path is opened at the moment of the action, a symbolic link refused.
// `problems` (may be null) hears why an action failed.
struct DetectionTarget {
  const std::string& path;
  const ExaminedFile* file = nullptr;
  ScanProblemReport* problems = nullptr;
  ScanPipeline::Feed* feed = nullptr;
};

// What each alert button does: act on the file and list exactly one row.
void ApplyAlertChoice(ScanResultList& results, const std::string& path, const std::string& name,
                      AlertChoice choice);
void ApplyAlertChoice(ScanResultList& results, const DetectionTarget& target, const std::string& name,
                      AlertChoice choice);

// Acts on one detection as the settings say. The four tests are independent,
// in this order: ignore, clear, quarantine, ask (`alert` may be null: the
// question is then answered as its close button would).
void HandleDetection(ScanResultList& results, AlertQuestion* alert, const std::string& path,
                     const std::string& name, const ScanSettings& settings);
void HandleDetection(ScanResultList& results, AlertQuestion* alert, const DetectionTarget& target,
                     const std::string& name, const ScanSettings& settings);

// Counts an examined file and shows the count, the time used and the path.
void ShowExaminedFile(ScanContext& context, const std::string& path);

// A detection found by any scanner in `file` (null: act by path): counted,
// shown and handled.
void RecordDetection(ScanContext& context, const ExaminedFile* file, const std::string& path,
                     const std::string& name, const ScanSettings& settings);

// Counts and reports an examined file that could not be opened for the check.
// A file that is gone or is no regular file (any more) is no reading problem.
void NoteUnopenedFile(ScanContext& context, const std::string& path, const OpenFailure& failure);

// The settings of the context, read once for one file.
ScanSettings SettingsForFile(const ScanContext& context);

// A step of the walk's reporting (a count, a problem): through the feed in
// walk order, or at once without one.
void ReportInOrder(ScanContext& context, std::function<void()> step);

// Hands a checked file's outcome on: `then` runs with the finished check,
// through the feed or at once.
void CheckInOrder(ScanContext& context, std::unique_ptr<CheckedFile> check,
                  std::function<void(CheckedFile&)> then);

// What happens to a file once it has been checked: counted and shown, a file
// that could not be opened noted, a detection recorded.
void TakeCheckedFile(ScanContext& context, CheckedFile& check, const ScanSettings& settings);

// One file outside a folder walk (a dropped file, a context-menu file): every
// file handed in is examined, but none in the quarantine folder (not counted
// either). `verdict` (when given) hears the virus name, "" when clean, once
// the file has been checked and handled; never for a file not examined.
void ScanOneFile(ScanContext& context, const std::string& path,
                 std::function<void(const std::string&)> verdict = {});

}  // namespace zq
