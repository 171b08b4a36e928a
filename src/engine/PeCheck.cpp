#include "engine/PeCheck.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "engine/Fingerprint.h"
#include "engine/SignatureDb.h"
#include "platform/Md5.h"
#include "platform/Yield.h"

namespace zq {
namespace {

constexpr size_t kDosHeaderSize = 64;
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kSectionEntrySize = 40;
constexpr size_t kSectionBlockSize = 1 << 20;
static_assert(kSectionTableOffset == 4 + kFileHeaderSize + kPe32OptionalHeaderSize);

uint16_t U16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A read that hits the end of the file (or fails) leaves the rest zero.
void ReadZeroFilled(const BinaryFile& file, uint64_t offset, unsigned char* buffer, size_t size) {
  const size_t got = file.ReadAt(offset, buffer, size).value_or(0);
  std::memset(buffer + got, 0, size - got);
}

uint32_t ReadLfanew(const BinaryFile& file) {
  unsigned char dos[kDosHeaderSize];
  ReadZeroFilled(file, 0, dos, sizeof dos);
  return U32(dos + 60);
}

bool IsExaminedPeImage(const BinaryFile& file) {
  if (file.Size() > kMaxPeFileSize) return false;
  unsigned char dos[kDosHeaderSize];
  ReadZeroFilled(file, 0, dos, sizeof dos);
  if (dos[0] != 'M' || dos[1] != 'Z') return false;
  unsigned char signature[4];
  ReadZeroFilled(file, U32(dos + 60), signature, sizeof signature);
  return std::memcmp(signature, "PE\0\0", 4) == 0;
}

std::optional<BinaryFile> OpenPeFile(const std::string& path) {
  auto file = BinaryFile::Open(path);
  if (!file || !IsExaminedPeImage(*file)) return std::nullopt;
  return file;
}

std::atomic<uint64_t> gSectionBytesHashed{0};

// Tells whether every byte fed was the same one.
class SameByte {
 public:
  void Feed(const char* data, size_t size) {
    if (size == 0 || !same_) return;
    if (!any_) {
      value_ = data[0];
      any_ = true;
    }
    same_ = data[0] == value_ && std::memcmp(data, data + 1, size - 1) == 0;
  }
  bool Same() const { return same_; }

 private:
  bool any_ = false;
  bool same_ = true;
  char value_ = 0;
};

// Feeds `size` bytes at `offset` to `md5` (and to `same` when given), those
// past the end of the file counting as zeros. Streamed: the digest is the one
// of the whole zero-filled section, without ever holding (or zeroing) up to
// 10 MiB per section. A null `file` feeds zeros only.
thread_local const std::atomic<bool>* t_checkAbort = nullptr;

bool CheckAborted() {
  return t_checkAbort && t_checkAbort->load(std::memory_order_relaxed);
}

void FeedSection(Md5& md5, const BinaryFile* file, uint64_t offset, uint32_t size, std::vector<char>& block,
                 SameByte* same) {
  static const std::vector<char> kZeros(kSectionBlockSize, '\0');
  // Sized by the largest section so far: most sections are small.
  if (block.size() < std::min<size_t>(size, kSectionBlockSize))
    block.resize(std::min<size_t>(size, kSectionBlockSize));
  uint32_t done = 0;
  bool atEnd = file == nullptr;
  while (done < size && md5.Ok() && !CheckAborted()) {
    const size_t want = std::min<size_t>(size - done, block.size());
    size_t got = 0;
    if (!atEnd) {
      got = file->ReadAt(offset + done, block.data(), want).value_or(0);
      atEnd = got < want;
      md5.Update(block.data(), got);
      if (same) same->Feed(block.data(), got);
    }
    if (got < want) {
      md5.Update(kZeros.data(), want - got);
      if (same) same->Feed(kZeros.data(), 1);
    }
    gSectionBytesHashed.fetch_add(want, std::memory_order_relaxed);
    done += static_cast<uint32_t>(want);
  }
}

std::string DigestText(Md5& md5) {
  const auto digest = md5.Finish();
  return digest ? FingerprintText(digest->data(), digest->size()) : "";
}

// Fingerprint of `size` zero bytes. Kept for the last few sizes across
// checks: hostile headers declare many large sections past the end of small
// files, and the same sizes recur from file to file.
std::string ZeroSectionDigest(uint32_t size, std::vector<char>& block) {
  constexpr size_t kCachedSizes = 16;
  static std::mutex mutex;
  static std::vector<std::pair<uint32_t, std::string>> cache;  // most recent last
  std::lock_guard lock(mutex);
  const auto hit =
      std::find_if(cache.begin(), cache.end(), [size](const auto& e) { return e.first == size; });
  if (hit != cache.end()) {
    std::rotate(hit, hit + 1, cache.end());
    return cache.back().second;
  }
  Md5 md5;
  FeedSection(md5, nullptr, 0, size, block, nullptr);
  std::string digest = DigestText(md5);
  if (digest.empty()) return digest;
  if (cache.size() == kCachedSizes) cache.erase(cache.begin());
  cache.emplace_back(size, digest);
  return digest;
}

struct SectionDigest {
  std::string text;   // fingerprint of the raw bytes, "" when it failed
  bool same = false;  // every byte the same (when asked for)
};

// Section fingerprints for one check. Each (pointer, size) is read once even
// when both tables list it; a section lying wholly past the end of the file is
// nothing but zeros, so its fingerprint depends on its size alone.
class SectionHasher {
 public:
  SectionHasher(const BinaryFile& file, bool findSame) : file_(file), findSame_(findSame) {}

  SectionDigest Digest(uint32_t pointer, uint32_t size) {
    if (pointer >= file_.Size()) return {ZeroSectionDigest(size, block_), true};
    const auto [at, added] = seen_.try_emplace({pointer, size});
    if (added) {
      Md5 md5;
      SameByte same;
      FeedSection(md5, &file_, pointer, size, block_, findSame_ ? &same : nullptr);
      at->second = {DigestText(md5), findSame_ && same.Same()};
    }
    return at->second;
  }

 private:
  const BinaryFile& file_;
  const bool findSame_;
  std::vector<char> block_;
  std::map<std::pair<uint32_t, uint32_t>, SectionDigest> seen_;
};

using SectionVisitor = std::function<bool(ExaminedSection&)>;

// Calls `visit` for each examined entry of the `count` entries at `offset`,
// in table order, yielding before each entry. False when `visit` asked to stop.
bool WalkTable(const BinaryFile& file, uint64_t offset, int count, SectionTable which, SectionHasher& hasher,
               const SectionVisitor& visit) {
  std::vector<unsigned char> table(static_cast<size_t>(count) * kSectionEntrySize);
  ReadZeroFilled(file, offset, table.data(), table.size());
  for (int i = 0; i < count; ++i) {
    Yield();
    const unsigned char* entry = table.data() + static_cast<size_t>(i) * kSectionEntrySize;
    const int32_t size = static_cast<int32_t>(U32(entry + 16));
    if (size <= 0 || size > kMaxSectionSize) continue;
    ExaminedSection section;
    section.table = which;
    section.index = i;
    section.name.assign(reinterpret_cast<const char*>(entry),
                        strnlen(reinterpret_cast<const char*>(entry), 8));
    section.sizeOfRawData = static_cast<uint32_t>(size);
    section.pointerToRawData = U32(entry + 20);
    const SectionDigest digest = hasher.Digest(section.pointerToRawData, section.sizeOfRawData);
    section.key = SectionKeyFromDigest(section.sizeOfRawData, digest.text);
    section.sameBytes = digest.same;
    if (!visit(section)) return false;
  }
  return true;
}

// Calls `visit` for each examined section: the table at e_lfanew + 248
// first, then the declared one when the optional header is not 224 bytes
// long; stops when `visit` returns false. False when the section count rules
// the file out. `findSame` tells each section whether all its bytes are the
// same; `optionalHeaderSize` receives SizeOfOptionalHeader.
bool WalkSections(const BinaryFile& file, const SectionVisitor& visit, bool findSame = false,
                  uint16_t* optionalHeaderSize = nullptr) {
  const uint64_t lfanew = ReadLfanew(file);
  unsigned char header[kFileHeaderSize];
  ReadZeroFilled(file, lfanew + 4, header, sizeof header);
  const int count = static_cast<int16_t>(U16(header + 2));
  const uint16_t declaredSize = U16(header + 16);
  if (optionalHeaderSize) *optionalHeaderSize = declaredSize;
  if (count < 1 || count > kMaxSectionCount) return false;

  SectionHasher hasher(file, findSame);
  if (!WalkTable(file, lfanew + kSectionTableOffset, count, SectionTable::kFixed, hasher, visit)) return true;
  if (declaredSize != kPe32OptionalHeaderSize) {
    WalkTable(file, lfanew + 4 + kFileHeaderSize + declaredSize, count, SectionTable::kDeclared, hasher,
              visit);
  }
  return true;
}

std::string TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string SectionKeyFromDigest(uint32_t sizeOfRawData, std::string_view digestText) {
  if (digestText.empty()) return "";
  std::string text = std::to_string(sizeOfRawData) + ":";
  for (char c : digestText) text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  // UTF-16LE of an ASCII text without its first byte: 0, c2, 0, c3, ..., 0.
  std::string bytes;
  bytes.reserve(text.size() * 2 - 1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (i > 0) bytes += text[i];
    bytes += '\0';
  }
  return HashBytes(bytes);
}

std::string SectionKey(uint32_t sizeOfRawData, std::string_view rawBytes) {
  return SectionKeyFromDigest(sizeOfRawData, HashBytes(rawBytes));
}

CheckAbortScope::CheckAbortScope(const std::atomic<bool>& abort) : previous_(t_checkAbort) {
  t_checkAbort = &abort;
}

CheckAbortScope::~CheckAbortScope() {
  t_checkAbort = previous_;
}

std::string CheckSections(const BinaryFile& file) {
  std::string result;
  WalkSections(file, [&result](ExaminedSection& section) {
    // A section cut short by the abort has no fingerprint worth looking up.
    if (CheckAborted()) {
      result.clear();
      return false;
    }
    const std::string name = MatchSignature(section.key);
    if (name.empty()) return true;
    result = TrimSpaces(name);
    return false;
  });
  return result;
}

std::string CheckPeFile(const std::string& path) {
  const auto file = OpenPeFile(path);
  if (!file) return "";
  return CheckSections(*file);
}

std::string CheckPeFile(const BinaryFile& file) {
  return IsExaminedPeImage(file) ? CheckSections(file) : "";
}

std::optional<ExaminedImage> ExamineImage(const std::string& path) {
  const auto file = OpenPeFile(path);
  if (!file) return std::nullopt;
  ExaminedImage image;
  const bool examined = WalkSections(
      *file,
      [&image](ExaminedSection& section) {
        image.sections.push_back(std::move(section));
        return true;
      },
      /*findSame=*/true, &image.sizeOfOptionalHeader);
  if (!examined) return std::nullopt;
  image.hasDeclaredTable = image.sizeOfOptionalHeader != kPe32OptionalHeaderSize;
  return image;
}

std::optional<std::vector<ExaminedSection>> ExamineSections(const std::string& path) {
  auto image = ExamineImage(path);
  if (!image) return std::nullopt;
  return std::move(image->sections);
}

uint64_t SectionBytesHashed() {
  return gSectionBytesHashed.load(std::memory_order_relaxed);
}

}  // namespace zq
