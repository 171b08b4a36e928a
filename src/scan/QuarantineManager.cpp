#include "scan/QuarantineManager.h"

#include <cerrno>
#include <cstring>

#include "platform/AbsolutePath.h"
#include "platform/BufferedFileWriter.h"
#include "platform/ErrorText.h"
#include "platform/ExaminedFile.h"
#include "platform/RemoveAndCopy.h"
#include "platform/Yield.h"
#include "scan/Quarantine.h"
#include "storage/Profile.h"
#include "storage/RecordFile.h"

namespace zq {
namespace {

constexpr unsigned kUserFileMode = 0666;
constexpr int kTemporaryNameAttempts = 16;

std::string IndexPath() {
  return GetAppFilePath("Quarantine.ini");
}

bool IsBlankText(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

struct Record {
  std::string source;
  std::string quarantined;
};

std::optional<Record> ReadRecord(const std::string& key) {
  const RecordWalk walk = RecordWalk::Load(IndexPath());
  for (int32_t n : walk.Numbers()) {
    if (RecordKey(n) != key) continue;
    Record r{walk.Field(n, "SourceFile"), walk.Field(n, "QuarantineFile")};
    if (IsBlankText(r.source)) return std::nullopt;
    return r;
  }
  return std::nullopt;
}

// True when `path` names a file directly inside the quarantine folder: a
// hand-edited record must never make a restore or delete act on another file.
bool InQuarantineFolder(const std::string& path) {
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

  // The copy goes to a new file beside the target and then replaces it in one
  // step, so an existing file there is never left half overwritten.
  const std::string target = AbsolutePath(record->source);
  if (target.empty() || NameOf(target).empty()) return {false, "原路径无效，未恢复：" + record->source};
  std::string temporary;
  CopyResult copied = CopyResult::Failed;
  int error = 0;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = FolderOf(target) + "/." + NameOf(target) + "." + RandomLetters(6) + ".restore";
    errno = 0;
    copied = copy->CopyTo(temporary, kUserFileMode);
    error = errno;
    if (copied != CopyResult::TargetExists) break;
  }
  if (copied != CopyResult::Copied) {
    return {false, "无法把文件复制回原位置，文件仍在隔离区：" + record->source + SystemReason(error)};
  }
  errno = 0;
  if (!ReplaceFileWith(temporary, target)) {
    error = errno;
    RemoveFile(temporary);
    return {false, "无法把文件放回原位置，文件仍在隔离区：" + record->source + SystemReason(error)};
  }

  Yield();
  if (copy->Remove() == ExaminedFile::Removal::Failed) {
    return {true, "文件已恢复，但隔离区中的副本未能删除，记录保留：" + record->quarantined};
  }
  if (!BlankRecord(IndexPath(), QuarantineRecordLayout(), key)) {
    return {true, "文件已恢复，但 Quarantine.ini 未能更新。"};
  }
  return {true, ""};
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
