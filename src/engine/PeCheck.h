#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BinaryFile.h"

namespace zq {

// Files larger than this are not examined.
inline constexpr uint64_t kMaxPeFileSize = 15ull * 1024 * 1024;
// Sections whose SizeOfRawData is larger than this (or not positive) are skipped.
inline constexpr int64_t kMaxSectionSize = 10ll * 1024 * 1024;
// The first table examined always sits where a PE32 optional header ends:
// e_lfanew + 4 + 20 + 224. Signature files made for it keep matching.
inline constexpr uint64_t kSectionTableOffset = 248;
// When SizeOfOptionalHeader is not this, the table the file header declares
// (e_lfanew + 24 + SizeOfOptionalHeader, where a PE32+ image keeps its real
// sections) is examined second, under the same rules.
inline constexpr uint16_t kPe32OptionalHeaderSize = 224;
inline constexpr int kMaxSectionCount = 99;

// Virus name of the first section of the file listed in the signature
// database (spaces trimmed), or "" for a clean file, a file that is not a PE
// image, a file too large to examine and a file that cannot be opened. The
// entries at e_lfanew + 248 come first, in table order, then those of the
// declared table when it lies elsewhere.
std::string CheckPeFile(const std::string& path);
// The same check on a file the caller has opened (a folder walk opens files
// relative to the folder it holds, so what is checked is what it acts on).
std::string CheckPeFile(const BinaryFile& file);

// The same check on a file already known to carry the PE signature at e_lfanew.
std::string CheckSections(const BinaryFile& file);

// While one lives, the checks made on this thread end early, finding
// nothing, as soon as `abort` is set: a stopped scan does not wait for the
// rest of a large file.
class CheckAbortScope {
 public:
  explicit CheckAbortScope(const std::atomic<bool>& abort);
  ~CheckAbortScope();
  CheckAbortScope(const CheckAbortScope&) = delete;
  CheckAbortScope& operator=(const CheckAbortScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// Section key: SizeOfRawData in decimal, ":", the lower-case fingerprint of
// the raw bytes, as UTF-16LE without its first byte, fingerprinted again.
std::string SectionKey(uint32_t sizeOfRawData, std::string_view rawBytes);
// The same from the fingerprint of the raw bytes ("" gives "").
std::string SectionKeyFromDigest(uint32_t sizeOfRawData, std::string_view digestText);

// Which of the two tables an entry was read from.
enum class SectionTable {
  kFixed,     // at e_lfanew + 248, whatever the header says
  kDeclared,  // at e_lfanew + 24 + SizeOfOptionalHeader, when that is not 224
};

// One section that the check examines, for the signature tool.
struct ExaminedSection {
  SectionTable table = SectionTable::kFixed;
  int index = 0;     // position in its section table, from 0
  std::string name;  // the 8-byte name up to its first NUL
  uint32_t sizeOfRawData = 0;
  uint32_t pointerToRawData = 0;
  std::string key;
  // Every byte of the section is the same (all zeros, say): its key would
  // match any file with such a section.
  bool sameBytes = false;
};

// The sections CheckPeFile would look up, in the order it looks them up,
// without looking them up; nullopt when the file would not be examined at all.
std::optional<std::vector<ExaminedSection>> ExamineSections(const std::string& path);

struct ExaminedImage {
  uint16_t sizeOfOptionalHeader = 0;
  bool hasDeclaredTable = false;          // SizeOfOptionalHeader is not 224
  std::vector<ExaminedSection> sections;  // as ExamineSections gives them
};
// The same with what the file header says about the tables.
std::optional<ExaminedImage> ExamineImage(const std::string& path);

// Bytes of section data (file bytes and the zeros past the end) fingerprinted
// by this process so far: lets tests bound the work a hostile file causes.
uint64_t SectionBytesHashed();

}  // namespace zq
