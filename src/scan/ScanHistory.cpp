#include "scan/ScanHistory.h"

#include "storage/Settings.h"

namespace zq {

LastScanHistory ReadLastScanHistory() {
  const Settings settings = Settings::Snapshot();
  return {settings.Text(SettingKey::LastScanUsedTime), settings.Text(SettingKey::LastScanFiles) + "个",
          settings.Text(SettingKey::LastDetectedSpywares) + "个"};
}

bool WriteScanHistory(const ScanPanelTexts& texts) {
  // Each value is written even when one before it was refused.
  const bool time = WriteSetting(SettingKey::LastScanUsedTime, texts.timeUsed);
  const bool files = WriteSetting(SettingKey::LastScanFiles, texts.scannedCount);
  const bool viruses = WriteSetting(SettingKey::LastDetectedSpywares, texts.virusCount);
  return time && files && viruses;
}

}  // namespace zq
