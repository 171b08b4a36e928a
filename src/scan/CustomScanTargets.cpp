#include "scan/CustomScanTargets.h"

namespace zq {

std::vector<CustomScanTarget> CustomScanTargets(const FolderTree&) {
  return {};
}
FolderWalk BoundedWalk(FolderWalk inner, std::vector<std::string>, std::vector<std::string>) {
  return inner;
}

}  // namespace zq
