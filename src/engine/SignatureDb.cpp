#include "engine/SignatureDb.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "platform/BinaryFile.h"
#include "platform/Encoding.h"
#include "platform/ProgramFolder.h"
#include "platform/Yield.h"

namespace zq {
namespace {

uint64_t Load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr size_t kBinaryKeySize = kSignatureKeySize / 2;

// A key held as its 16 bytes.
uint64_t HashKey(const uint8_t* key) {
  uint64_t h = Load64(reinterpret_cast<const char*>(key)) * 0x9E3779B97F4A7C15ull;
  h = (std::rotl(h, 31) ^ Load64(reinterpret_cast<const char*>(key) + 8)) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

// A whole 32-byte name field.
uint64_t HashName(const char* field) {
  uint64_t h = Load64(field) * 0x9E3779B97F4A7C15ull;
  h = (std::rotl(h, 31) ^ Load64(field + 8)) * 0xC2B2AE3D27D4EB4Full;
  h = (std::rotl(h, 29) ^ Load64(field + 16)) * 0x165667B19E3779F9ull;
  h = (std::rotl(h, 27) ^ Load64(field + 24)) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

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

// The 16 bytes of a 32-byte key field, or false when it is not a section
// key; one branch instead of one per digit, as the loader runs it on every
// record.
bool ParseSectionKey(const char* field, uint8_t* out) {
  static constexpr auto kValue = [] {
    std::array<uint8_t, 256> table{};
    table.fill(0x10);
    for (uint8_t d = 0; d < 16; ++d) table[static_cast<unsigned char>("0123456789ABCDEF"[d])] = d;
    return table;
  }();
  // Runs of records that cannot match (zeros, say) mostly fail at once.
  if (kValue[static_cast<unsigned char>(field[0])] & 0x10) return false;
  unsigned bad = 0;
  for (size_t i = 0; i < kBinaryKeySize; ++i) {
    const unsigned high = kValue[static_cast<unsigned char>(field[2 * i])];
    const unsigned low = kValue[static_cast<unsigned char>(field[2 * i + 1])];
    bad |= high | low;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return (bad & 0x10) == 0;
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

namespace {

// The first `length` bytes of a held name (followed by at least 32 readable
// bytes) against a name field, in four words instead of a call. Little-endian
// words: the mask keeps their first bytes.
bool SameName(const char* held, const char* field, size_t length) {
  uint64_t differ = 0;
  for (size_t word = 0; word < kSignatureNameSize / 8; ++word) {
    const size_t bytes = std::min<size_t>(8, length - std::min(length, word * 8));
    const uint64_t mask = bytes == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1;
    differ |= (Load64(held + 8 * word) ^ Load64(field + 8 * word)) & mask;
  }
  return differ == 0;
}

}  // namespace

// What one Load needs besides the buckets it fills: the names seen so far
// with a table to find them again, and room reused from file to file.
struct SignatureDatabase::Loader {
  // Both are read at random: on huge pages, so that a prefetch is not held
  // up by a missing page translation.
  ZeroedMemory names;  // length byte, then the field without its trailing blanks
  size_t nameBytes = 0;
  ZeroedMemory slotMemory;  // high half of the name's hash, offset + 1; 0 when free
  uint64_t* slots = nullptr;
  size_t slotCount = 0;
  size_t nameCount = 0;
  // The records of one file that can match, in file order.
  std::vector<uint8_t> keys;
  std::vector<uint32_t> refs;
  std::vector<uint32_t> cells;
  std::vector<char> block;
  std::vector<uint64_t> hashes;  // of the name fields of one block
  std::vector<const char*> fields;

  static constexpr size_t kBlockRecords = 16384;

  uint32_t NameOf(const char* field, uint64_t hash);
  void Grow();
  bool LoadBucket(const std::string& path, Bucket& bucket);
  bool Build(Bucket& bucket);
};

void SignatureDatabase::Loader::Grow() {
  const size_t size = slotCount == 0 ? size_t{1} << 16 : slotCount * 2;
  // The slot index comes from 32 bits of the hash.
  if (size > (size_t{1} << 32)) throw std::bad_alloc();
  auto memory = ZeroedMemory::Allocate(size * sizeof(uint64_t));
  if (!memory) throw std::bad_alloc();
  auto* grown = reinterpret_cast<uint64_t*>(memory->data());
  const size_t mask = size - 1;
  for (size_t s = 0; s < slotCount; ++s) {
    if (slots[s] == 0) continue;
    size_t i = (slots[s] >> 32) & mask;
    while (grown[i] != 0) i = (i + 1) & mask;
    grown[i] = slots[s];
  }
  slotMemory = *std::move(memory);
  slots = grown;
  slotCount = size;
}

uint32_t SignatureDatabase::Loader::NameOf(const char* field, uint64_t hash) {
  size_t length = kSignatureNameSize;
  while (length > 0 && field[length - 1] == ' ') --length;
  const uint64_t tag = hash >> 32;
  const size_t mask = slotCount - 1;
  size_t i = tag & mask;
  for (; slots[i] != 0; i = (i + 1) & mask) {
    if ((slots[i] >> 32) != tag) continue;
    const size_t offset = static_cast<uint32_t>(slots[i]) - 1;
    const char* name = names.data() + offset;
    if (static_cast<uint8_t>(name[0]) == length && SameName(name + 1, field, length)) {
      return static_cast<uint32_t>(offset);
    }
  }
  // Offsets are 32 bits, and kNoName is none of them.
  if (nameBytes + 1 + length >= kNoName) throw std::bad_alloc();
  // Room for the name and for the whole field SameName reads after it.
  if (nameBytes + 1 + kSignatureNameSize > names.size()) {
    // Doubling costs no memory until it is written.
    auto grown = ZeroedMemory::Allocate(std::max<size_t>(names.size() * 2, size_t{1} << 20));
    if (!grown) throw std::bad_alloc();
    if (nameBytes > 0) std::memcpy(grown->data(), names.data(), nameBytes);
    names = *std::move(grown);
  }
  const auto offset = static_cast<uint32_t>(nameBytes);
  names.data()[nameBytes] = static_cast<char>(length);
  std::memcpy(names.data() + nameBytes + 1, field, length);
  nameBytes += 1 + length;
  slots[i] = tag << 32 | (offset + 1);
  if (++nameCount * 2 > slotCount) Grow();
  return offset;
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

bool SignatureDatabase::Loader::Build(Bucket& bucket) {
  const size_t count = refs.size();
  // Two to four keys per cell: a cell mostly lies in one cache line.
  bucket.cellBits = std::bit_width(count / 4);
  const size_t cellCount = size_t{1} << bucket.cellBits;
  std::vector<uint32_t> begin(cellCount + 1, 0);
  cells.resize(count);
  for (size_t n = 0; n < count; ++n) {
    cells[n] = static_cast<uint32_t>(bucket.CellOf(HashKey(&keys[n * kBinaryKeySize])));
    ++begin[cells[n] + 1];
  }
  for (size_t c = 0; c < cellCount; ++c) begin[c + 1] += begin[c];

  // The cell table and the tags, read by every lookup, come first: a block
  // lies on huge pages up to its last whole one.
  const size_t startBytes = (cellCount + 1) * sizeof(uint32_t);
  const size_t nameAt = (startBytes + count + 3) / 4 * 4;
  const size_t keyAt = (nameAt + count * sizeof(uint32_t) + 15) / 16 * 16;
  auto block = ZeroedMemory::Allocate(keyAt + count * kBinaryKeySize);
  if (!block) return false;
  auto* start = reinterpret_cast<uint32_t*>(block->data());
  auto* tag = reinterpret_cast<uint8_t*>(block->data() + startBytes);
  auto* name = reinterpret_cast<uint32_t*>(block->data() + nameAt);
  auto* key = reinterpret_cast<uint8_t*>(block->data() + keyAt);
  // Stable placement: within a cell, records keep their file order.
  {
    std::vector<uint32_t> next(begin.begin(), begin.end() - 1);
    for (size_t n = 0; n < count; ++n) {
      const size_t at = next[cells[n]]++;
      std::memcpy(key + at * kBinaryKeySize, &keys[n * kBinaryKeySize], kBinaryKeySize);
      name[at] = refs[n];
      tag[at] = static_cast<uint8_t>(HashKey(&keys[n * kBinaryKeySize]));
    }
  }
  // A later record with a key already kept in its cell never wins.
  size_t kept = 0;
  for (size_t c = 0; c < cellCount; ++c) {
    const size_t first = kept;
    start[c] = static_cast<uint32_t>(first);
    for (size_t i = begin[c]; i < begin[c + 1]; ++i) {
      bool duplicate = false;
      for (size_t j = first; j < kept && !duplicate; ++j) {
        duplicate = tag[j] == tag[i] &&
                    std::memcmp(key + j * kBinaryKeySize, key + i * kBinaryKeySize, kBinaryKeySize) == 0;
      }
      if (duplicate) continue;
      if (i != kept) {
        std::memcpy(key + kept * kBinaryKeySize, key + i * kBinaryKeySize, kBinaryKeySize);
        name[kept] = name[i];
        tag[kept] = tag[i];
      }
      ++kept;
    }
  }
  start[cellCount] = static_cast<uint32_t>(kept);
  bucket.block = *std::move(block);
  bucket.keys = key;
  bucket.names = name;
  bucket.starts = start;
  bucket.tags = tag;
  bucket.unique = kept;
  return true;
}

bool SignatureDatabase::Loader::LoadBucket(const std::string& path, Bucket& bucket) {
  auto file = BinaryFile::Open(path, /*createIfMissing=*/true);
  if (!file) return false;
  const uint64_t length = file->Size();
  // Rounded to the nearest whole record; a last record held only in part
  // reads its missing bytes as zeros.
  const uint64_t count = (length + kSignatureRecordSize / 2) / kSignatureRecordSize;
  if (count == 0) return true;
  if (count >= UINT32_MAX) return false;
  // Read in blocks, keeping key and name of the records that can match: a
  // key that is not a section key is never looked up, and a huge (even
  // sparse) file of such records must not be held in memory.
  keys.clear();
  refs.clear();
  try {
    if (slotCount == 0) Grow();
    block.resize(kBlockRecords * kSignatureRecordSize);
    // Room for every record of a file of ordinary size; a huge one grows it
    // only as far as its records with section keys need.
    const auto expected = static_cast<size_t>(std::min<uint64_t>(count, uint64_t{1} << 21));
    keys.reserve(expected * kBinaryKeySize);
    refs.reserve(expected);
    hashes.resize(kBlockRecords);
    fields.resize(kBlockRecords);
    for (uint64_t first = 0; first < count; first += kBlockRecords) {
      const size_t records = static_cast<size_t>(std::min<uint64_t>(kBlockRecords, count - first));
      const uint64_t offset = first * kSignatureRecordSize;
      const size_t wanted = static_cast<size_t>(
          std::min<uint64_t>(length - std::min(length, offset), records * kSignatureRecordSize));
      const auto got = file->ReadAt(offset, block.data(), wanted);
      if (!got) return false;
      std::memset(block.data() + *got, 0, records * kSignatureRecordSize - *got);
      const size_t had = keys.size();
      keys.resize(had + records * kBinaryKeySize);
      size_t held = 0;
      for (size_t r = 0; r < records; ++r) {
        const char* record = block.data() + r * kSignatureRecordSize;
        if (!ParseSectionKey(record, &keys[had + held * kBinaryKeySize])) continue;
        fields[held] = record + kSignatureKeySize;
        hashes[held] = HashName(fields[held]);
        ++held;
      }
      keys.resize(had + held * kBinaryKeySize);
      // The name table and the names are read at random: fetch the slot of
      // a record well ahead, and the name that slot points to nearer.
      constexpr size_t kSlotAhead = 64, kNameAhead = 32;
      for (size_t h = 0; h < held; ++h) {
        const size_t mask = slotCount - 1;
        if (h + kSlotAhead < held) __builtin_prefetch(&slots[(hashes[h + kSlotAhead] >> 32) & mask]);
        if (h + kNameAhead < held) {
          const uint64_t slot = slots[(hashes[h + kNameAhead] >> 32) & mask];
          if (slot != 0) __builtin_prefetch(names.data() + static_cast<uint32_t>(slot) - 1);
        }
        refs.push_back(NameOf(fields[h], hashes[h]));
      }
    }
    // A file with no record that can match leaves its bucket empty.
    if (refs.empty() || Build(bucket)) {
      bucket.count = count;
      return true;
    }
  } catch (const std::bad_alloc&) {
  }
  bucket = Bucket();
  return false;
}

bool SignatureDatabase::Load(const std::string& folder) {
  if (folder.empty()) {
    buckets_ = {};
    names_ = {};
    return false;
  }
  std::string base = folder;
  if (base.back() != kPathSeparator) base += kPathSeparator;
  std::array<Bucket, kSignatureBucketCount> loaded;
  bool ok = true;
  Loader loader;
  for (int b = 0; b < kSignatureBucketCount; ++b) {
    if (b != kGeneralBucket) Yield();
    ok = loader.LoadBucket(base + SignatureFileName(b), loaded[b]) && ok;
  }
  buckets_ = std::move(loaded);
  // Kept as grown: the pages past the last name were never touched.
  names_ = std::move(loader.names);
  return ok;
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
