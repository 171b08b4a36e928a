/*
 * Tests MoveToQuarantine and RandomLetters against a temporary program folder. Each case writes a
 * file under files, calls MoveToQuarantine, then checks three things: what is in the quarantine
 * folder, the moved copy's name and mode, and the records read back from Quarantine.ini through
 * RecordWalk. The failure cases check that the original stays where it was, and that no unrecorded
 * copy and no index file appear.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/FileContent.h"
#include "platform/ProgramFolder.h"
#include "scan/Quarantine.h"
#include "storage/Profile.h"
#include "storage/RecordFile.h"
#include "support/TempDir.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

class QuarantineTest : public ::testing::Test {
 protected:
  // The quarantine folder is created here because MoveToQuarantine never creates it, as
  // WithoutTheQuarantineFolderNothingChanges shows; a case that wants it absent removes it.
  QuarantineTest() { fs::create_directory(home.Path("quarantine")); }

  // Full paths in directory iteration order, which is unspecified, so a case with more than one
  // copy compares only the count.
  std::vector<std::string> QuarantinedFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home.Path("quarantine"))) names.push_back(e.path().string());
    return names;
  }
  // Loaded from disk on each call, so it shows whatever MoveToQuarantine last wrote.
  RecordWalk Index() const { return RecordWalk::Load(home.Path("Quarantine.ini")); }

  // home holds the quarantine folder and Quarantine.ini. files holds the files to be moved, kept
  // apart so that QuarantinedFiles sees only moved copies.
  test::TempProgramFolder home;
  test::TempDir files;
};

// Exactly 12 characters: eight capitals from 'A' to 'Y', then ".tmp". For example "ABCDEFGH.tmp"
// passes, while "ABCDEFGZ.tmp" fails on the Z.
bool IsQuarantineName(const std::string& name) {
  if (name.size() != 12 || name.substr(8) != ".tmp") return false;
  for (int i = 0; i < 8; ++i) {
    if (name[i] < 'A' || name[i] > 'Y') return false;
  }
  return true;
}

TEST(RandomLettersTest, CapitalsFromAToYOnly) {
  std::set<char> seen;
  // 2000 rounds of 8 letters give 16000 draws over 25 letters, about 640 for each letter. A letter
  // missing from seen is therefore practically impossible unless it is never drawn.
  for (int round = 0; round < 2000; ++round) {
    const std::string letters = RandomLetters(8);
    ASSERT_EQ(letters.size(), 8u);
    for (char c : letters) {
      ASSERT_GE(c, 'A');
      ASSERT_LE(c, 'Y');
      seen.insert(c);
    }
  }
  EXPECT_EQ(seen.size(), 25u);  // every letter but Z turns up
  EXPECT_EQ(RandomLetters(6).size(), 6u);
  // A length of zero gives an empty string.
  EXPECT_EQ(RandomLetters(0), "");
}

TEST_F(QuarantineTest, MovesTheFileAndAppendsARecord) {
  // The explicit length 14 keeps the embedded NUL, which the plain char pointer constructor would
  // stop at. The comparison below therefore checks that binary bytes survive the move.
  const std::string original = files.Write("A/b.exe", std::string("MZ\0virus bytes", 14));
  ASSERT_TRUE(MoveToQuarantine(original));

  EXPECT_FALSE(fs::exists(original));
  const auto quarantined = QuarantinedFiles();
  ASSERT_EQ(quarantined.size(), 1u);
  EXPECT_TRUE(IsQuarantineName(fs::path(quarantined[0]).filename().string())) << quarantined[0];
  EXPECT_EQ(*ReadWholeFile(quarantined[0]), std::string("MZ\0virus bytes", 14));

  // The copy keeps its bytes but can never be run from the quarantine.
  struct stat st {};
  ASSERT_EQ(::stat(quarantined[0].c_str(), &st), 0);
  // Masking with 07777 drops the file type bits and keeps the permission, setuid, setgid and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // Quarantine.ini was absent: the first record is 00001 and MaxID is 1.
  EXPECT_EQ(ReadIniValue(home.Path("Quarantine.ini"), "Count", "MaxID"), "1");
  const RecordWalk index = Index();
  // SourceFile holds the path as it was passed; here it is already absolute.
  EXPECT_EQ(index.Field(1, "SourceFile"), original);
  EXPECT_EQ(index.Field(1, "QuarantineFile"), quarantined[0]);
  // QuarantineFile is the copy's full path inside the program folder's quarantine folder.
  EXPECT_EQ(quarantined[0], home.path() + "/quarantine/" + fs::path(quarantined[0]).filename().string());
}

TEST_F(QuarantineTest, TwoFilesGetTwoNamesAndConsecutiveRecords) {
  ASSERT_TRUE(MoveToQuarantine(files.Write("one.exe", "first")));
  ASSERT_TRUE(MoveToQuarantine(files.Write("two.exe", "second")));
  const RecordWalk index = Index();
  EXPECT_EQ(index.Count(), 2);
  EXPECT_EQ(index.Field(1, "SourceFile"), files.Path("one.exe"));
  EXPECT_EQ(index.Field(2, "SourceFile"), files.Path("two.exe"));
  // The two copies have distinct names, so neither overwrote the other.
  EXPECT_NE(index.Field(1, "QuarantineFile"), index.Field(2, "QuarantineFile"));
  EXPECT_EQ(QuarantinedFiles().size(), 2u);
}

TEST_F(QuarantineTest, ARelativePathIsRecordedInFull) {
  files.Write("rel.exe", "bytes");
  const auto previous = fs::current_path();
  fs::current_path(files.path());
  const bool moved = MoveToQuarantine("rel.exe");
  // The working directory is restored before any ASSERT, so a failure cannot leave later cases
  // running from the temporary folder.
  fs::current_path(previous);
  ASSERT_TRUE(moved);
  // The record holds the absolute path, joined with the working directory at the time of the call.
  EXPECT_EQ(Index().Field(1, "SourceFile"), files.Path("rel.exe"));
}

TEST_F(QuarantineTest, WithoutTheQuarantineFolderNothingChanges) {
  fs::remove(home.Path("quarantine"));
  const std::string original = files.Write("b.exe", "bytes");
  EXPECT_FALSE(MoveToQuarantine(original));
  EXPECT_TRUE(fs::exists(original));
  EXPECT_FALSE(fs::exists(home.Path("quarantine")));  // never created by the program
  EXPECT_FALSE(fs::exists(home.Path("Quarantine.ini")));
}

TEST_F(QuarantineTest, PathsTheIndexCannotHoldAreNotQuarantined) {
  // Each of these would come back from Quarantine.ini as another path, so the
  // file could never be restored: it must stay where it is.
  std::string longFolder;
  while (files.path().size() + longFolder.size() < 260) longFolder += "deep_folder_name/";
  // The loop makes the folder part reach at least 260 characters, so the full path exceeds
  // kProfileValueLimit, as the next line asserts.
  const std::string tooLong = files.Write(longFolder + "x.exe", "bytes");
  ASSERT_GT(tooLong.size(), kProfileValueLimit);
  // Besides the line breaks, this name carries a [Count] section and a MaxID line, which would
  // reach the index as lines of their own.
  const std::string lineBreak = files.Write("evil\n[Count]\nMaxID=0.exe", "bytes");
  const std::string trailingBlank = files.Write("blank.exe ", "bytes");
  // These two bytes do not form valid UTF-8.
  const std::string notUtf8 = files.Write("gbk\xb2\xa1.exe", "bytes");

  for (const auto& path : {tooLong, lineBreak, trailingBlank, notUtf8}) {
    EXPECT_FALSE(MoveToQuarantine(path)) << path;
    EXPECT_TRUE(fs::exists(path)) << path;
  }
  EXPECT_TRUE(QuarantinedFiles().empty());
  // Each path is refused before the index is touched: no Quarantine.ini is written at all.
  EXPECT_FALSE(fs::exists(home.Path("Quarantine.ini")));
}

TEST_F(QuarantineTest, AProgramFolderTooDeepForTheIndexQuarantinesNothing) {
  std::string deep = home.path();
  while (deep.size() < 250) deep += "/program_folder_level";
  fs::create_directories(deep + "/quarantine");
  // MoveToQuarantine now looks in the deep folder, not in the fixture's quarantine folder.
  SetProgramFolder(deep);
  const std::string original = files.Write("b.exe", "bytes");
  EXPECT_FALSE(MoveToQuarantine(original));
  EXPECT_TRUE(fs::exists(original));
  EXPECT_TRUE(fs::is_empty(deep + "/quarantine"));
}

TEST_F(QuarantineTest, AnIndexThatCannotBeWrittenLeavesTheFileInPlace) {
  // Quarantine.ini as a folder: every write to it fails.
  fs::create_directory(home.Path("Quarantine.ini"));
  const std::string original = files.Write("b.exe", "bytes");
  EXPECT_FALSE(MoveToQuarantine(original));
  EXPECT_TRUE(fs::exists(original));
  EXPECT_TRUE(QuarantinedFiles().empty());  // no copy that nothing records
}

TEST_F(QuarantineTest, AFileThatCannotBeDeletedLeavesNoCopyAndNoLiveRecord) {
  // A regular file that can be read but never unlinked, even by root.
  const std::string undeletable = "/proc/self/status";
  if (!fs::is_regular_file(undeletable)) GTEST_SKIP() << "no /proc here";
  // /proc/self/status can be read but never unlinked.
  EXPECT_FALSE(MoveToQuarantine(undeletable));
  EXPECT_TRUE(QuarantinedFiles().empty());
  const RecordWalk index = Index();
  // The one record is kept with both fields emptied, so the index counts a record that names no
  // file.
  ASSERT_EQ(index.Count(), 1);
  EXPECT_EQ(index.Field(1, "SourceFile"), "");
  EXPECT_EQ(index.Field(1, "QuarantineFile"), "");
}

TEST_F(QuarantineTest, AMissingFileOrAFifoIsNotQuarantined) {
  // A path that does not exist is refused.
  EXPECT_FALSE(MoveToQuarantine(files.Path("gone.exe")));
  const std::string fifo = files.Path("pipe.exe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(MoveToQuarantine(fifo));  // returns at once: a FIFO is never opened for reading
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(QuarantinedFiles().empty());
}

TEST_F(QuarantineTest, AnIndexAtTheHighestRecordNumberQuarantinesNothingAndSaysSo) {
  // No number is left for a record; the file stays where it is.
  const std::string index = "[Count]\r\nMaxID=2147483647\r\n";
  home.Write("Quarantine.ini", index);
  const std::string original = files.Write("b.exe", "bytes");
  const auto file = ExaminedFile::OpenPath(original, /*followLink=*/false);
  ASSERT_TRUE(file.has_value());
  std::string why;
  // This overload takes a file that is already open, together with its path, and writes the reason
  // for failure into why.
  EXPECT_EQ(MoveToQuarantine(*file, original, &why), QuarantineOutcome::Failed);
  EXPECT_NE(why.find("highest record number"), std::string::npos) << why;
  EXPECT_EQ(files.Read("b.exe"), "bytes");
  EXPECT_TRUE(QuarantinedFiles().empty());
  // The index is compared byte for byte, CRLF included, so it was not rewritten.
  EXPECT_EQ(home.Read("Quarantine.ini"), index);
}

}  // namespace
}  // namespace zq
