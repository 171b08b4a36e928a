#include "scan/ScanProgress.h"

#include <set>

namespace zq {

uint64_t UsedInodes(const std::vector<std::string>& mountPoints) {
  return UsedInodes(mountPoints, InodeUsageOf);
}

uint64_t UsedInodes(const std::vector<std::string>& mountPoints, const InodeUsageReader& usageOf) {
  std::set<uint64_t> counted;
  uint64_t used = 0;
  for (const std::string& mountPoint : mountPoints) {
    const std::optional<InodeUsage> usage = usageOf(mountPoint);
    // More free than in all is no count to trust: it would wrap around to an
    // estimate that keeps the bar at nothing for the whole run.
    if (!usage || usage->files == 0 || usage->freeFiles > usage->files) continue;
    if (!counted.insert(usage->device).second) continue;
    used += usage->files - usage->freeFiles;
  }
  return used;
}

int ProgressPermille(uint64_t walked, uint64_t total) {
  if (total == 0) return -1;
  if (walked >= total) return 999;
  // walked < total, so the share is below 1000; wide enough that no count
  // overflows the product.
  const auto permille = static_cast<unsigned __int128>(walked) * 1000 / total;
  return static_cast<int>(permille);
}

}  // namespace zq
