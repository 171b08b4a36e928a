#include "scan/ScanHistory.h"

namespace zq {

LastScanHistory ReadLastScanHistory() {
  return {};
}
bool WriteScanHistory(const ScanPanelTexts&) {
  return false;
}

}  // namespace zq
