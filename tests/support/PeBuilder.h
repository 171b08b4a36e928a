#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq::test {

// Builds PE32 (or PE32+) images in memory: sane headers (file alignment 512,
// section alignment 4096) so real PE tools accept them, with every field the
// detector reads open to override for hostile cases.
class PeBuilder {
 public:
  struct Section {
    std::string name;  // at most 8 bytes
    std::string data;  // raw bytes; padded with zeros to SizeOfRawData in the file
    // Overrides of the table entry; by default SizeOfRawData is the data size
    // rounded up to 512 and PointerToRawData the next free aligned offset.
    std::optional<uint32_t> sizeOfRawData;
    std::optional<uint32_t> pointerToRawData;
    uint32_t characteristics = 0x40000040;  // initialised data, readable
  };

  PeBuilder& AddSection(std::string name, std::string data);
  PeBuilder& AddSection(Section section);
  // Value written to NumberOfSections instead of the real count.
  PeBuilder& NumberOfSections(int16_t count);
  // Offset of the PE signature (default 0x80); headers move with it.
  PeBuilder& Lfanew(uint32_t offset);
  // Value written at offset 60 without moving the headers.
  PeBuilder& LfanewField(uint32_t value);
  // A 64-bit image: PE32+ optional header of 240 bytes, the section table
  // right after it.
  PeBuilder& Pe32Plus();
  // Value written to SizeOfOptionalHeader without moving the section table.
  PeBuilder& SizeOfOptionalHeaderField(uint16_t value);

  // Where the section table of the built image lies.
  uint32_t SectionTableOffset() const;

  // One image of an icon: a PNG or a bitmap with its info header.
  struct IconImage {
    uint8_t width = 0;  // 0 means 256
    uint8_t height = 0;
    uint16_t bitCount = 32;
    std::string bytes;
  };
  // Adds a ".rsrc" section with one icon group of these images (icon ids
  // from 1, group id 1, language 0x804) and points the resource directory
  // of the optional header at it.
  PeBuilder& AddIconResources(std::vector<IconImage> images);
  // The resource section's bytes for a section at `rva` (the offsets inside
  // are relative to it, the data entries' addresses are not).
  static std::string IconResourceData(uint32_t rva, const std::vector<IconImage>& images);

  // The image. The raw data of a section is placed where its table entry says
  // (explicit pointers beyond the end extend nothing: the file ends with the
  // last section placed by default).
  std::string Build() const;

  // Raw bytes of section `i` as the detector reads them: SizeOfRawData bytes
  // from PointerToRawData of the built image, zeros past its end.
  static std::string RawSection(const std::string& image, uint32_t pointerToRawData, uint32_t sizeOfRawData);

 private:
  std::vector<Section> sections_;
  std::optional<int16_t> numberOfSections_;
  uint32_t lfanew_ = 0x80;
  std::optional<uint32_t> lfanewField_;
  bool pe32Plus_ = false;
  std::optional<uint16_t> sizeOfOptionalHeaderField_;
  std::optional<size_t> resourceSection_;
  std::vector<IconImage> icons_;
};

// Aligns up to the PE file alignment.
inline uint32_t AlignFile(uint64_t size) {
  return static_cast<uint32_t>((size + 511) / 512 * 512);
}

}  // namespace zq::test
