#include "scan/Detection.h"

#include "engine/PeCheck.h"
#include "platform/Clock.h"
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
  if (!file && (opened = ExaminedFile::OpenPath(target.path, /*followLink=*/false))) file = &*opened;
  const auto removal = file ? file->Remove() : ExaminedFile::Removal::Failed;
  const char* outcome = removal == ExaminedFile::Removal::Removed            ? kOutcomeCleared
                        : removal == ExaminedFile::Removal::OtherLinksRemain ? kOutcomeClearedOtherLinksRemain
                                                                             : kOutcomeClearFailed;
  AddResultRow(results, target.path, name, outcome);
}

void QuarantineFile(ScanResultList& results, const DetectionTarget& target, const std::string& name) {
  std::optional<ExaminedFile> opened;
  const ExaminedFile* file = target.file;
  if (!file && (opened = ExaminedFile::OpenPath(target.path, /*followLink=*/false))) file = &*opened;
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
      if (target.problems) target.problems->ReportActionFailure(target.path, "not quarantined: " + why);
      return;
  }
}

}  // namespace

ScanSettings ReadScanSettings() {
  const Settings settings = Settings::Snapshot();
  ScanSettings s;
  s.ScanAllFiles = settings.Choice(SettingKey::ScanAllFiles);
  s.ClearVirus = settings.Choice(SettingKey::ClearVirus);
  s.AlertVirus = settings.Choice(SettingKey::AlertVirus);
  s.IgnoreVirus = settings.Choice(SettingKey::IgnoreVirus);
  s.QuarantineVirus = settings.Choice(SettingKey::QuarantineVirus);
  return s;
}

void AddResultRow(ScanResultList& results, const std::string& path, const std::string& name,
                  const std::string& outcome) {
  results.AddResultRow(std::to_string(results.ResultRowCount() + 1), path, name, outcome);
}

void ApplyAlertChoice(ScanResultList& results, const std::string& path, const std::string& name,
                      AlertChoice choice) {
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
  if (settings.IgnoreVirus) AddResultRow(results, target.path, name, kOutcomeIgnored);
  if (settings.ClearVirus) ClearFile(results, target, name);
  if (settings.QuarantineVirus) QuarantineFile(results, target, name);
  // The dialog's answer is acted on here, once, so however the dialog was
  // closed the detection gets exactly one row.
  if (settings.AlertVirus) {
    const AlertChoice choice = alert ? alert->AskAlert(target.path, name) : AlertChoice::Ignore;
    ApplyAlertChoice(results, target, name, choice);
  }
}

void ShowExaminedFile(ScanContext& context, const std::string& path) {
  ++context.run.ScannedCount;
  if (ScanProgressView* progress = context.progress) {
    progress->ShowScannedCount(std::to_string(context.run.ScannedCount));
    progress->ShowTimeUsed(FormatTimeUsed(ClockSeconds() - context.run.ScanStartTime));
    progress->ShowCurrentFile(ShortenForLabel(path));
  }
}

ScanSettings SettingsForFile(const ScanContext& context) {
  return context.readSettings ? context.readSettings() : ReadScanSettings();
}

void RecordDetection(ScanContext& context, const ExaminedFile* file, const std::string& path,
                     const std::string& name, const ScanSettings& settings) {
  ++context.run.VirusCount;
  if (context.progress) context.progress->ShowVirusCount(std::to_string(context.run.VirusCount));
  HandleDetection(context.results, context.alert,
                  DetectionTarget{.path = path, .file = file, .problems = context.problems}, name, settings);
}

void NoteUnopenedFile(ScanContext& context, const std::string& path, const OpenFailure& failure) {
  if (failure.kind != OpenFailure::Kind::Unreadable) return;
  ++context.run.UnreadableFiles;
  if (context.problems) context.problems->ReportUnreadableFile(path, failure.reason);
}

std::string ScanOneFile(ScanContext& context, const std::string& path) {
  if (LiesInQuarantine(path)) return "";
  const ScanSettings settings = SettingsForFile(context);
  ShowExaminedFile(context, path);
  // A link handed in is examined where it leads, but never acted on: the
  // action finds the link, not the file examined, under the name.
  OpenFailure failure;
  const auto file = ExaminedFile::OpenPath(path, /*followLink=*/true, &failure);
  if (!file) {
    NoteUnopenedFile(context, path, failure);
    return "";
  }
  const std::string name = CheckPeFile(file->Content());
  if (!name.empty()) RecordDetection(context, &*file, path, name, settings);
  return name;
}

}  // namespace zq
