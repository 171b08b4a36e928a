#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/InodeUsage.h"

namespace zq {

// How far a walk of whole drives has got, estimated cheaply: every file and
// folder uses an inode, so the used inodes of the drives walked are about the
// number of entries the walk will meet.

// The used inodes (inodes in all minus free ones) of the distinct file systems
// of `mountPoints`: a file system named twice, or reached through two mount
// points, counts once. A mount that cannot be asked, or keeps no inode count
// (reports none in all, as some file systems do), adds nothing. May wait on
// an unanswering network mount, as InodeUsageOf does.
uint64_t UsedInodes(const std::vector<std::string>& mountPoints);

// The same with the file system asked through `usageOf` (tests pass a fake).
using InodeUsageReader = std::function<std::optional<InodeUsage>(const std::string& path)>;
uint64_t UsedInodes(const std::vector<std::string>& mountPoints, const InodeUsageReader& usageOf);

// The share of `total` that `walked` is, in thousandths, for the progress
// bar: -1 when the total is unknown (0), else 0 to 999. The estimate can be
// passed, and a running scan never shows itself done.
int ProgressPermille(uint64_t walked, uint64_t total);

}  // namespace zq
