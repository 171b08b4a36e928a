#include "scan/QuarantineManager.h"

#include <cerrno>
#include <cstring>

#include "platform/AbsolutePath.h"
#include "platform/BufferedFileWriter.h"
#include "platform/ErrorText.h"
#include "platform/ExaminedFile.h"
#include "platform/FolderHandle.h"
#include "platform/RemoveAndCopy.h"
#include "platform/Yield.h"
#include "scan/Quarantine.h"
#include "storage/Profile.h"
#include "storage/RecordFile.h"

namespace zq {
namespace {

// Free names tried beside a file that stands at the former path.
constexpr int kFreeNameAttempts = 100;

std::string IndexPath() {
  return GetAppFilePath("Quarantine.ini");
}

bool IsBlankText(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

struct Record {
  std::string source;
  std::string quarantined;
  std::string mode;
};

std::optional<Record> ReadRecord(const std::string& key) {
  const RecordWalk walk = RecordWalk::Load(IndexPath());
  for (int32_t n : walk.Numbers()) {
    if (RecordKey(n) != key) continue;
    Record r{walk.Field(n, "SourceFile"), walk.Field(n, "QuarantineFile"), walk.Field(n, "FileMode")};
    if (IsBlankText(r.source)) return std::nullopt;
    return r;
  }
  return std::nullopt;
}

bool HasDotDotPart(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// True when `path` names a file directly inside the quarantine folder: a
// hand-edited record must never make a restore or delete act on another file.
// ".." is refused wherever it stands, so "quarantine/../../x" cannot lead out
// even though it starts with the folder.
bool InQuarantineFolder(const std::string& path) {
  if (HasDotDotPart(path)) return false;
  const std::string folder = AbsolutePath(QuarantineFolder());
  const std::string full = AbsolutePath(path);
  if (folder.empty() || full.size() <= folder.size() || full.compare(0, folder.size(), folder) != 0)
    return false;
  const std::string name = full.substr(folder.size());
  return name.find('/') == std::string::npos && name != "." && name != "..";
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "name (恢复 n).ext": a free name beside `name`, the extension kept so the
// file still opens as what it is.
std::string NameBeside(const std::string& name, int n) {
  const auto dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : "";
  return stem + (n == 1 ? " (恢复)" : " (恢复 " + std::to_string(n) + ")") + extension;
}

std::string JoinNotes(const std::string& first, const std::string& second) {
  return first.empty() ? second : first + "\n" + second;
}

std::string SystemReason(int error) {
  return error ? "（" + SystemErrorText(error) + "）" : "";
}

}  // namespace

std::vector<QuarantineEntry> ListQuarantine() {
  std::vector<QuarantineEntry> entries;
  const RecordWalk walk = RecordWalk::Load(IndexPath());
  for (int32_t n : walk.Numbers()) {
    std::string source = walk.Field(n, "SourceFile");
    if (!IsBlankText(source)) entries.push_back({RecordKey(n), std::move(source)});
  }
  return entries;
}

QuarantineActionResult RestoreQuarantined(const std::string& key) {
  const auto record = ReadRecord(key);
  if (!record) return {false, "隔离记录已不存在。"};
  if (!InQuarantineFolder(record->quarantined)) {
    return {false, "隔离记录中的文件不在隔离区文件夹中，未恢复：" + record->quarantined};
  }
  OpenFailure failure;
  const auto copy = ExaminedFile::OpenPath(record->quarantined, /*followLink=*/false, &failure);
  if (!copy) {
    return {false,
            "无法读取隔离区中的文件，未恢复：" + record->quarantined + "（" + FailureText(failure) + "）"};
  }

  const std::string target = AbsolutePath(record->source);
  const std::string name = NameOf(target);
  if (target.empty() || name.empty() || name == "." || name == "..") {
    return {false, "原路径无效，未恢复：" + record->source};
  }
  // Every folder on the way is opened without following a link: the record
  // is a file anyone who could write the program folder may have edited, and
  // a folder swapped for a link since must not carry the file elsewhere.
  OpenFailure folderFailure;
  const auto folder = FolderHandle::OpenWithoutLinks(FolderOf(target), &folderFailure);
  if (!folder) {
    return {false, "无法打开原来的文件夹，文件仍在隔离区：" + record->source + "（" +
                       FailureText(folderFailure) + "）"};
  }
  // What stands at the former path now is never replaced: the file comes
  // back beside it under a free name.
  const unsigned mode = RecordedFileMode(record->mode);
  std::string placedName;
  CopyResult copied = CopyResult::TargetExists;
  int error = 0;
  for (int n = 0; n < kFreeNameAttempts && copied == CopyResult::TargetExists; ++n) {
    placedName = n == 0 ? name : NameBeside(name, n);
    errno = 0;
    copied = copy->CopyInto(*folder, placedName, mode);
    error = errno;
  }
  if (copied != CopyResult::Copied) {
    return {false, "无法把文件复制回原位置，文件仍在隔离区：" + record->source + SystemReason(error)};
  }
  const std::string placed = FolderOf(target) == "/" ? "/" + placedName : FolderOf(target) + "/" + placedName;
  const std::string besideNote =
      placedName == name ? "" : "原位置已有同名文件，未被替换；文件已恢复为：" + placed;

  Yield();
  if (copy->Remove() == ExaminedFile::Removal::Failed) {
    return {true,
            JoinNotes(besideNote, "文件已恢复，但隔离区中的副本未能删除，记录保留：" + record->quarantined)};
  }
  if (!BlankRecord(IndexPath(), QuarantineRecordLayout(), key)) {
    return {true, JoinNotes(besideNote, "文件已恢复，但 Quarantine.ini 未能更新。")};
  }
  return {true, besideNote};
}

QuarantineActionResult DeleteQuarantined(const std::string& key) {
  const auto record = ReadRecord(key);
  if (!record) return {false, "隔离记录已不存在。"};
  std::string note;
  if (!InQuarantineFolder(record->quarantined)) {
    note = "隔离记录中的文件不在隔离区文件夹中，该文件未被删除：" + record->quarantined;
  } else {
    OpenFailure failure;
    const auto copy = ExaminedFile::OpenPath(record->quarantined, /*followLink=*/false, &failure);
    if (copy) {
      if (copy->Remove() == ExaminedFile::Removal::Failed) {
        return {false, "隔离区中的文件未能删除，记录保留：" + record->quarantined};
      }
    } else if (failure.kind != OpenFailure::Kind::Missing) {
      return {false, "隔离区中的文件未能删除，记录保留：" + record->quarantined + "（" +
                         FailureText(failure) + "）"};
    }
  }
  if (!BlankRecord(IndexPath(), QuarantineRecordLayout(), key)) {
    return {false, "Quarantine.ini 未能更新，记录保留。"};
  }
  return {true, note};
}

}  // namespace zq
