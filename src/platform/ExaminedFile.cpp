#include "platform/ExaminedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/PosixFile.h"
#include "platform/Random.h"

namespace zq {

std::optional<ExaminedFile> ExaminedFile::Open(FolderHandle::Ptr folder, const std::string& name,
                                               bool followLink, OpenFailure* failure) {
  return Open(std::move(folder), name, followLink, /*listedRegular=*/false, failure);
}

std::optional<ExaminedFile> ExaminedFile::OpenListed(FolderHandle::Ptr folder, const std::string& name,
                                                     OpenFailure* failure) {
  return Open(std::move(folder), name, /*followLink=*/false, /*listedRegular=*/true, failure);
}

std::optional<ExaminedFile> ExaminedFile::Open(FolderHandle::Ptr folder, const std::string& name,
                                               bool followLink, bool listedRegular, OpenFailure* failure) {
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
  // A name the folder's listing gave as a regular file has been looked at.
  struct stat st {};
  if (!listedRegular) {
    if (::fstatat(folder->Descriptor(), name.c_str(), &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
      return fail(errno);
    }
    if (S_ISLNK(st.st_mode)) return fail(ELOOP);
    if (!S_ISREG(st.st_mode)) return wrongKind();
  }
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
                      st.st_ino, static_cast<unsigned>(st.st_mode & 0777));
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

CopyResult ExaminedFile::CopyInto(const FolderHandle& folder, const std::string& name, unsigned mode) const {
  if (name.empty() || name == "." || name == ".." || name.find(kPathSeparator) != std::string::npos)
    return CopyResult::Failed;
  const int dir = folder.Descriptor();
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = "." + name.substr(0, 64) + "." + std::to_string(RandomBelow(1000000000)) + ".part";
    fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return CopyResult::Failed;
  }
  if (fd < 0) return CopyResult::Failed;
  posix::Fd out(fd);
  const bool written = posix::CopyDescriptorContent(content_.fd_, out.get()) &&
                       ::fchmod(out.get(), static_cast<mode_t>(mode & 0777)) == 0 &&
                       posix::Fsync(out.get()) && out.Close();
  int error = 0;
  if (written) {
    // Never over an existing name: renameat2 refuses one where the file
    // system supports it, and a hard link refuses one everywhere else.
    if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) {
      return posix::Fsync(dir) ? CopyResult::Copied : CopyResult::Failed;
    }
    error = errno;
    if (error == EINVAL || error == ENOSYS) {
      error = ::linkat(dir, temporary.c_str(), dir, name.c_str(), 0) == 0 ? 0 : errno;
      if (error == 0) {
        ::unlinkat(dir, temporary.c_str(), 0);
        return posix::Fsync(dir) ? CopyResult::Copied : CopyResult::Failed;
      }
    }
  }
  ::unlinkat(dir, temporary.c_str(), 0);
  return error == EEXIST ? CopyResult::TargetExists : CopyResult::Failed;
}

CopyResult ExaminedFile::CopyTo(const std::string& to, unsigned mode) const {
  return posix::CopyDescriptorToNewFile(content_.fd_, to, mode);
}

}  // namespace zq
