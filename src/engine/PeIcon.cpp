#include "engine/PeIcon.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace zq {
namespace {

constexpr uint16_t kPe32 = 0x10B;
constexpr uint16_t kPe32Plus = 0x20B;
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kTypeIcon = 3;
constexpr uint32_t kTypeGroupIcon = 14;
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
// The loader's own limit; a larger count is a damaged header.
constexpr uint32_t kMaxSections = 96;
// Entries read of one resource directory; real files have a handful.
constexpr uint32_t kMaxDirectoryEntries = 4096;
constexpr uint32_t kMaxGroupEntries = 256;
constexpr size_t kMaxImageTries = 16;
constexpr size_t kGroupEntrySize = 14;
constexpr size_t kIconFileHeaderSize = 6 + 16;

uint16_t U16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct DirectoryEntry {
  uint32_t name;   // an id unless the high bit is set (a named entry)
  uint32_t value;  // a subdirectory offset with the high bit, else a data entry offset
};

struct GroupEntry {
  std::string header;  // width, height, colours, reserved, planes, bit count
  int width = 0;
  uint16_t bitCount = 0;
  uint16_t id = 0;
};

class PeResources {
 public:
  explicit PeResources(const BinaryFile& file) : file_(file) {}

  // Reads the headers and the section table; false when this is no PE
  // image with a resource directory.
  bool Open() {
    unsigned char dos[64];
    if (!Read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    const uint64_t lfanew = U32(dos + 60);
    unsigned char head[24];
    if (!Read(lfanew, head, sizeof head) || std::memcmp(head, "PE\0\0", 4) != 0) return false;
    const uint32_t sectionCount = U16(head + 6);
    const uint32_t optionalSize = U16(head + 20);
    const uint64_t optional = lfanew + sizeof head;
    unsigned char magic[2];
    if (!Read(optional, magic, 2)) return false;
    uint64_t countAt = 0;
    if (U16(magic) == kPe32) {
      countAt = 92;
    } else if (U16(magic) == kPe32Plus) {
      countAt = 108;
    } else {
      return false;
    }
    const uint64_t directoryAt = countAt + 4 + 8 * kResourceDirectory;
    if (directoryAt + 8 > optionalSize) return false;
    unsigned char count[4], directory[8];
    if (!Read(optional + countAt, count, 4) || U32(count) <= kResourceDirectory) return false;
    if (!Read(optional + directoryAt, directory, 8)) return false;
    root_ = U32(directory);
    if (root_ == 0 || sectionCount == 0 || sectionCount > kMaxSections) return false;
    sections_.resize(size_t{sectionCount} * 40);
    return Read(optional + optionalSize, sections_.data(), sections_.size());
  }

  // The first icon group's image chosen for `pixels`, as an icon file.
  std::string Icon(int pixels) {
    const auto groupType = Find(0, kTypeGroupIcon);
    if (!groupType || !(*groupType & kSubdirectoryBit)) return "";
    const auto groups = Entries(*groupType & ~kSubdirectoryBit);
    if (!groups || groups->empty() || !((*groups)[0].value & kSubdirectoryBit)) return "";
    const auto group = FirstLanguageData((*groups)[0].value & ~kSubdirectoryBit, 6 + kGroupEntrySize);
    if (!group) return "";
    const auto* g = reinterpret_cast<const unsigned char*>(group->data());
    if (U16(g) != 0 || U16(g + 2) != 1) return "";
    const uint32_t count = std::min<uint32_t>(U16(g + 4), kMaxGroupEntries);
    std::vector<GroupEntry> entries;
    for (uint32_t i = 0; i < count && 6 + (i + 1) * kGroupEntrySize <= group->size(); ++i) {
      const unsigned char* e = g + 6 + i * kGroupEntrySize;
      GroupEntry entry;
      entry.header.assign(reinterpret_cast<const char*>(e), 8);
      entry.width = e[0] == 0 ? 256 : e[0];
      entry.bitCount = U16(e + 6);
      entry.id = U16(e + 12);
      entries.push_back(std::move(entry));
    }
    // The wanted width with the most colours, then the smallest larger, then the largest.
    std::stable_sort(entries.begin(), entries.end(), [pixels](const GroupEntry& a, const GroupEntry& b) {
      const auto rank = [pixels](const GroupEntry& e) {
        if (e.width == pixels) return 0;
        return e.width > pixels ? 1 : 2;
      };
      if (rank(a) != rank(b)) return rank(a) < rank(b);
      if (a.width != b.width) return rank(a) == 1 ? a.width < b.width : a.width > b.width;
      return a.bitCount > b.bitCount;
    });
    const auto iconType = Find(0, kTypeIcon);
    if (!iconType || !(*iconType & kSubdirectoryBit)) return "";
    // A few tries cover every real file; a hostile group of missing images stays cheap.
    if (entries.size() > kMaxImageTries) entries.resize(kMaxImageTries);
    for (const GroupEntry& entry : entries) {
      std::string image = IconImage(*iconType & ~kSubdirectoryBit, entry.id);
      if (image.empty()) continue;
      std::string out;
      out.reserve(kIconFileHeaderSize + image.size());
      Put16(out, 0);
      Put16(out, 1);
      Put16(out, 1);
      out += entry.header;
      Put32(out, static_cast<uint32_t>(image.size()));
      Put32(out, kIconFileHeaderSize);
      out += image;
      return out;
    }
    return "";
  }

 private:
  bool Read(uint64_t offset, void* buffer, size_t size) const {
    if (offset > file_.Size() || size > file_.Size() - offset) return false;
    return file_.ReadAt(offset, buffer, size).value_or(0) == size;
  }

  // `size` bytes at an address of the loaded image, read from the raw data
  // of the section that holds them all.
  bool ReadRva(uint64_t rva, void* buffer, size_t size) const {
    for (size_t at = 0; at < sections_.size(); at += 40) {
      const unsigned char* s = sections_.data() + at;
      const uint64_t start = U32(s + 12), rawSize = U32(s + 16), raw = U32(s + 20);
      if (rva < start || rva - start >= rawSize || size > rawSize - (rva - start)) continue;
      return Read(raw + (rva - start), buffer, size);
    }
    return false;
  }

  std::optional<std::vector<DirectoryEntry>> Entries(uint32_t offset) const {
    unsigned char head[16];
    if (!ReadRva(uint64_t{root_} + offset, head, sizeof head)) return std::nullopt;
    const uint32_t count =
        std::min<uint32_t>(uint32_t{U16(head + 12)} + U16(head + 14), kMaxDirectoryEntries);
    std::vector<unsigned char> raw(size_t{count} * 8);
    if (!ReadRva(uint64_t{root_} + offset + 16, raw.data(), raw.size())) return std::nullopt;
    std::vector<DirectoryEntry> entries(count);
    for (uint32_t i = 0; i < count; ++i) entries[i] = {U32(raw.data() + 8 * i), U32(raw.data() + 8 * i + 4)};
    return entries;
  }

  // The value of the entry with this id in the directory at `offset`.
  std::optional<uint32_t> Find(uint32_t offset, uint32_t id) const {
    const auto entries = Entries(offset);
    if (!entries) return std::nullopt;
    for (const DirectoryEntry& e : *entries) {
      if (!(e.name & kSubdirectoryBit) && e.name == id) return e.value;
    }
    return std::nullopt;
  }

  // The data of the first language of a name, at least `minimum` and at
  // most kMaxIconImageBytes long.
  std::optional<std::string> FirstLanguageData(uint32_t offset, size_t minimum) const {
    const auto languages = Entries(offset);
    if (!languages || languages->empty() || ((*languages)[0].value & kSubdirectoryBit)) return std::nullopt;
    unsigned char entry[8];
    if (!ReadRva(uint64_t{root_} + (*languages)[0].value, entry, sizeof entry)) return std::nullopt;
    const uint32_t size = U32(entry + 4);
    if (size < minimum || size > kMaxIconImageBytes) return std::nullopt;
    std::string data(size, '\0');
    if (!ReadRva(U32(entry), data.data(), size)) return std::nullopt;
    return data;
  }

  // One image of the icon type directory at `icons`: a PNG or a bitmap with its info header.
  std::string IconImage(uint32_t icons, uint16_t id) const {
    const auto name = Find(icons, id);
    if (!name || !(*name & kSubdirectoryBit)) return "";
    auto data = FirstLanguageData(*name & ~kSubdirectoryBit, 40);
    if (!data) return "";
    const auto* d = reinterpret_cast<const unsigned char*>(data->data());
    const bool png = std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0;
    if (!png && U32(d) != 40) return "";
    return std::move(*data);
  }

  const BinaryFile& file_;
  uint32_t root_ = 0;
  std::vector<unsigned char> sections_;
};

}  // namespace

std::string ReadPeIcon(const BinaryFile& file, int pixels) {
  PeResources resources(file);
  if (!resources.Open()) return "";
  return resources.Icon(pixels);
}

std::string ReadPeIcon(const std::string& path, int pixels) {
  const auto file = BinaryFile::Open(path);
  return file ? ReadPeIcon(*file, pixels) : "";
}

}  // namespace zq
