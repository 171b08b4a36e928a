/*
 * Holds an exclusive flock through one owned descriptor. TryTake and Lock first drop any lock
 * already held, then open or create the file without following a link and lock it. They keep the
 * descriptor in fd_ only on success. Moves hand the descriptor over and leave the source at -1, so
 * only one object closes it.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zq {

FileLock::~FileLock() {
  Unlock();
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Unlock();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

namespace {

int OpenLockFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

FileLock::Attempt FileLock::TryTake(const std::string& path, int* error) {
  // Without this, taking the same path again would meet this object's own lock on another
  // descriptor and report HeldElsewhere.
  Unlock();
  const int fd = OpenLockFile(path);
  if (fd < 0) {
    if (error) *error = errno;
    return Attempt::Unusable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    ::close(fd);
    // Another holder is not an error, so `error` is left untouched.
    if (why == EWOULDBLOCK) return Attempt::HeldElsewhere;
    if (error) *error = why;
    return Attempt::Unusable;
  }
  fd_ = fd;
  return Attempt::Taken;
}

bool FileLock::Lock(const std::string& path) {
  Unlock();
  const int fd = OpenLockFile(path);
  if (fd < 0) return false;
  int result;
  do {
    result = ::flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void FileLock::Unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor releases the lock
  fd_ = -1;
}

}  // namespace zq
