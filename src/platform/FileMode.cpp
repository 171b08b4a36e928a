#include "platform/FileMode.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/PosixFile.h"

namespace zq {

bool SetFileMode(const std::string& path, unsigned mode) {
  // Changed through a descriptor of the file itself, so a link swapped in
  // after a check can never redirect the change.
  posix::Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::fchmod(fd.get(), static_cast<mode_t>(mode & 07777)) == 0;
}

}  // namespace zq
