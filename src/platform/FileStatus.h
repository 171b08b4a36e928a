#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zq {

// What the file system says about one path, without opening it.
struct FileStatus {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtimeNs = 0;  // modification time, nanoseconds since the epoch
  uint32_t owner = 0;   // user id
  uint32_t mode = 0;    // permission bits (07777)
  bool regular = false;
  bool directory = false;

  // Same file, same length, same modification time: a file replaced by an
  // atomic rename or changed in place shows a difference here.
  bool SameContentStamp(const FileStatus& other) const {
    return device == other.device && inode == other.inode && size == other.size && mtimeNs == other.mtimeNs;
  }
  bool SameFile(const FileStatus& other) const { return device == other.device && inode == other.inode; }
};

// Status of what `path` leads to (links followed); nullopt when it names
// nothing or cannot be examined.
std::optional<FileStatus> StatusOfPath(const std::string& path);

}  // namespace zq
