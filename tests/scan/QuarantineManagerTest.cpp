// The quarantine manager's list, restore and delete, with their failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "scan/Quarantine.h"
#include "scan/QuarantineManager.h"
#include "storage/RecordFile.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

class QuarantineManager : public ::testing::Test {
 protected:
  QuarantineManager() { fs::create_directory(home.Path("quarantine")); }

  // Quarantines a new file at `name` and returns its record key.
  std::string Quarantined(const std::string& name, const std::string& bytes = "MZ virus") {
    const std::string path = files.Write(name, bytes);
    EXPECT_TRUE(MoveToQuarantine(path));
    const auto entries = ListQuarantine();
    return entries.empty() ? "" : entries.back().key;
  }
  std::string CopyOf(const std::string& key) const {
    const RecordWalk walk = RecordWalk::Load(home.Path("Quarantine.ini"));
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
    if (::geteuid() != 0) return command();
    for (const std::string& tree : {home.path(), files.path()}) {
      ::chown(tree.c_str(), kNobody, kNobody);
      for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        ::lchown(entry.path().c_str(), kNobody, kNobody);
      }
    }
    test::TempDir reply;
    const std::string replyFile = reply.Path("reply");
    ::chown(reply.path().c_str(), kNobody, kNobody);
    const auto done = test::RunUnprivileged([&] {
      const QuarantineActionResult r = command();
      std::ofstream(replyFile) << r.message;
      return r.done ? 1 : 0;
    });
    if (!done) return {};
    std::ifstream in(replyFile);
    return {*done == 1, std::string(std::istreambuf_iterator<char>(in), {})};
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

TEST_F(QuarantineManager, RestoreReplacesTheFileAsAnOrdinaryFileOfTheUser) {
  const std::string first = Quarantined("a.exe", "first");
  const std::string key = Quarantined("dir/b.exe", "restored bytes");
  const std::string copy = CopyOf(key);
  files.Write("dir/b.exe", "put there since");
  const mode_t mask = ::umask(022);
  const QuarantineActionResult result = RestoreQuarantined(key);
  ::umask(mask);
  EXPECT_TRUE(result.done);
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(files.Read("dir/b.exe"), "restored bytes");
  struct stat st {};
  ASSERT_EQ(::stat(files.Path("dir/b.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(Keys(), (std::vector<std::string>{first}));
  // No temporary file is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(files.Path("dir"))) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(QuarantineManager, RestoreReplacesALinkRatherThanWritingThroughIt) {
  const std::string key = Quarantined("c.exe", "restored");
  const std::string elsewhere = files.Write("elsewhere", "keep");
  fs::create_symlink(elsewhere, files.Path("c.exe"));
  EXPECT_TRUE(RestoreQuarantined(key).done);
  EXPECT_FALSE(fs::is_symlink(files.Path("c.exe")));
  EXPECT_EQ(files.Read("c.exe"), "restored");
  EXPECT_EQ(files.Read("elsewhere"), "keep");
}

TEST_F(QuarantineManager, FailedRestoreKeepsTheCopyAndTheRecord) {
  const std::string key = Quarantined("gone/d.exe");
  const std::string copy = CopyOf(key);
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
  EXPECT_EQ(a, "00001");
  EXPECT_EQ(c, "00003");
}

TEST_F(QuarantineManager, DeleteOfAGoneCopyBlanksTheRecordSilently) {
  const std::string key = Quarantined("4.exe");
  fs::remove(CopyOf(key));
  const QuarantineActionResult result = DeleteQuarantined(key);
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
  EXPECT_FALSE(RestoreQuarantined("00001").done);
  EXPECT_FALSE(fs::exists(files.Path("restored.txt")));
  const QuarantineActionResult deleted = DeleteQuarantined("00001");
  EXPECT_FALSE(deleted.message.empty());
  EXPECT_EQ(files.Read("precious.txt"), "mine");
  EXPECT_TRUE(Keys().empty());
}

}  // namespace
}  // namespace zq
