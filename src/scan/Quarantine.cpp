#include "scan/Quarantine.h"

#include <cstdio>

#include "platform/AbsolutePath.h"
#include "platform/Encoding.h"
#include "platform/Ini.h"
#include "platform/Random.h"
#include "platform/RemoveAndCopy.h"
#include "storage/Profile.h"
#include "storage/RecordFile.h"

namespace zq {
namespace {

std::string QuarantineIndexPath() {
  return GetAppFilePath("Quarantine.ini");
}

// A name already taken in the quarantine folder is never overwritten (it is
// another quarantined file); a fresh name is drawn instead, a few times.
constexpr int kNameAttempts = 16;
constexpr unsigned kQuarantineFileMode = 0600;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string RandomLetters(int32_t count) {
  std::string letters;
  for (int32_t i = 0; i < count; ++i) letters += static_cast<char>('A' + RandomBelow(25));
  return letters;
}

std::string QuarantineFolder() {
  return GetAppFilePath("quarantine/");
}

bool LiesInQuarantine(const std::string& path) {
  const std::optional<FolderIdentity> quarantine = FolderIdentityOf(QuarantineFolder());
  return quarantine && PathLiesIn(path, *quarantine);
}

bool IsQuarantineFolder(const FolderHandle& folder) {
  const std::optional<FolderIdentity> quarantine = FolderIdentityOf(QuarantineFolder());
  return quarantine && folder.Identity() == quarantine;
}

bool CanStoreInProfile(std::string_view value) {
  if (value.size() > kProfileValueLimit || !IsSafeIniValue(value) || !IsValidUtf8(value)) return false;
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))) return false;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.front() == value.back())
    return false;
  return true;
}

int32_t AddQuarantineRecord(const std::string& source, const std::string& quarantined, unsigned mode) {
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", mode & 0777);
  return AppendRecord(QuarantineIndexPath(), QuarantineRecordLayout(), {source, quarantined, octal});
}

unsigned RecordedFileMode(const std::string& value) {
  constexpr unsigned kWithoutMode = 0600;
  if (value.empty() || value.size() > 4 || value.find_first_not_of("01234567") != std::string::npos)
    return kWithoutMode;
  const unsigned mode = static_cast<unsigned>(std::stoul(value, nullptr, 8));
  return mode <= 0777 ? mode : kWithoutMode;
}

bool MoveToQuarantine(const std::string& path) {
  // Only a regular file itself: through a link, the copy would be taken from
  // the target but only the link deleted.
  const auto file = ExaminedFile::OpenPath(path, /*followLink=*/false);
  return file && MoveToQuarantine(*file, path) != QuarantineOutcome::Failed;
}

QuarantineOutcome MoveToQuarantine(const ExaminedFile& file, const std::string& path, std::string* why) {
  const auto fail = [why](const char* reason) {
    if (why) *why = reason;
    return QuarantineOutcome::Failed;
  };
  // The record is what restores the file, so it must hold the full path as it
  // will be read back; a path it cannot hold is not quarantined at all.
  const std::string source = AbsolutePath(path);
  if (source.empty() || !CanStoreInProfile(source))
    return fail("its path cannot be stored in Quarantine.ini");
  if (!file.StillNamed())
    return fail("its name does not refer to the examined file (a link, or replaced since)");
  const std::string folder = AbsolutePath(QuarantineFolder());

  std::string target;
  for (int attempt = 0;; ++attempt) {
    if (attempt == kNameAttempts) return fail("no free name in the quarantine folder");
    target = folder + RandomLetters(8) + ".tmp";
    if (!CanStoreInProfile(target))
      return fail("the quarantine folder's path cannot be stored in Quarantine.ini");
    const CopyResult copied = file.CopyTo(target, kQuarantineFileMode);
    if (copied == CopyResult::Copied) break;
    if (copied == CopyResult::Failed) return fail("it could not be copied into the quarantine folder");
  }

  // Record before deleting: once the original is gone, the record must already
  // be there, or a failed write would leave a copy nobody can restore.
  const std::string index = QuarantineIndexPath();
  const int32_t number = AddQuarantineRecord(source, target, file.Mode());
  bool recorded = number > 0;
  const char* reason = "Quarantine.ini could not be written";
  if (recorded) {
    const RecordWalk walk = RecordWalk::Load(index);
    recorded = walk.Field(number, "SourceFile") == source && walk.Field(number, "QuarantineFile") == target;
  } else if (RecordWalk::Load(index).MaxId() == INT32_MAX) {
    // No record number is left to give; reusing a blanked one could revive
    // an entry the user deleted, so nothing more is quarantined.
    reason = "Quarantine.ini has used the highest record number (2147483647)";
  }
  if (recorded) {
    switch (file.Remove()) {
      case ExaminedFile::Removal::Removed:
        return QuarantineOutcome::Moved;
      case ExaminedFile::Removal::OtherLinksRemain:
        return QuarantineOutcome::MovedOtherLinksRemain;
      case ExaminedFile::Removal::Failed:
        reason = "it could not be removed from its folder";
        break;
    }
  }

  if (number > 0) BlankRecord(index, QuarantineRecordLayout(), RecordKey(number));
  RemoveFile(target);
  return fail(reason);
}

}  // namespace zq
