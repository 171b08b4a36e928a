#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FileStatus.h"

namespace zq {

// VevezoRezezad.ini in the program folder.
std::string DefenseListPath();

// The two lists and the DefenseFlag that marks their records.
enum class DefenseList { Black = 0, White = 1 };
const char* DefenseFlagText(DefenseList list);

// One listed record, as the list dialog shows it.
struct DefenseListEntry {
  std::string key;          // record key, "00003"
  std::string file;         // File as read
  std::string description;  // Description as read
};

// The records of one list in ascending number: DefenseFlag read as a number
// equals the list's flag and File, trimmed, is not empty. A record whose
// DefenseFlag is empty or not a number is in neither list.
std::vector<DefenseListEntry> ReadDefenseList(DefenseList list);

// Adds a file to a list: File = path, Signature = HashFile(path) (empty when
// the file cannot be read; such an entry never matches), Description "".
// Returns the record number, 0 when nothing was stored.
int32_t AddToDefenseList(DefenseList list, const std::string& path);

// Appends a record with the given fields (the prompt and the cloud verdicts
// store what they showed); the record number, 0 when nothing was stored.
int32_t AppendDefenseRecord(const std::string& file, const std::string& fingerprint,
                            const std::string& description, DefenseList list);

// Blanks File and Signature of the record `key` (as the dialog shows it);
// Description and DefenseFlag stay. False when nothing was written, or
// when the file holds no record of that key (the file is left alone).
bool DeleteFromDefenseList(const std::string& key);

// Verdict of the lists for a fingerprint.
struct DefenseListMatch {
  DefenseList list = DefenseList::White;
  int32_t number = 0;
};

// The lists as the start decision reads them: for each fingerprint the
// lowest-numbered record of exactly 32 characters whose DefenseFlag is 0 or
// 1. Records with any other flag, numeric or not, are passed over. The file
// is parsed again only when it changed (inode, size or modification time).
class DefenseListIndex {
 public:
  // Brings the index up to date with the file; cheap when it is unchanged.
  void Refresh(const std::string& path);
  // The deciding record for a fingerprint, if any.
  std::optional<DefenseListMatch> Find(const std::string& fingerprint) const;
  // MaxID as the decision read it (0 when it is missing or not a number).
  int32_t MaxId() const { return maxId_; }
  // How often the file was parsed (the benchmark and tests watch it).
  int64_t Loads() const { return loads_; }

 private:
  bool loaded_ = false;
  std::optional<FileStatus> stamp_;
  std::string path_;
  int32_t maxId_ = 0;
  std::unordered_map<std::string, DefenseListMatch> byFingerprint_;
  int64_t loads_ = 0;
};

}  // namespace zq
