#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileLock.h"
#include "platform/Ini.h"
#include "scan/HandOff.h"
#include "storage/Profile.h"
#include "support/TempDir.h"

namespace zq {
namespace {

class HandOffTest : public ::testing::Test {
 protected:
  HandOffTest() { folder.Write("RCS.ini", "[Normal]\r\nWRFlag=0\r\nRC=0\r\n"); }
  ~HandOffTest() override { ReleaseHandOffBatch(); }

  std::string Value(const std::string& key) const {
    return LookUpIniKey(folder.Path("RCS.ini"), "Normal", key).value_or("<missing>");
  }

  // Takes the next batch, retrying while another process holds the file.
  std::vector<std::string> TakeBatch() {
    for (int i = 0; i < 2000; ++i) {
      if (auto batch = TakeHandOffBatch()) return *batch;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the hand-off file stayed busy";
    return {};
  }

  test::TempProgramFolder folder;
};

TEST_F(HandOffTest, RequestsAreTakenInOrderOnceAndTheFileIsLeftFree) {
  ASSERT_TRUE(HandOffRequest("/a/first file.exe"));
  ASSERT_TRUE(HandOffRequest("/b/第二个"));
  EXPECT_EQ(Value("RC"), "2");
  EXPECT_EQ(Value("WRFlag"), "0");

  const auto batch = TakeHandOffBatch();
  ASSERT_TRUE(batch);
  EXPECT_EQ(*batch, (std::vector<std::string>{"/a/first file.exe", "/b/第二个"}));
  EXPECT_EQ(Value("WRFlag"), "1");  // other instances of the format see the file taken
  EXPECT_TRUE(HandOffBatchTaken());
  EXPECT_FALSE(TakeHandOffBatch()) << "a second batch while one is held";

  ReleaseHandOffBatch();
  EXPECT_EQ(Value("RC"), "0");
  EXPECT_EQ(Value("WRFlag"), "0");
  EXPECT_EQ(TakeHandOffBatch(), std::vector<std::string>{});
}

TEST_F(HandOffTest, PathsComeBackExactly) {
  const std::vector<std::string> paths = {
      "  leading and trailing blanks  ",
      "\"quoted\"",
      "'single'",
      "/" + std::string(300, 'x') + "/long",  // longer than a profile value is read
      "/tmp/a=b;c[d]",
  };
  for (const auto& p : paths) ASSERT_TRUE(HandOffRequest(p)) << p;
  EXPECT_EQ(TakeBatch(), paths);
}

TEST_F(HandOffTest, APathThatWouldBreakTheFileIsRefused) {
  EXPECT_FALSE(HandOffRequest("/tmp/a\r\n[Normal]\r\nRC=99"));
  EXPECT_FALSE(HandOffRequest(std::string("/tmp/a\0b", 8)));
  EXPECT_EQ(Value("RC"), "0");
}

TEST_F(HandOffTest, AFlagLeftByADeadProcessIsTakenOver) {
  // A writer of the described steps died after raising the flag and the count.
  folder.Write("RCS.ini", "[Normal]\r\nWRFlag=1\r\nRC=1\r\n1=/left/behind\r\n");
  ASSERT_TRUE(HandOffRequest("/new"));
  EXPECT_EQ(Value("WRFlag"), "0");
  EXPECT_EQ(TakeBatch(), (std::vector<std::string>{"/left/behind", "/new"}));
  ReleaseHandOffBatch();

  // A reader died holding a batch: the next poll takes the file over.
  folder.Write("RCS.ini", "[Normal]\r\nWRFlag=1\r\nRC=0\r\n");
  EXPECT_EQ(TakeBatch(), std::vector<std::string>{});
  EXPECT_EQ(Value("WRFlag"), "0");
}

// A hand-edited or damaged count never makes a poll or a second start crash
// or loop for ever: it is reset, the file stays readable, and requests go on.
TEST_F(HandOffTest, ACountOutsideTheBatchLimitIsReset) {
  const std::vector<std::string> counts = {
      "2147483647",                             // the largest integer: no memory for that
      std::to_string(kMaxHandOffRequests + 1),  // just past the limit
      "-1",                                     // negative
      "-2147483648",                            // the smallest integer
      "99999999999999999999",                   // no integer at all
      "many",                                   // unreadable
  };
  for (const auto& rc : counts) {
    SCOPED_TRACE(rc);
    folder.Write("RCS.ini", "[Normal]\r\nWRFlag=0\r\nRC=" + rc + "\r\n1=/stale/one\r\n2=/stale/two\r\n");
    EXPECT_EQ(TakeBatch(), std::vector<std::string>{});
    EXPECT_FALSE(HandOffBatchTaken());
    EXPECT_EQ(Value("RC"), "0");
    EXPECT_EQ(Value("WRFlag"), "0");

    // The same count met by a second start: its request is the first one.
    folder.Write("RCS.ini", "[Normal]\r\nWRFlag=0\r\nRC=" + rc + "\r\n");
    ASSERT_TRUE(HandOffRequest("/new"));
    EXPECT_EQ(Value("RC"), "1");
    EXPECT_EQ(TakeBatch(), std::vector<std::string>{"/new"});
    ReleaseHandOffBatch();
  }
}

TEST_F(HandOffTest, AFullBatchRefusesMoreRequestsAndIsTakenWhole) {
  std::string file = "[Normal]\r\nWRFlag=0\r\nRC=" + std::to_string(kMaxHandOffRequests) + "\r\n";
  for (int i = 1; i <= kMaxHandOffRequests; ++i)
    file += std::to_string(i) + "=/f" + std::to_string(i) + "\r\n";
  folder.Write("RCS.ini", file);
  EXPECT_FALSE(HandOffRequest("/one too many"));
  EXPECT_EQ(Value("RC"), std::to_string(kMaxHandOffRequests));

  const auto batch = TakeBatch();
  ASSERT_EQ(batch.size(), size_t{kMaxHandOffRequests});
  EXPECT_EQ(batch.front(), "/f1");
  EXPECT_EQ(batch.back(), "/f" + std::to_string(kMaxHandOffRequests));
  ReleaseHandOffBatch();
  EXPECT_TRUE(HandOffRequest("/room again"));
  EXPECT_EQ(Value("RC"), "1");
}

TEST_F(HandOffTest, AnIdlePollWritesNothing) {
  struct stat before {};
  ASSERT_EQ(::stat(folder.Path("RCS.ini").c_str(), &before), 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(TakeHandOffBatch(), std::vector<std::string>{});
  struct stat after {};
  ASSERT_EQ(::stat(folder.Path("RCS.ini").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "the file was replaced";
}

// A process that holds the lock file, as another instance in the middle of
// its work; it ends when the pipe is closed or it is killed.
pid_t HoldLockInChild(const std::string& lockPath, int& releaseFd) {
  int toChild[2], fromChild[2];
  if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    FileLock lock;
    const char ok = lock.TryLock(lockPath) ? 'y' : 'n';
    (void)!::write(fromChild[1], &ok, 1);
    char c;
    (void)!::read(toChild[0], &c, 1);
    ::_exit(0);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  char ok = 0;
  (void)!::read(fromChild[0], &ok, 1);
  ::close(fromChild[0]);
  releaseFd = toChild[1];
  return ok == 'y' ? pid : -1;
}

TEST_F(HandOffTest, AHeldFileMakesThePollWaitAndAKilledHolderFreesIt) {
  ASSERT_TRUE(HandOffRequest("/pending"));
  int release = -1;
  const pid_t holder = HoldLockInChild(folder.Path("RCS.ini.lock"), release);
  ASSERT_GT(holder, 0);
  EXPECT_FALSE(TakeHandOffBatch()) << "taken while another process holds the file";

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(release);
  EXPECT_EQ(TakeBatch(), std::vector<std::string>{"/pending"});
}

TEST_F(HandOffTest, AWriterWaitsForTheBatchAndItsRequestIsTakenNextTime) {
  ASSERT_TRUE(HandOffRequest("/first"));
  ASSERT_EQ(TakeBatch(), std::vector<std::string>{"/first"});

  const pid_t writer = ::fork();
  if (writer == 0) {
    // A second start is a process of its own: it does not share the
    // descriptor through which this process holds the batch.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    ::_exit(HandOffRequest("/during the batch") ? 0 : 1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Value("RC"), "1") << "a writer changed the file during the batch";
  ReleaseHandOffBatch();

  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(TakeBatch(), std::vector<std::string>{"/during the batch"});
}

TEST_F(HandOffTest, WritersStartedAtTheSameMomentLoseNoRequest) {
  constexpr int kWriters = 20;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> writers;
  for (int i = 0; i < kWriters; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      char c;
      (void)!::read(go[0], &c, 1);  // all start when the pipe closes
      ::_exit(HandOffRequest("/file " + std::to_string(i)) ? 0 : 1);
    }
    writers.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (const pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto batch = TakeBatch();
  const std::set<std::string> distinct(batch.begin(), batch.end());
  EXPECT_EQ(batch.size(), size_t{kWriters});
  EXPECT_EQ(distinct.size(), size_t{kWriters});
}

}  // namespace
}  // namespace zq
