/*
 * Reads the path's device from stat and its total and free inode counts from statvfs; an empty
 * path or a failure of either call gives nullopt.
 */
#include "platform/InodeUsage.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace zq {

std::optional<InodeUsage> InodeUsageOf(const std::string& path) {
  struct stat st {};
  struct statvfs vfs {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || ::statvfs(path.c_str(), &vfs) != 0) {
    return std::nullopt;
  }
  InodeUsage usage;
  usage.device = static_cast<uint64_t>(st.st_dev);
  usage.files = static_cast<uint64_t>(vfs.f_files);
  usage.freeFiles = static_cast<uint64_t>(vfs.f_ffree);
  return usage;
}

}  // namespace zq
