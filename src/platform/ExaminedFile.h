#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/BinaryFile.h"
#include "platform/FolderHandle.h"
#include "platform/RemoveAndCopy.h"

namespace zq {

// A file as it was examined: the folder it was found in (held open), its
// name there, and the file itself, open for reading. The check reads this
// open file, and a copy or a delete acts on it only while the name still
// refers to it (same device and inode), so nothing put in its place after the
// check is ever copied or removed.
class ExaminedFile {
 public:
  // Opens `name` inside `folder`. With `followLink` false a symbolic link in
  // its place is refused (failure not missing). Only a regular file is opened,
  // without blocking, so a FIFO or a device is never read.
  static std::optional<ExaminedFile> Open(FolderHandle::Ptr folder, const std::string& name, bool followLink,
                                          OpenFailure* failure = nullptr);

  // Open for a name the folder's listing gave as a regular file (its type
  // from the listing, or looked up when the listing did not tell): the type
  // is not looked up again before opening, links are not followed, and what
  // was opened is checked as Open checks it.
  static std::optional<ExaminedFile> OpenListed(FolderHandle::Ptr folder, const std::string& name,
                                                OpenFailure* failure = nullptr);
  // A file named by a path: its folder is opened as named (links followed),
  // then the last part of the path inside it as Open does.
  static std::optional<ExaminedFile> OpenPath(const std::string& path, bool followLink,
                                              OpenFailure* failure = nullptr);

  // The content, for the check.
  const BinaryFile& Content() const { return content_; }

  // True while the name in the folder still refers to the opened file.
  bool StillNamed() const;

  enum class Removal { Removed, OtherLinksRemain, Failed };
  // Removes the name from the folder, only while it still refers to the
  // opened file. OtherLinksRemain: the name is gone, but the file lives on
  // under another name (a hard link), content and all.
  Removal Remove() const;

  // The permission bits (0777) the file had when it was opened.
  unsigned Mode() const { return mode_; }

  // Copies the opened file into a new file `name` of `folder`, with exactly
  // the permission bits `mode & 0777` (not the umask's). Whatever carries
  // that name already, a file, a link or a folder, is left alone
  // (TargetExists). The copy is written and flushed under a temporary name
  // and then given `name` in one step, so the name never shows a torn file.
  CopyResult CopyInto(const FolderHandle& folder, const std::string& name, unsigned mode) const;

  // Copies the opened file (not whatever carries its name now) to a new file
  // `to`, as CopyToNewFile does.
  CopyResult CopyTo(const std::string& to, unsigned mode) const;

 private:
  static std::optional<ExaminedFile> Open(FolderHandle::Ptr folder, const std::string& name, bool followLink,
                                          bool listedRegular, OpenFailure* failure);
  ExaminedFile(FolderHandle::Ptr folder, std::string name, BinaryFile content, uint64_t device,
               uint64_t inode, unsigned mode)
      : folder_(std::move(folder)),
        name_(std::move(name)),
        content_(std::move(content)),
        device_(device),
        inode_(inode),
        mode_(mode) {}

  FolderHandle::Ptr folder_;
  std::string name_;
  BinaryFile content_;
  uint64_t device_;
  uint64_t inode_;
  unsigned mode_;
};

}  // namespace zq
