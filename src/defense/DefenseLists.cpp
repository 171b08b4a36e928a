/*
 * Reads and edits the defense list file through the record helpers, and indexes it by fingerprint
 * for the start decision. ListOfFlag turns DefenseFlag text into a list, and gives nothing for any
 * value but 0 or 1; both ReadDefenseList and the index use it. DefenseListIndex keeps a stamp of
 * the file, so Refresh parses again only when the path or the stamp differs. Find then answers
 * from the map without touching the file.
 */
#include "defense/DefenseLists.h"

#include <algorithm>

#include "engine/Fingerprint.h"
#include "storage/Profile.h"
#include "storage/RecordFile.h"
#include "storage/Settings.h"

namespace zq {
namespace {

constexpr size_t kFingerprintSize = 32;

std::optional<DefenseList> ListOfFlag(const std::string& flag) {
  // A flag that is not 0 or 1, numeric or not, yields nullopt, so that record belongs to neither
  // list.
  const auto n = ParseSettingInteger(flag);
  if (!n) return std::nullopt;
  if (*n == 0) return DefenseList::Black;
  if (*n == 1) return DefenseList::White;
  return std::nullopt;
}

bool SameStamp(const std::optional<FileStatus>& a, const std::optional<FileStatus>& b) {
  // Two missing stamps count as equal, so a file absent both times looks unchanged; one missing
  // and one present counts as a change.
  if (!a || !b) return !a && !b;
  return a->SameContentStamp(*b);
}

}  // namespace

std::string DefenseListPath() {
  return GetAppFilePath("VevezoRezezad.ini");
}

const char* DefenseFlagText(DefenseList list) {
  return list == DefenseList::White ? "1" : "0";
}

std::vector<DefenseListEntry> ReadDefenseList(DefenseList list) {
  std::vector<DefenseListEntry> entries;
  const RecordWalk walk = RecordWalk::Load(DefenseListPath());
  for (const int32_t n : walk.Numbers()) {
    if (ListOfFlag(walk.Field(n, "DefenseFlag")) != list) continue;
    std::string file = walk.Field(n, "File");
    if (TrimAtNull(file).empty()) continue;
    entries.push_back({RecordKey(n), std::move(file), walk.Field(n, "Description")});
  }
  return entries;
}

int32_t AppendDefenseRecord(const std::string& file, const std::string& fingerprint,
                            const std::string& description, DefenseList list) {
  return AppendRecord(DefenseListPath(), ListRecordLayout(),
                      {file, fingerprint, description, DefenseFlagText(list)});
}

int32_t AddToDefenseList(DefenseList list, const std::string& path) {
  return AppendDefenseRecord(path, HashFile(path), "", list);
}

bool DeleteFromDefenseList(const std::string& key) {
  // Only a record the file holds: blanking any other key would add lines.
  const auto n = ParseSettingInteger(key);
  // The round trip through RecordKey rejects any other spelling of the number, such as "3" for the
  // key "00003" the dialog shows.
  if (!n || *n < 1 || RecordKey(*n) != key) return false;
  const RecordWalk walk = RecordWalk::Load(DefenseListPath());
  const auto numbers = walk.Numbers();
  if (!std::binary_search(numbers.begin(), numbers.end(), *n)) return false;
  return BlankRecord(DefenseListPath(), ListRecordLayout(), key);
}

void DefenseListIndex::Refresh(const std::string& path) {
  // The stamp is taken before the file is read: a change while it is read
  // shows as a different stamp at the next request.
  auto stamp = StatusOfPath(path);
  if (loaded_ && path == path_ && SameStamp(stamp, stamp_)) return;
  ++loads_;
  byFingerprint_.clear();
  const RecordWalk walk = RecordWalk::Load(path);
  maxId_ = walk.Count();
  for (const int32_t n : walk.Numbers()) {
    std::string signature = walk.Field(n, "Signature");
    // The first record seen for a fingerprint wins, so a later duplicate cannot override a
    // lower-numbered one. A record with a bad flag is never inserted, so a later valid record can
    // still claim that fingerprint.
    if (signature.size() != kFingerprintSize || byFingerprint_.contains(signature)) continue;
    const auto list = ListOfFlag(walk.Field(n, "DefenseFlag"));
    if (!list) continue;
    byFingerprint_.emplace(std::move(signature), DefenseListMatch{*list, n});
  }
  path_ = path;
  stamp_ = stamp;
  loaded_ = true;
}

std::optional<DefenseListMatch> DefenseListIndex::Find(const std::string& fingerprint) const {
  if (fingerprint.size() != kFingerprintSize) return std::nullopt;
  const auto it = byFingerprint_.find(fingerprint);
  if (it == byFingerprint_.end()) return std::nullopt;
  return it->second;
}

}  // namespace zq
