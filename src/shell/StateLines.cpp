#include "shell/StateLines.h"

namespace zq {

std::vector<IndicatorLine> SettingIndicatorLines(const Settings&) {
  return {};
}
InstalledVersions ReadInstalledVersions() {
  return {};
}

}  // namespace zq
