// The quarantine manager's list, restore and delete, with their failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "scan/Quarantine.h"
#include "scan/QuarantineManager.h"
#include "storage/RecordFile.h"
#include "support/ChildProcess.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

// Test fixture for the quarantine manager. Each test gets a fresh program folder (`home`) and a
// separate folder of user files (`files`). The constructor makes the quarantine folder inside
// `home` first, because the tests look for copies there and expect records whose copy lies outside
// it to be refused.
class QuarantineManager : public ::testing::Test {
 protected:
  QuarantineManager() { fs::create_directory(home.Path("quarantine")); }

  // Quarantines a new file at `name` and returns its record key.
  std::string Quarantined(const std::string& name, const std::string& bytes = "MZ virus") {
    // The file is made fresh each call, so repeated calls with one name quarantine distinct files
    // that share a source path.
    const std::string path = files.Write(name, bytes);
    EXPECT_TRUE(MoveToQuarantine(path));
    const auto entries = ListQuarantine();
    // Takes the last listed key as the new record's key, since entries come back in key order. An
    // empty list yields "", which matches no record in later lookups.
    return entries.empty() ? "" : entries.back().key;
  }
  std::string CopyOf(const std::string& key) const {
    const RecordWalk walk = RecordWalk::Load(home.Path("Quarantine.ini"));
    // Looks the key up in Quarantine.ini directly rather than through ListQuarantine. The first
    // record's number 1 must match the key "00001" that the listing gives it. The result is ""
    // when no record has that key.
    for (int32_t n : walk.Numbers()) {
      if (RecordKey(n) == key) return walk.Field(n, "QuarantineFile");
    }
    return "";
  }
  // Runs a command as the owner of the program folder and the files, who
  // is not root (root writes into read-only folders): when the tests run as
  // root, both trees are given to nobody and the command runs as nobody.
  // The result's message is "" when the command could not be run.
  QuarantineActionResult AsOwner(const std::function<QuarantineActionResult()>& command) {
    // Not root, so the command already meets ordinary permission checks and can run in this
    // process.
    if (::geteuid() != 0) return command();
    // Hands both trees to nobody, so that nobody owns the read-only folder the test made; lchown
    // changes links themselves, not what they point at.
    for (const std::string& tree : {home.path(), files.path()}) {
      ::chown(tree.c_str(), test::kNobody, test::kNobody);
      for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        ::lchown(entry.path().c_str(), test::kNobody, test::kNobody);
      }
    }
    // The reply folder must also belong to nobody, or the unprivileged child could not write its
    // message there.
    test::TempDir reply;
    const std::string replyFile = reply.Path("reply");
    ::chown(reply.path().c_str(), test::kNobody, test::kNobody);
    // The result crosses the process boundary in two parts: `done` as exit status 1 or 0, and the
    // message through the reply file.
    const auto done = test::RunUnprivileged([&] {
      const QuarantineActionResult r = command();
      std::ofstream(replyFile) << r.message;
      return r.done ? 1 : 0;
    });
    // No status means the child never ran; the value-initialized result has `done` false and an
    // empty message, which callers tell apart from a real failure.
    if (!done) return {};
    std::ifstream in(replyFile);
    return {*done == 1, std::string(std::istreambuf_iterator<char>(in), {})};
  }
  static unsigned ModeOf(const std::string& path) {
    struct stat st {};
    // lstat reports a link itself rather than its target. 07777 keeps the permission, setuid,
    // setgid and sticky bits. 0xffff marks a failed lstat, a value no masked mode can equal.
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xffff;
  }
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Sorted so comparisons do not depend on the order the folder lists its entries.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& e : ListQuarantine()) keys.push_back(e.key);
    return keys;
  }

  test::TempProgramFolder home;
  test::TempDir files;
};

TEST_F(QuarantineManager, ListsPresentRecordsInOrder) {
  // Record 00002 has a source of only spaces and no QuarantineFile, so the listing drops it and
  // keeps 00001 and 00003 in key order. The source "/c/z y.exe" shows a space inside a value
  // survives.
  home.Write("Quarantine.ini",
             "[SourceFile]\r\n00001=/a/x.exe\r\n00002=  \r\n00003=/c/z y.exe\r\n"
             "[QuarantineFile]\r\n00001=/q/A.tmp\r\n00003=/q/C.tmp\r\n[Count]\r\nMaxID=3\r\n");
  const auto entries = ListQuarantine();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "00001");
  EXPECT_EQ(entries[0].source, "/a/x.exe");
  EXPECT_EQ(entries[1].key, "00003");
  EXPECT_EQ(entries[1].source, "/c/z y.exe");
}

TEST_F(QuarantineManager, RestoreBringsTheFileBackWithItsModeAndEndsTheRecord) {
  // A second record made first shows that restoring one leaves the other listed.
  const std::string first = Quarantined("a.exe", "first");
  const std::string path = files.Write("dir/b.exe", "restored bytes");
  ::chmod(path.c_str(), 0751);
  ASSERT_TRUE(MoveToQuarantine(path));
  const std::string key = Keys().back();
  const std::string copy = CopyOf(key);
  // With umask 077 a newly created 0751 file would come out 0700; expecting 0751 shows the mode is
  // set explicitly after creation.
  const mode_t mask = ::umask(077);  // the mode is the file's own, whatever the umask
  const QuarantineActionResult result = RestoreQuarantined(key);
  ::umask(mask);
  EXPECT_TRUE(result.done);
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(files.Read("dir/b.exe"), "restored bytes");
  EXPECT_EQ(ModeOf(files.Path("dir/b.exe")), 0751u);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(Keys(), (std::vector<std::string>{first}));
  // No temporary file is left beside it.
  EXPECT_EQ(Names(files.Path("dir")), std::vector<std::string>{"b.exe"});
}

// Whatever stands at the former path now, a file, a link or a folder, stays
// as it is: the file comes back beside it under a free name, and the message
// names that file.
TEST_F(QuarantineManager, RestoreNeverReplacesWhatIsThereNow) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> put;
  };
  const std::string elsewhere = files.Write("elsewhere", "keep");
  const std::vector<Case> cases = {
      {"a file", [&](const std::string& p) { std::ofstream(p) << "put there since"; }},
      {"a link", [&](const std::string& p) { fs::create_symlink(elsewhere, p); }},
      {"a dangling link", [&](const std::string& p) { fs::create_symlink(files.Path("nowhere"), p); }},
      {"a folder", [&](const std::string& p) { fs::create_directory(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared each pass so that "d" holds exactly the planted entry and the restored file.
    fs::remove_all(files.Path("d"));
    const std::string key = Quarantined("d/c.exe", "restored");
    c.put(files.Path("d/c.exe"));
    // The planted entry's type is recorded so the restore can be shown to leave a file, link or
    // folder the same kind of thing.
    const auto before = fs::symlink_status(files.Path("d/c.exe")).type();
    const QuarantineActionResult result = RestoreQuarantined(key);
    EXPECT_TRUE(result.done);
    EXPECT_EQ(fs::symlink_status(files.Path("d/c.exe")).type(), before);
    EXPECT_EQ(files.Read("elsewhere"), "keep");
    // Restoring beside a dangling link must not create the link's target.
    EXPECT_FALSE(fs::exists(files.Path("nowhere")));
    const std::vector<std::string> names = Names(files.Path("d"));
    ASSERT_EQ(names.size(), 2u);
    // Of the two names, the one that is not c.exe is the restored file.
    const std::string restored = names[0] == "c.exe" ? names[1] : names[0];
    EXPECT_EQ(files.Read("d/" + restored), "restored");
    EXPECT_NE(result.message.find(files.Path("d/" + restored)), std::string::npos) << result.message;
    const std::vector<std::string> keys = Keys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 0);
  }
  // Two restores to the same place take two free names.
  fs::remove_all(files.Path("d"));
  const std::string first = Quarantined("d/c.exe", "first");
  const std::string second = Quarantined("d/c.exe", "second");
  // A file now stands at d/c.exe, so both restores must pick new names beside it.
  files.Write("d/c.exe", "there");
  ASSERT_TRUE(RestoreQuarantined(first).done);
  ASSERT_TRUE(RestoreQuarantined(second).done);
  // The second restore takes the numbered suffix. Sorted bytewise, the space before "2" (0x20)
  // precedes ")" (0x29), so "c (恢复 2).exe" lists first.
  EXPECT_EQ(Names(files.Path("d")), (std::vector<std::string>{"c (恢复 2).exe", "c (恢复).exe", "c.exe"}));
}

TEST_F(QuarantineManager, AFolderLinkPlantedOnTheWayIsNotFollowed) {
  const std::string key = Quarantined("way/sub/e.exe", "restored");
  const std::string copy = CopyOf(key);
  fs::create_directory(files.Path("planted"));
  fs::remove_all(files.Path("way/sub"));
  // The parent folder on the restore path is swapped for a link to another folder. The restore
  // must refuse rather than write into the link's target, leaving `planted` empty and the copy and
  // record kept.
  fs::create_directory_symlink(files.Path("planted"), files.Path("way/sub"));
  const QuarantineActionResult result = RestoreQuarantined(key);
  EXPECT_FALSE(result.done);
  EXPECT_NE(result.message.find("文件仍在隔离区"), std::string::npos) << result.message;
  EXPECT_TRUE(fs::is_empty(files.Path("planted")));
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_EQ(Keys(), (std::vector<std::string>{key}));
}

// The mode as Quarantine.ini holds it: only permission bits are ever given
// back, and a record without one (or with one that is not a mode) gets 0600.
TEST_F(QuarantineManager, TheRecordedModeDecidesTheRestoredFilesMode) {
  // "640" is read as octal without a leading zero, and "0" is a valid mode. "4755" carries setuid,
  // so the whole value falls back to 0600 rather than being masked to 0755. Hex, non-octal digits,
  // empty and absent values also get 0600.
  const std::vector<std::pair<std::string, unsigned>> cases = {
      {"0755", 0755}, {"640", 0640},   {"0", 0},      {"", 0600},
      {"4755", 0600}, {"0x1ff", 0600}, {"999", 0600}, {"<none>", 0600},
  };
  fs::create_directory(files.Path("m"));
  int n = 0;
  for (const auto& [recorded, expected] : cases) {
    SCOPED_TRACE(recorded);
    const std::string name = "f" + std::to_string(++n);
    // The copy sits inside the quarantine folder so it passes the location check. The index is
    // rewritten under key 00001 each pass, naming a new target so no earlier file is in the way.
    const std::string copy = home.Write("quarantine/" + name + ".tmp", "x");
    std::string index =
        "[SourceFile]\r\n00001=" + files.Path("m/" + name) + "\r\n[QuarantineFile]\r\n00001=" + copy + "\r\n";
    if (recorded != "<none>") index += "[FileMode]\r\n00001=" + recorded + "\r\n";
    home.Write("Quarantine.ini", index + "[Count]\r\nMaxID=1\r\n");
    ASSERT_TRUE(RestoreQuarantined("00001").done);
    EXPECT_EQ(ModeOf(files.Path("m/" + name)), expected);
  }
}

TEST_F(QuarantineManager, QuarantiningRecordsTheFilesMode) {
  const std::string path = files.Write("g.exe", "x");
  ::chmod(path.c_str(), 0705);
  ASSERT_TRUE(MoveToQuarantine(path));
  const RecordWalk walk = RecordWalk::Load(home.Path("Quarantine.ini"));
  // The mode is stored as four octal digits; the record number is 1 because this is the first
  // quarantine in a fresh folder.
  EXPECT_EQ(walk.Field(1, "FileMode"), "0705");
}

TEST_F(QuarantineManager, FailedRestoreKeepsTheCopyAndTheRecord) {
  const std::string key = Quarantined("gone/d.exe");
  const std::string copy = CopyOf(key);
  // With the whole source folder gone, the restore must fail rather than recreate folders (checked
  // at the end).
  fs::remove_all(files.Path("gone"));  // the folder it came from is gone
  const QuarantineActionResult result = RestoreQuarantined(key);
  EXPECT_FALSE(result.done);
  EXPECT_NE(result.message.find("文件仍在隔离区"), std::string::npos) << result.message;
  // The reason in the user's language, not the system's English.
  EXPECT_NE(result.message.find("（文件或文件夹不存在）"), std::string::npos) << result.message;
  EXPECT_EQ(result.message.find("No such"), std::string::npos) << result.message;
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_EQ(Keys(), (std::vector<std::string>{key}));
  EXPECT_FALSE(fs::exists(files.Path("gone")));  // no folder is created
}

TEST_F(QuarantineManager, RestoreIntoAFolderWithoutWriteAccessKeepsEverything) {
  const std::string key = Quarantined("ro/e.exe");
  ::chmod(files.Path("ro").c_str(), 0500);
  const QuarantineActionResult result = AsOwner([&] { return RestoreQuarantined(key); });
  ::chmod(files.Path("ro").c_str(), 0700);
  EXPECT_FALSE(result.done);
  // A non-empty message also shows the command really ran as the owner, since a child that never
  // ran gives "".
  EXPECT_FALSE(result.message.empty());
  EXPECT_TRUE(fs::exists(CopyOf(key)));
  EXPECT_EQ(Keys(), (std::vector<std::string>{key}));
}

TEST_F(QuarantineManager, DeleteRemovesCopyAndRecordAndKeepsTheOtherKeys) {
  const std::string a = Quarantined("1.exe");
  const std::string b = Quarantined("2.exe");
  const std::string c = Quarantined("3.exe");
  const std::string copy = CopyOf(b);
  EXPECT_TRUE(DeleteQuarantined(b).done);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(Keys(), (std::vector<std::string>{a, c}));
  // Keys are not renumbered after a delete: 00002 goes and 00001 and 00003 keep their numbers.
  EXPECT_EQ(a, "00001");
  EXPECT_EQ(c, "00003");
}

TEST_F(QuarantineManager, DeleteOfAGoneCopyBlanksTheRecordSilently) {
  const std::string key = Quarantined("4.exe");
  fs::remove(CopyOf(key));
  const QuarantineActionResult result = DeleteQuarantined(key);
  // A copy already gone counts as deleted, so the record is dropped with no message.
  EXPECT_TRUE(result.done);
  EXPECT_EQ(result.message, "");
  EXPECT_TRUE(Keys().empty());
}

TEST_F(QuarantineManager, CopyThatCannotBeDeletedKeepsItsRecord) {
  const std::string key = Quarantined("5.exe");
  ::chmod(home.Path("quarantine").c_str(), 0500);
  const QuarantineActionResult result = AsOwner([&] { return DeleteQuarantined(key); });
  ::chmod(home.Path("quarantine").c_str(), 0700);
  EXPECT_FALSE(result.done);
  EXPECT_NE(result.message.find("记录保留"), std::string::npos) << result.message;
  EXPECT_TRUE(fs::exists(CopyOf(key)));
  EXPECT_EQ(Keys(), (std::vector<std::string>{key}));
}

TEST_F(QuarantineManager, CopyReplacedByAFolderKeepsItsRecord) {
  const std::string key = Quarantined("6.exe");
  const std::string copy = CopyOf(key);
  fs::remove(copy);
  files.Write("unused", "");
  // The copy's path now holds a non-empty folder; the delete fails and removes neither the folder
  // nor the record.
  fs::create_directories(copy + "/inside");
  const QuarantineActionResult result = DeleteQuarantined(key);
  EXPECT_FALSE(result.done);
  EXPECT_TRUE(fs::exists(copy + "/inside"));
  EXPECT_EQ(Keys(), (std::vector<std::string>{key}));
}

TEST_F(QuarantineManager, RecordNamingAFileOutsideTheQuarantineFolderNeverTouchesIt) {
  const std::string victim = files.Write("precious.txt", "mine");
  home.Write("Quarantine.ini", "[SourceFile]\r\n00001=" + files.Path("restored.txt") +
                                   "\r\n[QuarantineFile]\r\n00001=" + victim + "\r\n[Count]\r\nMaxID=1\r\n");
  // The copy named by the record lies outside the quarantine folder. Restore refuses it and
  // creates nothing at the source path.
  EXPECT_FALSE(RestoreQuarantined("00001").done);
  EXPECT_FALSE(fs::exists(files.Path("restored.txt")));
  const QuarantineActionResult deleted = DeleteQuarantined("00001");
  EXPECT_FALSE(deleted.message.empty());
  EXPECT_EQ(files.Read("precious.txt"), "mine");
  // Delete reports a message and drops the record but leaves the named file, as the check above it
  // shows.
  EXPECT_TRUE(Keys().empty());
}

TEST_F(QuarantineManager, RestoreWhoseCopyCannotBeRemovedKeepsItsRecord) {
  const std::string key = Quarantined("h.exe", "restored");
  ::chmod(home.Path("quarantine").c_str(), 0500);
  const QuarantineActionResult result = AsOwner([&] { return RestoreQuarantined(key); });
  ::chmod(home.Path("quarantine").c_str(), 0700);
  // Done false with an empty message is what AsOwner gives when it could not run the command.
  if (!result.done && result.message.empty()) GTEST_SKIP() << "could not run as the folder's owner";
  EXPECT_TRUE(result.done);
  // The file is back, but the copy could not be removed, so the record is kept and the message
  // says so.
  EXPECT_NE(result.message.find("记录保留"), std::string::npos) << result.message;
  EXPECT_EQ(files.Read("h.exe"), "restored");
  EXPECT_TRUE(fs::exists(CopyOf(key)));
  EXPECT_EQ(Keys(), (std::vector<std::string>{key}));
}

// "quarantine/../../…" starts with the quarantine folder but leads out of it.
TEST_F(QuarantineManager, RecordLeadingOutOfTheQuarantineFolderWithDotsIsRefused) {
  const std::string victim = files.Write("precious.txt", "mine");
  const std::string outside = fs::path(files.path()).filename().string();
  for (const std::string& copy :
       {home.path() + "/quarantine/../../" + outside + "/precious.txt", home.path() + "/quarantine/..",
        home.path() + "/quarantine/../quarantine/x"}) {
    SCOPED_TRACE(copy);
    home.Write("Quarantine.ini", "[SourceFile]\r\n00001=" + files.Path("restored.txt") +
                                     "\r\n[QuarantineFile]\r\n00001=" + copy + "\r\n[Count]\r\nMaxID=1\r\n");
    const QuarantineActionResult restored = RestoreQuarantined("00001");
    EXPECT_FALSE(restored.done);
    EXPECT_NE(restored.message.find("不在隔离区"), std::string::npos) << restored.message;
    EXPECT_FALSE(fs::exists(files.Path("restored.txt")));
    const QuarantineActionResult deleted = DeleteQuarantined("00001");
    EXPECT_NE(deleted.message.find("不在隔离区"), std::string::npos) << deleted.message;
    EXPECT_EQ(files.Read("precious.txt"), "mine");
  }
}

}  // namespace
}  // namespace zq
