/*
 * Turns a checked file into counts, progress text and result rows, and acts on each detection as
 * Settings.ini says. A scanner builds a CheckedFile and hands it to CheckInOrder, which checks it
 * at once or passes it to the pipeline feed. TakeCheckedFile then counts the file, notes an open
 * failure and calls RecordDetection. HandleDetection applies the ignore, clear, quarantine and ask
 * settings in that order through ClearFile and QuarantineFile. ReadScanSettings caches the parsed
 * keys behind a mutex and parses again only when the file's path or stamp changes.
 */
#include "scan/Detection.h"

#include <mutex>

#include "engine/PeCheck.h"
#include "platform/Clock.h"
#include "platform/FileStatus.h"
#include "scan/Quarantine.h"
#include "scan/ScanText.h"
#include "storage/Settings.h"

namespace zq {
namespace {

void ClearFile(ScanResultList& results, const DetectionTarget& target, const std::string& name) {
  // Deleting a symbolic link would leave the infected file it leads to in
  // place while the row said it was gone, so a link is never "cleared".
  std::optional<ExaminedFile> opened;
  const ExaminedFile* file = target.file;
  // Without the examined file, the path is opened now, not through a link. An open that fails
  // makes removal Failed and the row reads kOutcomeClearFailed.
  if (!file && (opened = ExaminedFile::OpenPath(target.path, /*followLink=*/false))) file = &*opened;
  const auto removal = file ? file->Remove() : ExaminedFile::Removal::Failed;
  // Removed maps to cleared and OtherLinksRemain to the partial text; every other result counts as
  // a failure.
  const char* outcome = removal == ExaminedFile::Removal::Removed            ? kOutcomeCleared
                        : removal == ExaminedFile::Removal::OtherLinksRemain ? kOutcomeClearedOtherLinksRemain
                                                                             : kOutcomeClearFailed;
  AddResultRow(results, target.path, name, outcome);
}

void QuarantineFile(ScanResultList& results, const DetectionTarget& target, const std::string& name) {
  std::optional<ExaminedFile> opened;
  const ExaminedFile* file = target.file;
  if (!file && (opened = ExaminedFile::OpenPath(target.path, /*followLink=*/false))) file = &*opened;
  // Reason for the case where no file could be opened. MoveToQuarantine gets its address for
  // failures of its own.
  std::string why = "it is not a regular file that can be opened";
  const QuarantineOutcome outcome =
      file ? MoveToQuarantine(*file, target.path, &why) : QuarantineOutcome::Failed;
  switch (outcome) {
    case QuarantineOutcome::Moved:
      AddResultRow(results, target.path, name, kOutcomeQuarantined);
      return;
    case QuarantineOutcome::MovedOtherLinksRemain:
      AddResultRow(results, target.path, name, kOutcomeQuarantinedOtherLinksRemain);
      return;
    case QuarantineOutcome::Failed:
      AddResultRow(results, target.path, name, kOutcomeQuarantineFailed);
      // Only a failed quarantine is told to the problem report, with the reason prefixed; success
      // adds just the row.
      if (target.problems) target.problems->ReportActionFailure(target.path, "not quarantined: " + why);
      return;
  }
}

}  // namespace

namespace {

ScanSettings ReadScanSettingsNow() {
  // One snapshot, so the five keys come from the same state of the file.
  const Settings settings = Settings::Snapshot();
  ScanSettings s;
  s.ScanAllFiles = settings.Choice(SettingKey::ScanAllFiles);
  s.ClearVirus = settings.Choice(SettingKey::ClearVirus);
  s.AlertVirus = settings.Choice(SettingKey::AlertVirus);
  s.IgnoreVirus = settings.Choice(SettingKey::IgnoreVirus);
  s.QuarantineVirus = settings.Choice(SettingKey::QuarantineVirus);
  return s;
}

}  // namespace

ScanSettings ReadScanSettings() {
  // Read for every examined file, so a change in the settings window applies
  // to the next file; parsing the file each time would cost more than the
  // check of most files. Settings.ini is written by replacing it, so its
  // stamp tells every change.
  static std::mutex mutex;
  static std::optional<FileStatus> stamp;
  static std::string path;
  static ScanSettings settings;
  const std::string now = SettingsPath();
  const auto status = StatusOfPath(now);
  std::lock_guard lock(mutex);
  // Parsed again when the file has no status (for example missing, then every call parses), on the
  // first call, when the settings path moved, or when the content stamp differs.
  if (!status || !stamp || now != path || !status->SameContentStamp(*stamp)) {
    settings = ReadScanSettingsNow();
    // The stamp is taken before the read: a change during it is read again.
    stamp = status;
    path = now;
  }
  return settings;
}

void AddResultRow(ScanResultList& results, const std::string& path, const std::string& name,
                  const std::string& outcome) {
  // Numbered after the rows already there: with three rows the new one is "4".
  results.AddResultRow(std::to_string(results.ResultRowCount() + 1), path, name, outcome);
}

void ApplyAlertChoice(ScanResultList& results, const std::string& path, const std::string& name,
                      AlertChoice choice) {
  // Only the path is set, so the action opens that path when it acts and refuses a link.
  ApplyAlertChoice(results, DetectionTarget{.path = path}, name, choice);
}

void ApplyAlertChoice(ScanResultList& results, const DetectionTarget& target, const std::string& name,
                      AlertChoice choice) {
  switch (choice) {
    case AlertChoice::Clear:
      ClearFile(results, target, name);
      return;
    case AlertChoice::Quarantine:
      QuarantineFile(results, target, name);
      return;
    case AlertChoice::Ignore:
      AddResultRow(results, target.path, name, kOutcomeIgnored);
      return;
  }
}

void HandleDetection(ScanResultList& results, AlertQuestion* alert, const std::string& path,
                     const std::string& name, const ScanSettings& settings) {
  HandleDetection(results, alert, DetectionTarget{.path = path}, name, settings);
}

void HandleDetection(ScanResultList& results, AlertQuestion* alert, const DetectionTarget& target,
                     const std::string& name, const ScanSettings& settings) {
  // The tests do not exclude each other: with Ignore and Clear both set, the detection gets two
  // rows.
  if (settings.IgnoreVirus) AddResultRow(results, target.path, name, kOutcomeIgnored);
  if (settings.ClearVirus) ClearFile(results, target, name);
  if (settings.QuarantineVirus) QuarantineFile(results, target, name);
  // The dialog's answer is acted on here, once, so however the dialog was
  // closed the detection gets exactly one row.
  if (settings.AlertVirus) {
    // A null alert answers Ignore, just as closing the dialog would.
    const AlertChoice choice = alert ? alert->AskAlert(target.path, name) : AlertChoice::Ignore;
    ApplyAlertChoice(results, target, name, choice);
  }
}

void ShowExaminedFile(ScanContext& context, const std::string& path) {
  // Counted even when no progress view is attached.
  ++context.run.ScannedCount;
  if (ScanProgressView* progress = context.progress) {
    progress->ShowScannedCount(std::to_string(context.run.ScannedCount));
    progress->ShowTimeUsed(FormatTimeUsed(ClockSeconds() - context.run.ScanStartTime));
    progress->ShowCurrentFile(ShortenForLabel(path));
  }
}

ScanSettings SettingsForFile(const ScanContext& context) {
  // A caller-supplied reader replaces the cached file read, for example to fix the settings.
  return context.readSettings ? context.readSettings() : ReadScanSettings();
}

void RecordDetection(ScanContext& context, const ExaminedFile* file, const std::string& path,
                     const std::string& name, const ScanSettings& settings) {
  // The count and its label change before the detection is acted on, so a blocking alert already
  // shows it.
  ++context.run.VirusCount;
  if (context.progress) context.progress->ShowVirusCount(std::to_string(context.run.VirusCount));
  HandleDetection(context.results, context.alert,
                  DetectionTarget{.path = path, .file = file, .problems = context.problems}, name, settings);
}

void NoteUnopenedFile(ScanContext& context, const std::string& path, const OpenFailure& failure) {
  // Only an unreadable file is counted; one that is gone or not regular passes silently.
  if (failure.kind != OpenFailure::Kind::Unreadable) return;
  ++context.run.UnreadableFiles;
  if (context.problems) context.problems->ReportUnreadableFile(path, failure.reason);
}

void ReportInOrder(ScanContext& context, std::function<void()> step) {
  // With a feed the step is queued in walk order; without one it runs now on this thread.
  if (context.feed) {
    context.feed->Step(std::move(step));
  } else {
    step();
  }
}

void CheckInOrder(ScanContext& context, std::unique_ptr<CheckedFile> check,
                  std::function<void(CheckedFile&)> then) {
  if (context.feed) {
    context.feed->Check(std::move(check), std::move(then));
  } else {
    // Without a feed, a stop already asked for drops the check: `then` never runs, so nothing is
    // counted or listed.
    if (context.run.StopRequested) return;
    RunFileCheck(*check);
    then(*check);
  }
}

void TakeCheckedFile(ScanContext& context, CheckedFile& check, const ScanSettings& settings) {
  ShowExaminedFile(context, check.path);
  // A file that could not be opened is still counted as examined before it is noted.
  if (!check.opened) NoteUnopenedFile(context, check.path, check.failure);
  if (!check.found.empty()) {
    // A check without an opened file passes null, so the action reopens the path.
    RecordDetection(context, check.file ? &*check.file : nullptr, check.path, check.found, settings);
  }
}

void ScanOneFile(ScanContext& context, const std::string& path,
                 std::function<void(const std::string&)> verdict) {
  // Files inside quarantine are skipped before any counting, and `verdict` never hears about them.
  if (LiesInQuarantine(path)) return;
  const ScanSettings settings = SettingsForFile(context);
  // A link handed in is examined where it leads, but never acted on: the
  // action finds the link, not the file examined, under the name.
  auto check = std::make_unique<CheckedFile>();
  check->path = path;
  // Examined through a link by design, unlike walked files.
  check->followLink = true;
  CheckInOrder(context, std::move(check),
               [&context, settings, verdict = std::move(verdict)](CheckedFile& checked) {
                 TakeCheckedFile(context, checked, settings);
                 // Hears the virus name, or an empty string when the check found nothing.
                 if (verdict) verdict(checked.found);
               });
}

}  // namespace zq
