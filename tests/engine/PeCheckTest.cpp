/*
 * Exercises the PE section check: each test builds an image with PeBuilder, records section keys
 * with names through SignatureWriter, reloads the database with LoadSignatures and expects
 * CheckPeFile to return the name of the first listed section, or an empty string. The fixture's
 * Check reloads before every call, so keys added with List or writer_.Add since the last load are
 * always seen. Further tests cover ExamineSections and ExamineImage, the yield hook and its
 * reentry, CheckAbortScope, and the SectionBytesHashed counter that shows how many section bytes
 * were fingerprinted.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/PeCheck.h"
#include "engine/SignatureDb.h"
#include "platform/Yield.h"
#include "support/PeBuilder.h"
#include "support/SignatureWriter.h"
#include "support/TempDir.h"

namespace zq {
namespace {

using test::PeBuilder;

constexpr uint32_t kMiB = 1024 * 1024;

std::string Filled(size_t size, char c) {
  return std::string(size, c);
}

// SectionKeyFromDigest given the MD5 text of "abc" yields the same key as SectionKey over the
// bytes, so a key depends only on the size and the digest; an empty digest gives an empty key.
TEST(SectionKeyTest, WorkedExample) {
  EXPECT_EQ(SectionKey(3, "abc"), "8258B5AFEEF78D1BDB7BBE6D435ED871");
  EXPECT_EQ(SectionKeyFromDigest(3, "900150983CD24FB0D6963F7D28E17F72"), "8258B5AFEEF78D1BDB7BBE6D435ED871");
  EXPECT_EQ(SectionKeyFromDigest(3, ""), "");
}

class PeCheckTest : public ::testing::Test {
 protected:
  // SetUp requires a database that loads; TearDown reloads it again and ignores the result.
  void SetUp() override { ASSERT_TRUE(LoadSignatures()); }
  void TearDown() override { LoadSignatures(); }

  // Lists the section that lies at `pointer` with `size` bytes in `image`.
  void List(const std::string& image, uint32_t pointer, uint32_t size, const std::string& name) {
    // The key is built from the size and the bytes RawSection takes at that file offset, so a test
    // lists a section by where the builder placed it (0x200 for the first, then steps of the
    // 512-byte aligned sizes).
    writer_.Add(SectionKey(size, PeBuilder::RawSection(image, pointer, size)), name);
  }
  void ClearSignatures() {
    // Removes the file of every bucket, so keys listed for one case cannot match in the next.
    for (int b = 0; b < kSignatureBucketCount; ++b) std::remove(writer_.PathOf(SignatureFileName(b)).c_str());
  }
  // Each call rewrites sample.exe in the same folder, replacing the previous image.
  std::string Check(const std::string& image) {
    EXPECT_TRUE(LoadSignatures());
    return CheckPeFile(folder_.Write("sample.exe", image));
  }

  // folder_ is declared before writer_, so it is built first and its path is ready for writer_'s
  // initializer.
  test::TempProgramFolder folder_;
  test::SignatureWriter writer_{folder_.path()};
};

TEST_F(PeCheckTest, FindsAListedSectionAndTrimsItsName) {
  const std::string image =
      PeBuilder().AddSection(".text", Filled(700, 'x')).AddSection(".data", "d").Build();
  // 700 bytes of .text round up to 1024, so .data starts at 0x200 + 0x400 = 0x600.
  List(image, 0x600, 512, "  Trojan.Demo  ");  // .data, after 1024 bytes of .text
  EXPECT_EQ(Check(image), "Trojan.Demo");
}

TEST_F(PeCheckTest, CleanFileGivesNothing) {
  const std::string image = PeBuilder().AddSection(".text", "code").Build();
  // The checked image holds "code!" rather than "code", so its 512 raw bytes and key differ from
  // the listed one.
  List(image, 0x200, 512, "Other");  // a different section layout
  EXPECT_EQ(Check(PeBuilder().AddSection(".text", "code!").Build()), "");
}

TEST_F(PeCheckTest, FirstListedSectionInTableOrderDecides) {
  const std::string image = PeBuilder().AddSection("a", "one").AddSection("b", "two").Build();
  // Listed in the database in the opposite order.
  List(image, 0x400, 512, "Second");
  // Database order does not matter: section "a" at 0x200 comes first in the table, so its name
  // wins.
  List(image, 0x200, 512, "First");
  EXPECT_EQ(Check(image), "First");
}

TEST_F(PeCheckTest, ANameOfBlanksStopsTheSearchWithNothing) {
  const std::string image = PeBuilder().AddSection("a", "one").AddSection("b", "two").Build();
  // A name that trims to nothing still ends the search on a match, so the later listed section is
  // never reported.
  List(image, 0x200, 512, "        ");
  List(image, 0x400, 512, "Later.Virus");
  EXPECT_EQ(Check(image), "");
}

TEST_F(PeCheckTest, SkipsSectionsWithSizesOutsideTheLimits) {
  struct Case {
    const char* what;
    uint32_t size;
    bool examined;
  } cases[] = {
      {"zero", 0, false},
      {"negative", 0x80000000u, false},
      {"all bits", 0xFFFFFFFFu, false},
      {"one byte", 1, true},
      {"exactly 10 MiB", 10 * kMiB, true},
      {"10 MiB and one byte", 10 * kMiB + 1, false},
  };
  for (const auto& c : cases) {
    PeBuilder::Section s;
    s.name = "big";
    s.data = "payload";
    s.sizeOfRawData = c.size;
    // The "big" entry declares c.size raw bytes while holding "payload"; the bytes past the file
    // read as zeros when the key is taken.
    const std::string image = PeBuilder().AddSection(s).AddSection("tail", "tail").Build();
    // The key this section would have, and a later section that is always examined.
    if (c.size > 0 && c.size <= 16 * kMiB) List(image, 0x200, c.size, "Big.Section");
    List(image, 0x400, 512, "Tail.Section");
    // When the big section is examined it precedes "tail" in the table and wins; for 10 MiB + 1
    // its key is listed but still skipped, so the limit alone decides.
    EXPECT_EQ(Check(image), c.examined ? "Big.Section" : "Tail.Section") << c.what;
    ClearSignatures();
  }
}

TEST_F(PeCheckTest, BytesBeyondTheEndOfTheFileCountAsZeros) {
  PeBuilder::Section far;
  far.name = "far";
  far.sizeOfRawData = 512;
  // 0x100000 lies wholly past this small file, so its 512 bytes are all zeros.
  far.pointerToRawData = 0x100000;
  PeBuilder::Section straddling;
  straddling.name = "cut";
  straddling.data = "head";
  straddling.sizeOfRawData = 4096;  // runs past the end of the file
  const std::string image = PeBuilder().AddSection(far).Build();
  writer_.Add(SectionKey(512, std::string(512, '\0')), "Zeros");
  EXPECT_EQ(Check(image), "Zeros");

  const std::string cut = PeBuilder().AddSection(straddling).Build();
  // Confirms the 4096 bytes from 0x200 really run past the end, so the expected key is "head"
  // followed by zeros.
  ASSERT_LT(cut.size(), 0x200u + 4096);
  std::string expected = "head";
  expected.resize(4096, '\0');
  writer_.Add(SectionKey(4096, expected), "Cut");
  EXPECT_EQ(Check(cut), "Cut");
}

TEST_F(PeCheckTest, FileSizeLimitIsFifteenMiB) {
  std::string image = PeBuilder().AddSection(".text", "x").Build();
  List(image, 0x200, 512, "Sized");
  image.resize(15 * kMiB, '\0');
  EXPECT_EQ(Check(image), "Sized");
  // One byte over 15 MiB and the whole file is refused, even though the listed section is
  // unchanged.
  image.push_back('\0');
  EXPECT_EQ(Check(image), "");
}

TEST_F(PeCheckTest, SectionCountMustBeOneToNinetyNine) {
  struct Case {
    int16_t count;
    bool examined;
  } cases[] = {{0, false}, {-1, false}, {1, true}, {99, true}, {100, false}, {-32768, false}};
  // The section count field does not change the .text bytes at 0x200, so one listed key serves
  // every case.
  const std::string listed = PeBuilder().AddSection(".text", "x").Build();
  List(listed, 0x200, 512, "Counted");
  for (const auto& c : cases) {
    // Entries past the real one read as zeros (skipped), or as whatever follows.
    const std::string image = PeBuilder().AddSection(".text", "x").NumberOfSections(c.count).Build();
    EXPECT_EQ(Check(image), c.examined ? "Counted" : "") << c.count;
  }
}

TEST_F(PeCheckTest, HeadersAreFoundThroughELfanew) {
  const std::string image = PeBuilder().Lfanew(0x400).AddSection(".text", "moved").Build();
  // The headers sit at e_lfanew 0x400; 248 bytes of signature, file header and optional header,
  // plus one 40-byte entry, end at 0x520, which aligns to the first section's offset.
  const uint32_t pointer = test::AlignFile(0x400 + 248 + 40);
  List(image, pointer, 512, "Moved");
  EXPECT_EQ(Check(image), "Moved");
}

TEST_F(PeCheckTest, RejectsWhatIsNotAPeImage) {
  const std::string good = PeBuilder().AddSection(".text", "x").Build();
  List(good, 0x200, 512, "Listed");
  ASSERT_EQ(Check(good), "Listed");

  std::string lowerMagic = good;
  lowerMagic[0] = 'm';
  lowerMagic[1] = 'z';
  std::string noSignature = good;
  // The default e_lfanew is 0x80, so 0x80 and 0x81 hold the "PE" signature.
  noSignature[0x81] = 'X';
  std::string lowerSignature = good;
  lowerSignature[0x80] = 'p';
  const std::string lfanewPastEnd = PeBuilder().AddSection(".text", "x").LfanewField(0x00100000).Build();
  const std::string lfanewTopBit = PeBuilder().AddSection(".text", "x").LfanewField(0x80000080).Build();
  const std::string lfanewAllBits = PeBuilder().AddSection(".text", "x").LfanewField(0xFFFFFFFF).Build();

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"lower-case mz", lowerMagic},
      {"no PE signature", noSignature},
      {"lower-case pe", lowerSignature},
      {"e_lfanew past the end", lfanewPastEnd},
      {"e_lfanew with the top bit", lfanewTopBit},
      {"e_lfanew all ones", lfanewAllBits},
      {"text beginning with MZ", "MZ is how this note begins, and nothing else follows."},
      {"just MZ", "MZ"},
      {"empty", ""},
      {"headers only, cut inside the section table", good.substr(0, 0x80 + 248 + 20)},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.bytes), "") << c.what;
}

TEST_F(PeCheckTest, GivesNothingForPathsThatAreNotRegularFiles) {
  ASSERT_EQ(::mkfifo(folder_.Path("pipe.exe").c_str(), 0644), 0);
  ::mkdir(folder_.Path("folder.exe").c_str(), 0755);
  // A fifo, a folder, a missing path and an empty path all give nothing.
  EXPECT_EQ(CheckPeFile(folder_.Path("pipe.exe")), "");
  EXPECT_EQ(CheckPeFile(folder_.Path("folder.exe")), "");
  EXPECT_EQ(CheckPeFile(folder_.Path("missing.exe")), "");
  EXPECT_EQ(CheckPeFile(""), "");
}

TEST_F(PeCheckTest, YieldsBeforeEveryTableEntryAndToleratesReentry) {
  const std::string image = PeBuilder()
                                .AddSection("a", "one")
                                .AddSection(PeBuilder::Section{"skip", "", 0, 0, 0})
                                .AddSection("c", "three")
                                .Build();
  List(image, 0x400, 512, "Third");
  const std::string other = PeBuilder().AddSection("o", "other").Build();
  List(other, 0x200, 512, "Other");
  ASSERT_TRUE(LoadSignatures());
  const std::string path = folder_.Write("sample.exe", image);
  const std::string otherPath = folder_.Write("other.exe", other);

  int yields = 0;
  std::string nested;
  // SetYieldHandler returns the handler it replaces; it is put back after the check so later tests
  // see the usual behaviour.
  auto previous = SetYieldHandler([&] {
    // The window's event loop may run another check in the middle of this one.
    if (++yields == 2) nested = CheckPeFile(otherPath);
  });
  const std::string result = CheckPeFile(path);
  SetYieldHandler(previous);
  EXPECT_EQ(result, "Third");
  EXPECT_EQ(nested, "Other");
  EXPECT_EQ(yields, 3 + 1);  // three entries here, one in the nested check
}

TEST_F(PeCheckTest, ExamineSectionsListsTheKeysInTableOrder) {
  PeBuilder::Section empty{"empty", "", 0, std::nullopt, 0x40000040};
  const std::string image =
      PeBuilder().AddSection("first", "1").AddSection(empty).AddSection("third", Filled(600, '3')).Build();
  const std::string path = folder_.Write("sample.exe", image);
  // Only sections that get a key are listed: the zero-sized entry is dropped, yet index keeps the
  // table position, so "third" reports 2 and its 600 bytes round to 1024.
  const auto sections = ExamineSections(path);
  ASSERT_TRUE(sections);
  ASSERT_EQ(sections->size(), 2u);
  EXPECT_EQ((*sections)[0].index, 0);
  EXPECT_EQ((*sections)[0].name, "first");
  EXPECT_EQ((*sections)[0].key, SectionKey(512, PeBuilder::RawSection(image, 0x200, 512)));
  EXPECT_EQ((*sections)[1].index, 2);
  EXPECT_EQ((*sections)[1].sizeOfRawData, 1024u);
  EXPECT_EQ((*sections)[1].key, SectionKey(1024, PeBuilder::RawSection(image, 0x400, 1024)));

  // Text starting with MZ and an image with no sections both give an empty optional.
  EXPECT_FALSE(ExamineSections(folder_.Write("text.exe", "MZ but no more")));
  EXPECT_FALSE(ExamineSections(folder_.Write("none.exe", PeBuilder().NumberOfSections(0).Build())));
}

uint32_t Read32(const std::string& image, size_t at) {
  uint32_t v = 0;
  // Little-endian read: takes bytes at+3 down to at, so 00 01 00 00 gives 256.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(image[at + i]);
  return v;
}

TEST_F(PeCheckTest, FindsARealSectionOfA64BitImage) {
  PeBuilder pe;
  pe.Pe32Plus().AddSection(".text", Filled(600, 'c')).AddSection(".data", "payload of the 64-bit sample");
  const std::string image = pe.Build();
  // A PE32+ optional header is 240 bytes, so the declared table starts at 0x80 + 24 + 240 = 0x80 +
  // 264.
  ASSERT_EQ(pe.SectionTableOffset(), 0x80u + 264);
  List(image, 0x600, 512, "Win64.Demo");  // .data, after 1024 bytes of .text
  EXPECT_EQ(Check(image), "Win64.Demo");

  const auto examined = ExamineImage(folder_.Path("sample.exe"));
  ASSERT_TRUE(examined);
  EXPECT_EQ(examined->sizeOfOptionalHeader, 240);
  EXPECT_TRUE(examined->hasDeclaredTable);
  std::vector<std::string> declared;
  for (const auto& s : examined->sections) {
    // Entries read at e_lfanew + 24 + SizeOfOptionalHeader are marked kDeclared.
    if (s.table == SectionTable::kDeclared) declared.push_back(s.name);
  }
  EXPECT_EQ(declared, (std::vector<std::string>{".text", ".data"}));
}

TEST_F(PeCheckTest, A32BitImageExaminesOnlyTheTableAt248) {
  const std::string image = PeBuilder().AddSection(".text", "code").AddSection(".data", "data").Build();
  const std::string path = folder_.Write("sample.exe", image);
  const auto examined = ExamineImage(path);
  ASSERT_TRUE(examined);
  // With a 224-byte optional header the declared table is the one at 248, so it is not read a
  // second time.
  EXPECT_FALSE(examined->hasDeclaredTable);
  ASSERT_EQ(examined->sections.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto& s = examined->sections[i];
    EXPECT_EQ(s.table, SectionTable::kFixed);
    EXPECT_EQ(s.key, SectionKey(512, PeBuilder::RawSection(image, 0x200 + 0x200 * i, 512)));
  }
  int yields = 0;
  auto previous = SetYieldHandler([&] { ++yields; });
  EXPECT_EQ(CheckPeFile(path), "");
  SetYieldHandler(previous);
  // One yield per table entry, here two.
  EXPECT_EQ(yields, 2);
}

// A 64-bit image's entries read at e_lfanew + 248 fall 16 bytes early: the
// name of a real entry is read as SizeOfRawData and PointerToRawData. When
// those bytes happen to give a listed key, that key is still found, and
// first.
TEST_F(PeCheckTest, TheTableAt248StillComesFirstIn64BitImages) {
  PeBuilder::Section odd;
  // These eight name bytes sit where a table read at offset 248 expects SizeOfRawData and
  // PointerToRawData.
  odd.name = std::string("\x00\x01\x00\x00\x00\x03\x00\x00", 8);  // read as 256 bytes at 0x300
  odd.data = Filled(512, 'o');
  PeBuilder pe;
  const std::string image = pe.Pe32Plus().AddSection(odd).AddSection(".data", "real data").Build();
  const size_t fixedEntry = 0x80 + kSectionTableOffset;
  ASSERT_EQ(Read32(image, fixedEntry + 16), 256u);
  ASSERT_EQ(Read32(image, fixedEntry + 20), 0x300u);
  List(image, 0x400, 512, "Real.Section");  // listed first, but its table comes second
  List(image, 0x300, 256, "Listed.Before");
  // The bogus entry from the table at 248 is examined before the real table, so its name wins over
  // the real .data.
  EXPECT_EQ(Check(image), "Listed.Before");
  ClearSignatures();
  List(image, 0x400, 512, "Real.Section");
  // With only the real section listed, it is still found through the declared table.
  EXPECT_EQ(Check(image), "Real.Section");
}

TEST_F(PeCheckTest, ADeclaredTablePastTheEndExaminesNothingMore) {
  const std::string plain = PeBuilder().AddSection(".text", "code").Build();
  List(plain, 0x200, 512, "Plain");
  struct Case {
    const char* what;
    uint16_t size;
  } cases[] = {
      {"largest", 0xFFFF},
      {"table starts at the end of the file", static_cast<uint16_t>(plain.size() - 0x80 - 24)},
      {"table cut by the end of the file", static_cast<uint16_t>(plain.size() - 0x80 - 24 - 20)},
  };
  for (const auto& c : cases) {
    const std::string image =
        PeBuilder().AddSection(".text", "code").SizeOfOptionalHeaderField(c.size).Build();
    // Changing the field must not move anything, so the same listed key still applies.
    ASSERT_EQ(image.size(), plain.size()) << c.what;
    EXPECT_EQ(Check(image), "Plain") << c.what;
    const auto examined = ExamineImage(folder_.Path("sample.exe"));
    ASSERT_TRUE(examined) << c.what;
    EXPECT_TRUE(examined->hasDeclaredTable) << c.what;
    ASSERT_EQ(examined->sections.size(), 1u) << c.what;
    // No declared entry is added when its table lies past the end; only the fixed entry remains.
    EXPECT_EQ(examined->sections[0].table, SectionTable::kFixed) << c.what;
  }
}

// 99 entries of 10 MiB past the end of a small file, in both tables: every
// one is 10 MiB of zeros, fingerprinted once for all.
TEST_F(PeCheckTest, SectionsPastTheEndCostOneFingerprintPerSize) {
  PeBuilder pe;
  for (uint32_t i = 0; i < 99; ++i) {
    PeBuilder::Section s;
    s.name = "far" + std::to_string(i);
    s.sizeOfRawData = 10 * kMiB;
    s.pointerToRawData = 0x100000 + 512 * i;
    pe.AddSection(s);
  }
  // The declared table repeats the entries from the second one on.
  std::string image = pe.SizeOfOptionalHeaderField(224 + 40).Build();
  // Padding to 8192 bytes keeps every pointer from 0x100000 on past the end.
  image.resize(8192, '\0');
  ASSERT_TRUE(LoadSignatures());
  const std::string path = folder_.Write("sample.exe", image);

  uint64_t before = SectionBytesHashed();
  EXPECT_EQ(CheckPeFile(path), "");
  // Every one of these sections is 10 MiB of zeros, and at most 10 MiB is hashed in all, so one
  // fingerprint serves them all.
  EXPECT_LE(SectionBytesHashed() - before, uint64_t{10} * kMiB);

  before = SectionBytesHashed();
  const auto examined = ExamineImage(path);
  EXPECT_LE(SectionBytesHashed() - before, uint64_t{10} * kMiB);
  ASSERT_TRUE(examined);
  // 99 entries from the table at 248 plus 98 from the declared table, which starts one entry
  // later.
  ASSERT_EQ(examined->sections.size(), 99u + 98u);
  const std::string zeros = SectionKey(10 * kMiB, std::string(10 * kMiB, '\0'));
  for (const auto& s : examined->sections) EXPECT_EQ(s.key, zeros) << s.name;

  // Sizes are told apart: the key of another size past the end is its own.
  PeBuilder::Section large{"large", "", 10 * kMiB, 0x100000, 0x40000040};
  PeBuilder::Section small{"small", "", 4096, 0x200000, 0x40000040};
  const std::string mixed = PeBuilder().AddSection(large).AddSection(small).Build();
  writer_.Add(SectionKey(4096, std::string(4096, '\0')), "Zeros.4096");
  // The 4096-byte section gets its own key instead of reusing the 10 MiB fingerprint of zeros.
  EXPECT_EQ(Check(mixed), "Zeros.4096");
}

// A stopped scan does not read the rest of a large file: the check ends at
// once and finds nothing, and only the thread that set the scope is affected.
TEST_F(PeCheckTest, AnAbortedCheckEndsEarlyAndFindsNothing) {
  const std::string content(8 * kMiB, 'v');
  writer_.Add(SectionKey(8 * kMiB, content), "Big.Virus");
  const std::string image = PeBuilder().AddSection(".big", content).Build();
  // Without the abort the same file is found, so the empty result below is due to the scope.
  ASSERT_EQ(Check(image), "Big.Virus");

  std::atomic<bool> abort{true};
  std::string found = "-";
  uint64_t hashed = 0;
  {
    // The scope reads an abort flag that is already set, so the check stops after less than 1 MiB
    // has been hashed.
    const CheckAbortScope scope(abort);
    const uint64_t before = SectionBytesHashed();
    found = CheckPeFile(folder_.Path("sample.exe"));
    hashed = SectionBytesHashed() - before;
  }
  EXPECT_EQ(found, "");
  EXPECT_LT(hashed, uint64_t{1} * kMiB);
  // Out of the scope, checks run whole again.
  EXPECT_EQ(CheckPeFile(folder_.Path("sample.exe")), "Big.Virus");
}

}  // namespace
}  // namespace zq
