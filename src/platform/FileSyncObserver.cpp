/*
 * Keeps the one process-wide observer and the posix Fsync and Rename wrappers, which report to it
 * just before making their call. The observer lives in a function-local static, so it exists on
 * first use whatever the order of initialization.
 */
#include "platform/FileSyncObserver.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/PosixFile.h"

namespace zq {
namespace {

FileSyncObserver& Observer() {
  static FileSyncObserver observer;
  return observer;
}

std::string PathOfDescriptor(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target);
  // The descriptor's path as /proc shows it, or an empty string when it cannot be read.
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

}  // namespace

void SetFileSyncObserver(FileSyncObserver observer) {
  Observer() = std::move(observer);
}

namespace posix {

bool Fsync(int fd) {
  if (const auto& observer = Observer()) observer({FileSyncEvent::Kind::Flush, PathOfDescriptor(fd), ""});
  return ::fsync(fd) == 0;
}

bool Rename(const std::string& from, const std::string& to) {
  if (const auto& observer = Observer()) observer({FileSyncEvent::Kind::Rename, from, to});
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace posix
}  // namespace zq
