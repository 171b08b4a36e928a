/*
 * Removes a file, and copies a regular file into a new file that must not exist yet. The copy's
 * content and then its name are flushed to disk before it reports Copied. CopyToNewFile opens the
 * source and hands the descriptor to CopyDescriptorToNewFile, which copies through
 * CopyDescriptorContent's positional reads. A partial copy is unlinked on every failure.
 */
#include "platform/RemoveAndCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <vector>

#include "platform/PosixFile.h"
#include "platform/ProgramFolder.h"

namespace zq {
namespace {

using posix::Fd;
using posix::SyncFolderOf;
using posix::WriteAll;

}  // namespace

namespace posix {

bool CopyDescriptorContent(int from, int to) {
  std::vector<char> buffer(1 << 16);
  off_t offset = 0;
  while (true) {
    // pread at an explicit offset ignores the source's file position and leaves it unchanged.
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    offset += n;
    if (!WriteAll(to, std::string_view(buffer.data(), static_cast<size_t>(n)))) return false;
  }
}

}  // namespace posix

bool RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

CopyResult CopyToNewFile(const std::string& from, const std::string& to, unsigned mode) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, which the regular-file check then rejects.
  Fd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return CopyResult::Failed;
  return posix::CopyDescriptorToNewFile(in.get(), to, mode);
}

namespace posix {

CopyResult CopyDescriptorToNewFile(int from, const std::string& to, unsigned mode) {
  struct stat st {};
  if (::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) return CopyResult::Failed;
  // O_EXCL makes creation fail with EEXIST instead of overwriting, and that is reported as
  // TargetExists.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (out.get() < 0) return errno == EEXIST ? CopyResult::TargetExists : CopyResult::Failed;
  // The result of Close is checked too, since a write error may first show there; any failure
  // removes the partial copy.
  const bool ok = CopyDescriptorContent(from, out.get()) && Fsync(out.get()) && out.Close();
  if (!ok) {
    ::unlink(to.c_str());
    return CopyResult::Failed;
  }
  // The new name must survive a crash too, or the copy could vanish after the
  // caller has deleted the original.
  if (!SyncFolderOf(to)) {
    ::unlink(to.c_str());
    return CopyResult::Failed;
  }
  return CopyResult::Copied;
}

}  // namespace posix
}  // namespace zq
