#pragma once

#include <string>

namespace zq {

// An exclusive advisory lock (flock) on a lock file, held until the object
// dies or Unlock is called. The kernel drops it when the process ends, however
// it ends, so a lock can never outlive its holder.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  enum class Attempt { Taken, HeldElsewhere, Unusable };
  // Takes the lock on `path` (created with mode 0600 when missing; a symbolic
  // link is refused) without waiting. HeldElsewhere: another holder has it;
  // Unusable: the file cannot be made or opened (`error` gets the errno).
  Attempt TryTake(const std::string& path, int* error = nullptr);
  // The same as a yes or no: false when another holder has it or the file
  // cannot be opened.
  bool TryLock(const std::string& path) { return TryTake(path) == Attempt::Taken; }
  // The same, waiting for as long as another holder has it. False only when
  // the file cannot be opened.
  bool Lock(const std::string& path);
  bool IsLocked() const { return fd_ >= 0; }
  void Unlock();

 private:
  int fd_ = -1;
};

}  // namespace zq
