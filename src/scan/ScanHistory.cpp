/*
 * Reads the last-scan figures from Settings.ini [History] for display and writes the panel's
 * figures back when a run ends.
 */
#include "scan/ScanHistory.h"

#include "storage/Settings.h"

namespace zq {

LastScanHistory ReadLastScanHistory() {
  const Settings settings = Settings::Snapshot();
  const std::string time = settings.Text(SettingKey::LastScanUsedTime);
  const std::string files = settings.Text(SettingKey::LastScanFiles);
  const std::string viruses = settings.Text(SettingKey::LastDetectedSpywares);
  // "个" is added even to an empty count; scanned becomes false only when all three values are
  // empty.
  return {time, files + "个", viruses + "个", !(time.empty() && files.empty() && viruses.empty())};
}

bool WriteScanHistory(const ScanPanelTexts& texts) {
  // Each value is written even when one before it was refused.
  const bool time = WriteSetting(SettingKey::LastScanUsedTime, texts.timeUsed);
  const bool files = WriteSetting(SettingKey::LastScanFiles, texts.scannedCount);
  const bool viruses = WriteSetting(SettingKey::LastDetectedSpywares, texts.virusCount);
  return time && files && viruses;
}

}  // namespace zq
