#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zq {

// The inode counts of the file system that holds a path, as statvfs gives
// them, with the device that tells one file system from another (a file
// system mounted twice shows the same device at both places).
struct InodeUsage {
  uint64_t device = 0;
  uint64_t files = 0;      // inodes in all; 0 when the file system keeps no count
  uint64_t freeFiles = 0;  // inodes still free
};

// nullopt when `path` names nothing or the file system cannot be asked. Asks
// the file system itself, so it may wait as long as an unanswering network
// mount does: keep it off the window thread.
std::optional<InodeUsage> InodeUsageOf(const std::string& path);

}  // namespace zq
