/*
 * Gathers small writes in a 256 KiB buffer and writes the buffer out whole. Once a write fails,
 * the writer stays failed until the next Create. Commit adds an fsync before closing, and
 * ReplaceFileWith renames a finished file over its target.
 */
#include "platform/BufferedFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PosixFile.h"

namespace zq {
namespace {

using posix::SyncFolderOf;
using posix::WriteAll;

constexpr size_t kGatherSize = 256 * 1024;

}  // namespace

BufferedFileWriter::~BufferedFileWriter() {
  Close();
}

bool BufferedFileWriter::Create(const std::string& path) {
  Close();
  failed_ = false;
  // O_NOFOLLOW refuses a symbolic link at the path, and the fstat check below refuses anything
  // that is not a regular file.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  buffer_.resize(kGatherSize);
  used_ = 0;
  return true;
}

bool BufferedFileWriter::Write(const char* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  // Example: with 200 KiB gathered, 100 KiB more does not fit, so the 200 KiB is written out and
  // the 100 KiB copied in. A piece of 256 KiB or more skips the buffer and is written straight
  // after the flush.
  if (used_ + size > buffer_.size()) {
    if (!Flush()) return false;
    if (size >= buffer_.size()) {
      failed_ = !WriteAll(fd_, std::string_view(data, size));
      return !failed_;
    }
  }
  std::memcpy(buffer_.data() + used_, data, size);
  used_ += size;
  return true;
}

bool BufferedFileWriter::Flush() {
  // The buffer is emptied even on failure; the failed_ flag is what makes later writes and Close
  // report the loss.
  if (used_ > 0 && !failed_) failed_ = !WriteAll(fd_, std::string_view(buffer_.data(), used_));
  used_ = 0;
  return !failed_;
}

bool BufferedFileWriter::Close() {
  if (fd_ < 0) return false;
  bool ok = Flush();
  // The descriptor is closed even when the flush failed.
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  return ok;
}

bool BufferedFileWriter::Commit() {
  if (fd_ < 0) return false;
  bool ok = Flush() && posix::Fsync(fd_);
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  return ok;
}

bool ReplaceFileWith(const std::string& from, const std::string& to) {
  struct stat old {};
  if (::stat(to.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) return false;
    ::chmod(from.c_str(), old.st_mode & 07777);
  }
  if (!posix::Rename(from, to)) return false;
  // The folder holding `to` is passed to SyncFolderOf only after the rename has succeeded.
  SyncFolderOf(to);
  return true;
}

}  // namespace zq
