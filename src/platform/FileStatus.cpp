/*
 * Fills a FileStatus from stat on a path, links followed.
 */
#include "platform/FileStatus.h"

#include <sys/stat.h>

namespace zq {

std::optional<FileStatus> StatusOfPath(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileStatus s;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  // A negative size from stat is stored as 0.
  s.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  // Seconds and nanoseconds become one count: 2 s and 500 ns give 2000000500.
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.owner = st.st_uid;
  s.mode = st.st_mode & 07777;
  s.regular = S_ISREG(st.st_mode);
  s.directory = S_ISDIR(st.st_mode);
  return s;
}

}  // namespace zq
