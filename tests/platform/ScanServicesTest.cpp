/*
 * Tests the file-system helpers that scanning relies on. They cover listing a folder with each
 * entry's kind, copying only to a new file, removing files, making paths absolute, a replaceable
 * clock and a bounded random number. They also cover ExaminedFile, which keeps acting on the file
 * it opened when the names around it change. Each test works in its own temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "platform/AbsolutePath.h"
#include "platform/Clock.h"
#include "platform/Directory.h"
#include "platform/ExaminedFile.h"
#include "platform/Random.h"
#include "platform/RemoveAndCopy.h"
#include "support/TempDir.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

TEST(DirectoryTest, ListsEveryEntryWithItsOwnKind) {
  test::TempDir dir;
  dir.Write("file.exe", "x");
  fs::create_directory(dir.Path("sub"));
  fs::create_directory_symlink(dir.Path("sub"), dir.Path("link-to-sub"));
  fs::create_symlink(dir.Path("file.exe"), dir.Path("link-to-file"));
  ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);

  std::map<std::string, EntryKind> seen;
  DirectoryListing listing(dir.path());
  ASSERT_TRUE(listing.IsOpen());
  DirectoryEntry entry;
  while (listing.Next(entry)) seen[entry.name] = entry.kind;
  // "." and ".." are listed too. Each link is reported as Symlink, not as the kind of its target,
  // and a FIFO is Other.
  const std::map<std::string, EntryKind> expected = {
      {".", EntryKind::Directory},         {"..", EntryKind::Directory},
      {"file.exe", EntryKind::Regular},    {"sub", EntryKind::Directory},
      {"link-to-sub", EntryKind::Symlink}, {"link-to-file", EntryKind::Symlink},
      {"pipe", EntryKind::Other},
  };
  EXPECT_EQ(seen, expected);

  // PathKind reports the link itself, and TargetKind follows it. A path that does not exist is
  // Missing.
  EXPECT_EQ(PathKind(dir.Path("link-to-sub")), EntryKind::Symlink);
  EXPECT_EQ(TargetKind(dir.Path("link-to-sub")), EntryKind::Directory);
  EXPECT_EQ(TargetKind(dir.Path("missing")), EntryKind::Missing);
}

TEST(DirectoryTest, AFolderThatCannotBeOpenedListsNothing) {
  test::TempDir dir;
  // A missing path and a regular file both fail to open as a folder. Next on a listing that never
  // opened gives nothing.
  for (const auto& path : {dir.Path("missing"), dir.Write("file", "x")}) {
    DirectoryListing listing(path);
    EXPECT_FALSE(listing.IsOpen());
    DirectoryEntry entry;
    EXPECT_FALSE(listing.Next(entry));
  }
}

TEST(CopyToNewFileTest, CopiesCompletelyWithTheModeGiven) {
  test::TempDir dir;
  const std::string bytes(200000, '\x5a');
  const std::string from = dir.Write("from", bytes);
  ASSERT_EQ(CopyToNewFile(from, dir.Path("to"), 0600), CopyResult::Copied);
  EXPECT_EQ(dir.Read("to"), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(dir.Path("to").c_str(), &st), 0);
  // The mask 07777 includes the setuid, setgid and sticky bits, so the mode must be exactly the
  // 0600 that was asked for.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(CopyToNewFileTest, NeverOverwritesAndNeverLeavesAPart) {
  test::TempDir dir;
  const std::string from = dir.Write("from", "new");
  dir.Write("taken", "old");
  // An existing target is reported as TargetExists, and its content is left alone.
  EXPECT_EQ(CopyToNewFile(from, dir.Path("taken"), 0600), CopyResult::TargetExists);
  EXPECT_EQ(dir.Read("taken"), "old");

  EXPECT_EQ(CopyToNewFile(dir.Path("missing"), dir.Path("a"), 0600), CopyResult::Failed);
  EXPECT_EQ(CopyToNewFile(from, dir.Path("no/such/folder"), 0600), CopyResult::Failed);
  EXPECT_EQ(CopyToNewFile(dir.path(), dir.Path("b"), 0600), CopyResult::Failed);
  ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer. The copy must fail at once instead.
  EXPECT_EQ(CopyToNewFile(dir.Path("pipe"), dir.Path("c"), 0600), CopyResult::Failed);  // no blocking
  // No failed copy may leave a partial target behind.
  for (const char* name : {"a", "b", "c"}) EXPECT_FALSE(dir.Exists(name)) << name;
}

TEST(RemoveAndCopyTest, RemoveFileRemovesFilesOnly) {
  test::TempDir dir;
  EXPECT_TRUE(RemoveFile(dir.Write("f", "x")));
  EXPECT_FALSE(dir.Exists("f"));
  // Removing a name that is already gone returns false. A folder is refused and stays in place.
  EXPECT_FALSE(RemoveFile(dir.Path("f")));
  fs::create_directory(dir.Path("d"));
  EXPECT_FALSE(RemoveFile(dir.Path("d")));
  EXPECT_TRUE(dir.Exists("d"));
}

TEST(AbsolutePathTest, DropsDotsButKeepsParents) {
  const std::string cwd = fs::current_path().string();
  const struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"/a/b", "/a/b"},       {"/a//b/./c", "/a/b/c"},   {"/a/b/", "/a/b/"},    {"/a/.", "/a/"},  {"/", "/"},
      {"/a/../b", "/a/../b"}, {"x.exe", cwd + "/x.exe"}, {"./d/", cwd + "/d/"}, {".", cwd + "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(AbsolutePath(c.in), c.out) << c.in;
}

TEST(ClockTest, AHandlerReplacesTheClockUntilRemoved) {
  const int64_t before = ClockSeconds();
  SetClockHandler([] { return int64_t{42}; });
  EXPECT_EQ(ClockSeconds(), 42);
  // An empty function restores the real clock, which cannot read earlier than the value taken
  // before.
  SetClockHandler({});
  EXPECT_GE(ClockSeconds(), before);
}

TEST(RandomTest, StaysBelowTheBound) {
  for (int i = 0; i < 1000; ++i) EXPECT_LT(RandomBelow(3), 3u);
  EXPECT_EQ(RandomBelow(1), 0u);
  // A bound of 0 gives 0.
  EXPECT_EQ(RandomBelow(0), 0u);
}

TEST(ExaminedFileTest, ActsOnlyOnTheFileItOpenedInTheFolderItOpenedItIn) {
  test::TempDir dir;
  test::TempDir elsewhere;
  dir.Write("sub/a.exe", "examined");
  const std::string bait = elsewhere.Write("a.exe", "elsewhere");
  auto file = ExaminedFile::OpenPath(dir.Path("sub/a.exe"), /*followLink=*/false);
  ASSERT_TRUE(file.has_value());

  // The folder is swapped for a link to another one holding the same name:
  // the copy still takes the examined bytes, the delete still removes the
  // file where it was found.
  fs::rename(dir.Path("sub"), dir.Path("moved"));
  // "sub" now leads to a folder holding a different file of the same name.
  fs::create_directory_symlink(elsewhere.path(), dir.Path("sub"));
  EXPECT_TRUE(file->StillNamed());
  ASSERT_EQ(file->CopyTo(dir.Path("copy"), 0600), CopyResult::Copied);
  EXPECT_EQ(dir.Read("copy"), "examined");
  // The removal hits the file the handle opened, now at moved/a.exe. The file in the other folder
  // is untouched.
  EXPECT_EQ(file->Remove(), ExaminedFile::Removal::Removed);
  EXPECT_FALSE(dir.Exists("moved/a.exe"));
  EXPECT_EQ(elsewhere.Read("a.exe"), "elsewhere");

  // Another file under the examined name is never removed.
  dir.Write("b.exe", "examined");
  file = ExaminedFile::OpenPath(dir.Path("b.exe"), false);
  ASSERT_TRUE(file.has_value());
  dir.Write("new", "replacement");
  // The rename puts a different file under b.exe. The handle sees that its name is gone, refuses
  // to remove, and leaves the replacement in place.
  fs::rename(dir.Path("new"), dir.Path("b.exe"));
  EXPECT_FALSE(file->StillNamed());
  EXPECT_EQ(file->Remove(), ExaminedFile::Removal::Failed);
  EXPECT_EQ(dir.Read("b.exe"), "replacement");

  // A name with another hard link goes, and says the file lives on.
  dir.Write("c.exe", "linked");
  fs::create_hard_link(dir.Path("c.exe"), dir.Path("c-too"));
  file = ExaminedFile::OpenPath(dir.Path("c.exe"), false);
  ASSERT_TRUE(file.has_value());
  // Only the name c.exe is removed. The result says the file lives on through its other link,
  // c-too.
  EXPECT_EQ(file->Remove(), ExaminedFile::Removal::OtherLinksRemain);
  EXPECT_EQ(dir.Read("c-too"), "linked");
}

TEST(ExaminedFileTest, OpensRegularFilesOnlyAndTellsWhy) {
  test::TempDir dir;
  const std::string real = dir.Write("real.exe", "x");
  fs::create_symlink(real, dir.Path("link.exe"));
  ASSERT_EQ(::mkfifo(dir.Path("pipe.exe").c_str(), 0600), 0);
  using Kind = OpenFailure::Kind;
  struct Case {
    std::string name;
    bool followLink;
    std::optional<Kind> failure;
  };
  const Case cases[] = {
      {"real.exe", false, std::nullopt},    {"link.exe", true, std::nullopt},
      {"link.exe", false, Kind::WrongKind}, {"pipe.exe", false, Kind::WrongKind},
      {"gone.exe", false, Kind::Missing},
  };
  for (const auto& c : cases) {
    OpenFailure failure;
    const auto file = ExaminedFile::OpenPath(dir.Path(c.name), c.followLink, &failure);
    EXPECT_EQ(file.has_value(), !c.failure) << c.name;
    if (c.failure) {
      EXPECT_EQ(failure.kind, *c.failure) << c.name;
    }
  }
}

}  // namespace
}  // namespace zq
