/*
 * Builds PE images for tests through chained setters that only record sections and header
 * overrides; Build derives all layout. The headers come first, followed by section data at
 * 512-byte file offsets and 4096-byte RVAs. Build writes the header fields from that layout and
 * copies each section's bytes where its table entry points. IconResourceData runs twice: at RVA 0
 * when icons are added, which fixes their size, and again in Build with the section's real RVA.
 * RawSection reads a section back as its table entry describes it.
 */
#include "support/PeBuilder.h"

#include <algorithm>
#include <cstring>

namespace zq::test {
namespace {

// Little-endian, as every multi-byte PE field is.
void Put16(std::string& image, size_t at, uint16_t v) {
  image[at] = static_cast<char>(v & 0xFF);
  image[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& image, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Rounds up to a page: 1 gives 4096, 4096 stays, 4097 gives 8192.
uint32_t AlignSection(uint64_t size) {
  return static_cast<uint32_t>((size + 4095) / 4096 * 4096);
}

void Append16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void Append32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A resource directory header followed by its id entries.
void AppendDirectory(std::string& out, const std::vector<std::pair<uint32_t, uint32_t>>& idEntries) {
  // Twelve zero bytes cover characteristics, time stamp and version; the named-entry count is 0,
  // so only id entries follow, 8 bytes each.
  out.append(12, '\0');
  Append16(out, 0);
  Append16(out, static_cast<uint16_t>(idEntries.size()));
  for (const auto& [id, value] : idEntries) {
    Append32(out, id);
    Append32(out, value);
  }
}

}  // namespace

// Layout: the root directory (16 bytes plus 2 entries), the icon-type and group-type directories,
// n + 1 language directories, n + 1 data entries of 16 bytes, then the 4-aligned blobs. For n = 2:
// iconDir 32, groupDir 64, languages 88, dataEntries 160, first blob 208.
std::string PeBuilder::IconResourceData(uint32_t rva, const std::vector<IconImage>& images) {
  // The high bit marks an entry that points at a subdirectory rather than a data entry.
  constexpr uint32_t kSub = 0x80000000u;
  const uint32_t n = static_cast<uint32_t>(images.size());
  const uint32_t iconDir = 16 + 2 * 8;
  const uint32_t groupDir = iconDir + 16 + 8 * n;
  const uint32_t languages = groupDir + 16 + 8;  // n + 1 of 24 bytes, the group's last
  const uint32_t dataEntries = languages + 24 * (n + 1);
  uint32_t blob = dataEntries + 16 * (n + 1);
  std::vector<uint32_t> blobs;
  for (const auto& image : images) {
    blobs.push_back(blob);
    blob += (static_cast<uint32_t>(image.bytes.size()) + 3) / 4 * 4;
  }
  // Group directory: reserved 0, type 1, the count, then 14 bytes per image whose last field, id i
  // + 1, matches the ids in the icon-type directory.
  std::string group;
  Append16(group, 0);
  Append16(group, 1);
  Append16(group, static_cast<uint16_t>(n));
  for (uint32_t i = 0; i < n; ++i) {
    const auto& image = images[i];
    group += static_cast<char>(image.width);
    group += static_cast<char>(image.height);
    group += '\0';
    group += '\0';
    Append16(group, 1);
    Append16(group, image.bitCount);
    Append32(group, static_cast<uint32_t>(image.bytes.size()));
    Append16(group, static_cast<uint16_t>(i + 1));
  }
  // The group data takes the last blob slot, after all images.
  blobs.push_back(blob);

  std::string out;
  AppendDirectory(out, {{3, kSub | iconDir}, {14, kSub | groupDir}});
  std::vector<std::pair<uint32_t, uint32_t>> icons;
  for (uint32_t i = 0; i < n; ++i) icons.push_back({i + 1, kSub | (languages + 24 * i)});
  AppendDirectory(out, icons);
  AppendDirectory(out, {{1, kSub | (languages + 24 * n)}});
  // Language entries lack the high bit: they point at data entries, image i's at dataEntries + 16
  // * i and the group's at the end.
  for (uint32_t i = 0; i <= n; ++i) AppendDirectory(out, {{0x804, dataEntries + 16 * i}});
  for (uint32_t i = 0; i <= n; ++i) {
    // Only data-entry addresses add rva; every directory offset above is section-relative.
    Append32(out, rva + blobs[i]);
    Append32(out, static_cast<uint32_t>(i < n ? images[i].bytes.size() : group.size()));
    Append32(out, 0);
    Append32(out, 0);
  }
  for (uint32_t i = 0; i <= n; ++i) {
    out += i < n ? images[i].bytes : group;
    // Each blob is padded to 4 bytes, matching the offsets reserved in the blobs loop.
    out.resize((out.size() + 3) / 4 * 4, '\0');
  }
  return out;
}

PeBuilder& PeBuilder::AddIconResources(std::vector<IconImage> images) {
  icons_ = std::move(images);
  // Taken before AddSection pushes, so it is the index of the new .rsrc section. The placeholder
  // data at RVA 0 is as large as the final data, so the layout Build computes stays valid.
  resourceSection_ = sections_.size();
  return AddSection(".rsrc", IconResourceData(0, icons_));
}

PeBuilder& PeBuilder::AddSection(std::string name, std::string data) {
  Section s;
  s.name = std::move(name);
  s.data = std::move(data);
  return AddSection(std::move(s));
}

PeBuilder& PeBuilder::AddSection(Section section) {
  sections_.push_back(std::move(section));
  return *this;
}

// A negative count is written as its 16-bit pattern, e.g. -1 as 0xFFFF.
PeBuilder& PeBuilder::NumberOfSections(int16_t count) {
  numberOfSections_ = count;
  return *this;
}

PeBuilder& PeBuilder::Lfanew(uint32_t offset) {
  lfanew_ = offset;
  return *this;
}

PeBuilder& PeBuilder::LfanewField(uint32_t value) {
  lfanewField_ = value;
  return *this;
}

PeBuilder& PeBuilder::Pe32Plus() {
  pe32Plus_ = true;
  return *this;
}

PeBuilder& PeBuilder::SizeOfOptionalHeaderField(uint16_t value) {
  sizeOfOptionalHeaderField_ = value;
  return *this;
}

uint32_t PeBuilder::SectionTableOffset() const {
  // Signature 4, file header 20, optional header 224 or 240 bytes; the default lfanew 0x80 gives
  // 376.
  return lfanew_ + 4 + 20 + (pe32Plus_ ? 240 : 224);
}

std::string PeBuilder::Build() const {
  const size_t count = sections_.size();
  const size_t tableAt = SectionTableOffset();
  // With two sections at the default offset: 376 + 80 = 456, aligned to 512.
  const uint32_t headersSize = AlignFile(tableAt + 40 * count);

  // Place the raw data and size the image.
  struct Placed {
    uint32_t size, pointer, rva, virtualSize;
  };
  std::vector<Placed> placed;
  uint32_t nextRaw = headersSize;
  uint32_t nextRva = AlignSection(headersSize);
  uint32_t sizeOfCode = 0, sizeOfData = 0;
  for (const auto& s : sections_) {
    Placed p;
    p.size = s.sizeOfRawData.value_or(AlignFile(s.data.size()));
    // A section with empty data and no size override gets pointer 0 and takes no file room.
    const bool hasRaw = p.size != 0 || !s.data.empty();
    p.pointer = s.pointerToRawData.value_or(hasRaw ? nextRaw : 0);
    // An overridden size reserves only the room the data needs, so hostile
    // sizes do not blow up the image.
    if (!s.pointerToRawData && hasRaw) nextRaw += AlignFile(s.sizeOfRawData ? s.data.size() : p.size);
    // At least 1, so even an empty section occupies one page of RVA space.
    p.virtualSize = std::max<uint32_t>(static_cast<uint32_t>(s.data.size()), 1);
    p.rva = nextRva;
    nextRva += AlignSection(p.virtualSize);
    ((s.characteristics & 0x20) ? sizeOfCode : sizeOfData) += AlignFile(p.size);
    placed.push_back(p);
  }
  // The resource bytes hold addresses: made again now that the section has one.
  std::vector<Section> sections = sections_;
  // Build is const, so the rewritten resource bytes go into a copy of the sections.
  if (resourceSection_)
    sections[*resourceSection_].data = IconResourceData(placed[*resourceSection_].rva, icons_);

  // nextRaw ends after the last default-placed section; without sections the headers alone set the
  // size.
  std::string image(std::max<size_t>(nextRaw, headersSize), '\0');
  image[0] = 'M';
  image[1] = 'Z';
  // Offset 60 holds e_lfanew; an override changes only this field while the headers stay at
  // lfanew_.
  Put32(image, 60, lfanewField_.value_or(lfanew_));

  std::memcpy(&image[lfanew_], "PE\0\0", 4);
  const size_t fh = lfanew_ + 4;
  Put16(image, fh + 0, pe32Plus_ ? 0x8664 : 0x014C);  // x64 or i386
  Put16(image, fh + 2,
        numberOfSections_ ? static_cast<uint16_t>(*numberOfSections_) : static_cast<uint16_t>(count));
  Put16(image, fh + 16, sizeOfOptionalHeaderField_.value_or(pe32Plus_ ? 240 : 224));
  // Executable image; 32-bit machine, or large-address aware.
  Put16(image, fh + 18, pe32Plus_ ? 0x0022 : 0x0102);

  const size_t oh = fh + 20;
  Put16(image, oh + 0, pe32Plus_ ? 0x020B : 0x010B);  // PE32+ or PE32
  image[oh + 2] = 14;                                 // linker version
  Put32(image, oh + 4, sizeOfCode);
  Put32(image, oh + 8, sizeOfData);
  Put32(image, oh + 16, 0);  // no entry point: these images carry no code
  // BaseOfCode: the first section's RVA, or 0x1000 when there are no sections.
  Put32(image, oh + 20, placed.empty() ? 0x1000 : placed.front().rva);
  // PE32+ has no BaseOfData; its ImageBase takes those 4 bytes and 4 more.
  if (pe32Plus_) {
    Put32(image, oh + 24, 0x40000000);  // ImageBase 0x140000000
    Put32(image, oh + 28, 0x1);
  } else {
    Put32(image, oh + 24, placed.empty() ? 0x1000 : placed.front().rva);
    Put32(image, oh + 28, 0x00400000);  // ImageBase
  }
  Put32(image, oh + 32, 0x1000);   // SectionAlignment
  Put32(image, oh + 36, 0x200);    // FileAlignment
  Put16(image, oh + 40, 6);        // OS version
  Put16(image, oh + 48, 6);        // subsystem version
  Put32(image, oh + 56, nextRva);  // SizeOfImage
  Put32(image, oh + 60, headersSize);
  Put16(image, oh + 68, 3);  // console subsystem
  if (pe32Plus_) {
    // Stack and heap sizes are 8 bytes each, moving NumberOfRvaAndSizes by 16.
    Put32(image, oh + 72, 0x100000);
    Put32(image, oh + 80, 0x1000);
    Put32(image, oh + 88, 0x100000);
    Put32(image, oh + 96, 0x1000);
    Put32(image, oh + 108, 16);
  } else {
    Put32(image, oh + 72, 0x100000);
    Put32(image, oh + 76, 0x1000);
    Put32(image, oh + 80, 0x100000);
    Put32(image, oh + 84, 0x1000);
    Put32(image, oh + 92, 16);  // NumberOfRvaAndSizes
  }
  if (resourceSection_) {
    // The resource entry is the third of the data directories.
    const size_t directories = oh + (pe32Plus_ ? 112 : 96);
    // Each directory is 8 bytes (address, size), so the third starts 16 bytes in.
    Put32(image, directories + 16, placed[*resourceSection_].rva);
    Put32(image, directories + 20, static_cast<uint32_t>(sections[*resourceSection_].data.size()));
  }

  // Entries are written for the real section count even when NumberOfSections is overridden.
  for (size_t i = 0; i < count; ++i) {
    const auto& s = sections[i];
    const auto& p = placed[i];
    const size_t e = tableAt + 40 * i;
    // Longer names are cut to 8 bytes; shorter ones keep the image's zero padding.
    std::memcpy(&image[e], s.name.data(), std::min<size_t>(s.name.size(), 8));
    Put32(image, e + 8, p.virtualSize);
    Put32(image, e + 12, p.rva);
    Put32(image, e + 16, p.size);
    Put32(image, e + 20, p.pointer);
    Put32(image, e + 36, s.characteristics);
    // Raw data lands inside the image only as far as the image reaches.
    if (p.pointer < image.size()) {
      // E.g. a 1024-byte image, pointer 900 and 512 data bytes copy only 124.
      const size_t n = std::min<size_t>(s.data.size(), image.size() - p.pointer);
      std::memcpy(&image[p.pointer], s.data.data(), n);
    }
  }
  return image;
}

std::string PeBuilder::RawSection(const std::string& image, uint32_t pointerToRawData,
                                  uint32_t sizeOfRawData) {
  // Bytes beyond the image stay zero; a pointer past its end gives all zeros.
  std::string raw(sizeOfRawData, '\0');
  if (pointerToRawData < image.size()) {
    const size_t n = std::min<size_t>(sizeOfRawData, image.size() - pointerToRawData);
    std::memcpy(raw.data(), image.data() + pointerToRawData, n);
  }
  return raw;
}

}  // namespace zq::test
