#pragma once

#include <string>

namespace zq {

// The texts the scan-state panel shows now: 耗时, 文件数量, 病毒数量.
struct ScanPanelTexts {
  std::string timeUsed;
  std::string scannedCount;
  std::string virusCount;
};

// The last-scan line of the main window, ready to show: the time as read from
// Settings.ini [History], the two counts followed by "个". `scanned` is
// false while all three keys are empty: no run has ended yet.
struct LastScanHistory {
  std::string timeUsed;
  std::string files;
  std::string viruses;
  bool scanned = true;
};

// Settings.ini [History] as the main window shows it.
LastScanHistory ReadLastScanHistory();

// Writes the panel's texts to [History] (LastScanUsedTime, LastScanFiles,
// LastDetectedSpywares); false when a value was not stored.
bool WriteScanHistory(const ScanPanelTexts& texts);

}  // namespace zq
