#include "engine/SignatureDb.h"

#include <algorithm>
#include <cstring>

#include "engine/SignatureKeys.h"
#include "platform/Encoding.h"
#include "platform/ProgramFolder.h"

namespace zq {

using namespace signature_detail;

namespace {

// Names come from files written on Windows in GBK or from us in UTF-8. A 32-byte
// field may cut a GBK character in two: what cannot be decoded becomes "?"
// per byte, so the record still names a detection.
std::string DecodeName(std::string_view field) {
  if (auto text = DecodeLegacyText(field)) return *std::move(text);
  for (size_t keep = field.size(); keep-- > 0;) {
    if (auto text = DecodeLegacyText(field.substr(0, keep))) {
      return *text + std::string(field.size() - keep, '?');
    }
  }
  return std::string(field.size(), '?');
}

SignatureDatabase& ProgramDatabase() {
  static SignatureDatabase db;
  return db;
}

}  // namespace

std::string SignatureFileName(int bucket) {
  static constexpr char kNames[] = "0123456789ABCDEFG";
  if (bucket < 0 || bucket >= kSignatureBucketCount) return "";
  return std::string(1, kNames[bucket]) + ".sig";
}

int SignatureBucketOf(std::string_view key) {
  if (key.empty()) return kGeneralBucket;
  const char c = key[0];
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return kGeneralBucket;
}

bool IsSectionKey(std::string_view key) {
  if (key.size() != kSignatureKeySize) return false;
  for (char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::optional<std::string> MakeSignatureRecord(std::string_view key, std::string_view name) {
  if (!IsSectionKey(key) || name.size() > kSignatureNameSize) return std::nullopt;
  std::string record(key);
  record += name;
  record.append(kSignatureNameSize - name.size(), ' ');
  record += "\r\n";
  return record;
}

uint32_t SignatureDatabase::Bucket::Find(const uint8_t* key, uint64_t hash) const {
  if (unique == 0) return kNoName;
  const size_t cell = CellOf(hash);
  const auto want = static_cast<uint8_t>(hash);
  const size_t first = starts[cell], end = starts[cell + 1];
  // The keys travel together with the tags instead of after them.
  if (first < end) __builtin_prefetch(keys + first * kBinaryKeySize);
  for (size_t i = first; i < end; ++i) {
    if (tags[i] != want) continue;
    if (std::memcmp(keys + i * kBinaryKeySize, key, kBinaryKeySize) == 0) return names[i];
  }
  return kNoName;
}

void SignatureDatabase::Bucket::Prefetch(uint64_t hash) const {
  if (unique != 0) __builtin_prefetch(starts + CellOf(hash));
}

std::string SignatureDatabase::Match(std::string_view key) const {
  // Only a section key can equal a held key.
  uint8_t binary[kBinaryKeySize];
  if (key.size() != kSignatureKeySize || !ParseSectionKey(key.data(), binary)) return "";
  const uint64_t hash = HashKey(binary);
  const int first = SignatureBucketOf(key);
  // Every miss in the bucket goes on to G: fetch its cell meanwhile.
  buckets_[kGeneralBucket].Prefetch(hash);
  uint32_t name = first != kGeneralBucket ? buckets_[first].Find(binary, hash) : kNoName;
  if (name == kNoName) name = buckets_[kGeneralBucket].Find(binary, hash);
  if (name == kNoName) return "";
  // The field as the file holds it: blanks restored before decoding, so a
  // name cut inside a character decodes as it always has.
  std::string field(names_.data() + name + 1, static_cast<uint8_t>(names_.data()[name]));
  field.resize(kSignatureNameSize, ' ');
  return DecodeName(field);
}

size_t SignatureDatabase::RecordCount() const {
  size_t total = 0;
  for (const auto& bucket : buckets_) total += bucket.count;
  return total;
}

size_t SignatureDatabase::HeldCount() const {
  size_t total = 0;
  for (const auto& bucket : buckets_) total += bucket.unique;
  return total;
}

bool LoadSignatures() {
  return LoadSignatures(ProgramFolder());
}

bool LoadSignatures(const std::string& folder) {
  return ProgramDatabase().Load(folder);
}

std::string MatchSignature(const std::string& key) {
  return ProgramDatabase().Match(key);
}

}  // namespace zq
