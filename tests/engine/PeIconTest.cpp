/*
 * Tests ReadPeIcon, which takes a PE file's path and a wanted pixel size and returns one icon
 * image wrapped as a single-image .ico byte string, or an empty string when it cannot. Each test
 * builds an executable with PeBuilder and writes it to a temporary folder through the fixture's
 * Read. Some tests then patch bytes at fixed offsets to make a PE32+ header, damaged resources or
 * a renamed icon. The checks cover which image is chosen, the 22-byte .ico header around it, and
 * the empty result for bad input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PeIcon.h"
#include "support/PeBuilder.h"
#include "support/TempDir.h"

namespace zq {
namespace {

using test::PeBuilder;
using Icon = PeBuilder::IconImage;

// Image bytes the reader accepts, told apart by their filler.
std::string Png(char filler) {
  // The 8-byte PNG signature plus 56 filler bytes makes a 64-byte image.
  return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(56, filler);
}
std::string Bitmap(char filler) {
  // Starts with little-endian 40, the size of a bitmap info header, and is 64 bytes in all like
  // Png.
  return std::string("\x28\0\0\0", 4) + std::string(60, filler);
}

uint32_t U32At(const std::string& s, size_t at) {
  // Reads a little-endian 32-bit value; the top byte is widened to uint32_t before the shift by 24
  // so it cannot overflow a signed int.
  return static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8) |
         (static_cast<uint8_t>(s[at + 2]) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}

class PeIconTest : public ::testing::Test {
 protected:
  std::string Read(const std::string& image, int pixels) {
    return ReadPeIcon(folder_.Write("app.exe", image), pixels);
  }
  test::TempDir folder_;
};

struct ChoiceCase {
  const char* name;
  std::vector<Icon> icons;
  int pixels;
  std::string expected;  // the image bytes chosen
};

TEST_F(PeIconTest, ChoosesTheImageForTheWantedSize) {
  const std::vector<ChoiceCase> cases = {
      {"exact small", {{16, 16, 32, Png('a')}, {32, 32, 32, Bitmap('b')}}, 16, Png('a')},
      {"exact large", {{16, 16, 32, Png('a')}, {32, 32, 32, Bitmap('b')}}, 32, Bitmap('b')},
      {"most colours",
       {{32, 32, 8, Bitmap('c')}, {32, 32, 32, Bitmap('d')}, {32, 32, 4, Bitmap('e')}},
       32,
       Bitmap('d')},
      {"smallest larger",
       {{64, 64, 32, Png('f')}, {48, 48, 32, Png('g')}, {16, 16, 32, Png('h')}},
       32,
       Png('g')},
      {"largest smaller", {{16, 16, 32, Png('i')}, {24, 24, 32, Png('j')}}, 32, Png('j')},
      {"width 0 is 256", {{0, 0, 32, Png('k')}, {16, 16, 32, Png('l')}}, 32, Png('k')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ico =
        Read(PeBuilder().AddSection(".text", "code").AddIconResources(c.icons).Build(), c.pixels);
    // 22 bytes is a 6-byte .ico header plus one 16-byte directory entry, whose image size sits at
    // entry offset 8 and data offset at 12.
    ASSERT_EQ(ico.size(), 22 + c.expected.size());
    // Reserved 0, type 1 (icon), one image.
    EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\1\0", 6));
    EXPECT_EQ(U32At(ico, 6 + 8), c.expected.size());
    EXPECT_EQ(U32At(ico, 6 + 12), 22u);
    EXPECT_EQ(ico.substr(22), c.expected);
  }
}

TEST_F(PeIconTest, ReadsA64BitImageToo) {
  std::string image = PeBuilder().AddIconResources({{16, 16, 32, Png('a')}}).Build();
  // PE32+: another magic, the directory count and the directories 16 bytes further on.
  const size_t optional = 0x80 + 24;
  // Magic 0x20b marks PE32+, whose directory count sits at 108 instead of 92 and whose directories
  // start at 112 instead of 96, so the resource directory (index 2) moves from 112 to 128.
  image[optional] = '\x0b';
  image[optional + 1] = '\x02';
  const std::string resource = image.substr(optional + 112, 8);
  image.replace(optional + 108, 4, std::string("\x10\0\0\0", 4));
  image.replace(optional + 112, 8, std::string(8, '\0'));
  image.replace(optional + 128, 8, resource);
  EXPECT_EQ(Read(image, 16).substr(22), Png('a'));
  // The same bytes read as PE32 have no resource directory.
  image[optional] = '\x0b';
  image[optional + 1] = '\x01';
  EXPECT_EQ(Read(image, 16), "");
}

TEST_F(PeIconTest, GivesNothingWhenThereIsNoUsableIcon) {
  const std::string withIcon = PeBuilder().AddIconResources({{16, 16, 32, Png('a')}}).Build();
  ASSERT_FALSE(Read(withIcon, 16).empty());
  const size_t rsrc = 0x200;  // the only section's raw data
  struct Case {
    const char* name;
    std::string image;
  };
  std::vector<Case> cases = {
      {"no resources", PeBuilder().AddSection(".text", "code").Build()},
      {"not a PE file", "MZ" + std::string(200, 'x')},
      {"cut in the resources", withIcon.substr(0, rsrc + 40)},
      {"neither PNG nor bitmap", PeBuilder().AddIconResources({{16, 16, 32, std::string(64, 'z')}}).Build()},
  };
  // The group's data entry points far outside the section.
  std::string outside = withIcon;
  const size_t groupDataEntry = rsrc + 32 + 24 + 24 + 2 * 24 + 16;
  // Byte 3 is the top byte of the entry's little-endian data address, so 0x7f pushes it far past
  // the file.
  outside[groupDataEntry + 3] = '\x7f';
  cases.push_back({"data outside the file", outside});
  // The type entry claims a huge directory that the file does not hold.
  std::string huge = withIcon;
  // Bytes 14 and 15 of the root directory header hold its count of ID entries, set here to 65535.
  huge[rsrc + 14] = '\xff';
  huge[rsrc + 15] = '\xff';
  cases.push_back({"directory past the end", huge});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.image, 16), "");
    EXPECT_EQ(Read(c.image, 32), "");
  }
  EXPECT_EQ(ReadPeIcon(folder_.Path("missing.exe"), 16), "");
  // A folder rather than a file must also give nothing.
  EXPECT_EQ(ReadPeIcon(folder_.path(), 16), "");
}

TEST_F(PeIconTest, PassesOverAnImageTheGroupNamesButTheFileLacks) {
  std::string image = PeBuilder().AddIconResources({{16, 16, 32, Png('a')}, {32, 32, 32, Png('b')}}).Build();
  // Rename icon 1 to 9, so the group's 16-pixel entry finds nothing.
  const size_t iconDirEntries = 0x200 + 32 + 16;
  ASSERT_EQ(image[iconDirEntries], '\1');
  // The first byte of the icon directory's first entry is the low byte of its ID, so the 16-pixel
  // image can no longer be found and the 32-pixel one is used instead.
  image[iconDirEntries] = '\x09';
  EXPECT_EQ(Read(image, 16).substr(22), Png('b'));
}

}  // namespace
}  // namespace zq
