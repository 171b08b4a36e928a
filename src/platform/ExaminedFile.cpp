#include "platform/ExaminedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PosixFile.h"

namespace zq {

std::optional<ExaminedFile> ExaminedFile::Open(FolderHandle::Ptr folder, const std::string& name,
                                               bool followLink, OpenFailure* failure) {
  const auto fail = [failure](int error) -> std::optional<ExaminedFile> {
    if (failure) *failure = posix::FailureOf(error);
    return std::nullopt;
  };
  if (!folder) return fail(EBADF);
  if (name.empty() || name == "." || name == ".." || name.find(kPathSeparator) != std::string::npos)
    return fail(EINVAL);
  const auto wrongKind = [failure]() -> std::optional<ExaminedFile> {
    if (failure) *failure = OpenFailure{.kind = OpenFailure::Kind::WrongKind, .reason = "not a regular file"};
    return std::nullopt;
  };
  // The type is looked at before anything is opened: opening a device can
  // itself act on it (a sound card, a render node), and a FIFO may block.
  struct stat st {};
  if (::fstatat(folder->Descriptor(), name.c_str(), &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return fail(errno);
  }
  if (S_ISLNK(st.st_mode)) return fail(ELOOP);
  if (!S_ISREG(st.st_mode)) return wrongKind();
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW);
  const int fd = ::openat(folder->Descriptor(), name.c_str(), flags);
  if (fd < 0) return fail(errno);
  // Checked again on what was opened: the name may have been replaced since.
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(error);
  }
  if (!S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return wrongKind();
  }
  return ExaminedFile(std::move(folder), name, BinaryFile(fd, static_cast<uint64_t>(st.st_size)), st.st_dev,
                      st.st_ino);
}

std::optional<ExaminedFile> ExaminedFile::OpenPath(const std::string& path, bool followLink,
                                                   OpenFailure* failure) {
  const auto slash = path.rfind(kPathSeparator);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const FolderHandle::Ptr folder = FolderHandle::OpenNamed(posix::FolderOf(path), failure);
  if (!folder) return std::nullopt;
  return Open(folder, name, followLink, failure);
}

bool ExaminedFile::StillNamed() const {
  struct stat st {};
  return ::fstatat(folder_->Descriptor(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         static_cast<uint64_t>(st.st_dev) == device_ && static_cast<uint64_t>(st.st_ino) == inode_;
}

ExaminedFile::Removal ExaminedFile::Remove() const {
  // The folder is the one the file was found in, whatever became of its path;
  // inside it, the name must still be this file.
  if (!StillNamed() || ::unlinkat(folder_->Descriptor(), name_.c_str(), 0) != 0) return Removal::Failed;
  struct stat st {};
  if (::fstat(content_.fd_, &st) == 0 && st.st_nlink > 0) return Removal::OtherLinksRemain;
  return Removal::Removed;
}

CopyResult ExaminedFile::CopyTo(const std::string& to, unsigned mode) const {
  return posix::CopyDescriptorToNewFile(content_.fd_, to, mode);
}

}  // namespace zq
