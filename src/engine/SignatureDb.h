#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ZeroedMemory.h"

namespace zq {

// A signature file is a plain run of 66-byte records: 32 bytes of key text,
// 32 bytes of name (blank-filled), 2 bytes never interpreted.
inline constexpr size_t kSignatureRecordSize = 66;
inline constexpr size_t kSignatureKeySize = 32;
inline constexpr size_t kSignatureNameSize = 32;
// Buckets 0..15 hold keys by their first hex digit; bucket 16 ("G") is general.
inline constexpr int kSignatureBucketCount = 17;
inline constexpr int kGeneralBucket = 16;

// "0.sig" … "9.sig", "A.sig" … "F.sig", "G.sig".
std::string SignatureFileName(int bucket);

// Bucket searched first for a key: its upper-cased first character as a hex
// digit, or kGeneralBucket when it names none (or the key is empty).
int SignatureBucketOf(std::string_view key);

// True for 32 upper-case hex digits, the only keys that can match.
bool IsSectionKey(std::string_view key);

// One 66-byte record for `key` and `name` (UTF-8, at most 32 bytes, blank-
// filled, CR LF in the two trailing bytes); nullopt when the key is not a
// section key or the name is too long.
std::optional<std::string> MakeSignatureRecord(std::string_view key, std::string_view name);

// The seventeen buckets, indexed so that a lookup costs the same whatever
// their size, with the result of a search in file order: the first record
// of the key's bucket, then the first of "G". Only records whose key is a
// section key are held: no other key is ever looked up.
class SignatureDatabase {
 public:
  // Reads the seventeen files of `folder`, creating missing ones empty, and
  // replaces the content. False when a file could not be created or read (its
  // bucket stays empty; the others are loaded). The files are read on up to
  // `threads` threads, the calling one included (0: one per core); the
  // result is the same whatever their number. Yield() runs on the calling
  // thread only, once for each file but G.
  bool Load(const std::string& folder, unsigned threads = 0);

  // The name field of the first matching record, blanks kept, or "".
  std::string Match(std::string_view key) const;

  // Records in the files, including those that can never match.
  size_t RecordCount() const;
  // Records held in memory: distinct section keys per file.
  size_t HeldCount() const;

 private:
  // The distinct keys of one file as 16 bytes each, each with the name of its
  // first record, grouped into cells by the top bits of the key's hash. Keys,
  // name references, the cell table and one-byte tags share one block; the
  // cell table and the tags stay in cache, so a miss mostly reads no key.
  struct Bucket {
    ZeroedMemory block;
    const uint8_t* keys = nullptr;     // 16 bytes per entry
    uint32_t* names = nullptr;         // per entry: offset of its name in the names
    const uint32_t* starts = nullptr;  // per cell, plus one: first entry of the cell
    const uint8_t* tags = nullptr;     // per entry, one byte of the key's hash
    int cellBits = 0;
    size_t count = 0;  // records in the file, duplicates and unmatchable ones included
    size_t unique = 0;
    size_t CellOf(uint64_t hash) const {
      return cellBits == 0 ? 0 : static_cast<size_t>(hash >> (64 - cellBits));
    }
    // Offset of the name of `key`, or kNoName.
    uint32_t Find(const uint8_t* key, uint64_t hash) const;
    void Prefetch(uint64_t hash) const;
  };
  static constexpr uint32_t kNoName = UINT32_MAX;
  static constexpr int kMaxNameTableBits = 4;
  struct NameTable;
  struct NameTables;
  struct Loader;
  static bool LoadOne(Loader& loader, const std::string& path, Bucket& bucket);
  // Every name once, as a length byte followed by the field without its
  // trailing blanks; shared by all buckets, since a family of detections is
  // spread over them.
  ZeroedMemory names_;
  std::array<Bucket, kSignatureBucketCount> buckets_;
};

// The program's database: the signature files of ProgramFolder(), loaded
// on one thread per core. Called at start-up; yields once for each of the
// first sixteen files.
bool LoadSignatures();
bool LoadSignatures(const std::string& folder);

// Name field (blanks kept; the caller trims) of the first record whose key
// equals `key` exactly, searching its bucket and then "G"; "" for no match
// and for any key that is not a section key.
std::string MatchSignature(const std::string& key);

}  // namespace zq
