#include "scan/Detection.h"

#include "engine/PeCheck.h"
#include "platform/Clock.h"
#include "platform/Directory.h"
#include "platform/RemoveAndCopy.h"
#include "scan/Quarantine.h"
#include "scan/ScanText.h"
#include "storage/Settings.h"

namespace zq {
namespace {

// Deleting a symbolic link would leave the infected file it leads to in place
// while the row said it was gone, so a link is never "cleared".
bool ClearPath(const std::string& path) {
  return PathKind(path) != EntryKind::Symlink && RemoveFile(path);
}

void ClearFile(ScanResultList& results, const std::string& path, const std::string& name) {
  AddResultRow(results, path, name, ClearPath(path) ? kOutcomeCleared : kOutcomeClearFailed);
}

void QuarantineFile(ScanResultList& results, const std::string& path, const std::string& name) {
  AddResultRow(results, path, name, MoveToQuarantine(path) ? kOutcomeQuarantined : kOutcomeQuarantineFailed);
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
  switch (choice) {
    case AlertChoice::Clear:
      ClearFile(results, path, name);
      return;
    case AlertChoice::Quarantine:
      QuarantineFile(results, path, name);
      return;
    case AlertChoice::Ignore:
      AddResultRow(results, path, name, kOutcomeIgnored);
      return;
  }
}

void HandleDetection(ScanResultList& results, AlertQuestion* alert, const std::string& path,
                     const std::string& name, const ScanSettings& settings) {
  if (settings.IgnoreVirus) AddResultRow(results, path, name, kOutcomeIgnored);
  if (settings.ClearVirus) ClearFile(results, path, name);
  if (settings.QuarantineVirus) QuarantineFile(results, path, name);
  // The dialog's answer is acted on here, once, so however the dialog was
  // closed the detection gets exactly one row.
  if (settings.AlertVirus) {
    const AlertChoice choice = alert ? alert->AskAlert(path, name) : AlertChoice::Ignore;
    ApplyAlertChoice(results, path, name, choice);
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

void RecordDetection(ScanContext& context, const std::string& path, const std::string& name,
                     const ScanSettings& settings) {
  ++context.run.VirusCount;
  if (context.progress) context.progress->ShowVirusCount(std::to_string(context.run.VirusCount));
  HandleDetection(context.results, context.alert, path, name, settings);
}

std::string ScanOneFile(ScanContext& context, const std::string& path) {
  const ScanSettings settings = SettingsForFile(context);
  ShowExaminedFile(context, path);
  const std::string name = CheckPeFile(path);
  if (!name.empty()) RecordDetection(context, path, name, settings);
  return name;
}

}  // namespace zq
