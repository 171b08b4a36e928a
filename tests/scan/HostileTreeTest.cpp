// The walk under a tree that someone else changes while it runs, and trees
// that are unusually deep or partly unreadable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>

#include "ScanTestSupport.h"
#include "platform/Yield.h"
#include "scan/FolderScan.h"
#include "scan/ScanRun.h"
#include "support/ChildProcess.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

struct RecordedProblems : PathProblemReport, ScanProblemReport {
  void ReportPathProblem(const std::string& path, PathProblem, const std::string&) override {
    paths.push_back(path);
  }
  void ReportUnreadableFile(const std::string& path, const std::string&) override { files.push_back(path); }
  void ReportUnreadableFolder(const std::string& path, const std::string&) override {
    folders.push_back(path);
  }
  void ReportActionFailure(const std::string& path, const std::string& reason) override {
    actions.push_back(path + ": " + reason);
  }
  std::vector<std::string> paths, files, folders, actions;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child that swaps two names of one folder (a sub-folder and a link to a
// folder elsewhere) back and forth, as fast as it can, until it is killed or
// has swapped `limit` times.
class Swapper {
 public:
  Swapper(const std::string& a, const std::string& b, int limit) {
    pid_ = ::fork();
    if (pid_ == 0) {
      for (int i = 0; i < limit; ++i) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
      ::_exit(0);
    }
  }
  ~Swapper() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

class HostileTreeTest : public ::testing::Test, protected test::ScanFixture {
 protected:
  HostileTreeTest() { fs::create_directory(home.Path("quarantine")); }
  ~HostileTreeTest() override { SetYieldHandler({}); }

  void NewRun() {
    ResetRunState(run);
    folders.clear();
    view.rows.clear();
  }

  RecordedProblems problems;
};

TEST_F(HostileTreeTest, AFolderSwappedForALinkDuringTheRunNeverLeadsOutOfTheTree) {
  // The scanned tree holds an infected file in sub/; outside the tree a file
  // with the same content sits in a folder that a link in the tree points
  // at. While the scan runs, sub and the link trade places again and again.
  // Whatever the timing, the delete or quarantine acts on a file inside the
  // tree or on nothing, and the file outside stays.
  const std::string infected = ReadFile(WriteVirus("seed.exe"));
  fs::remove(tree.Path("seed.exe"));
  test::TempDir outside;
  const std::string bait = outside.Write("sub/v.exe", infected);

  struct Case {
    ScanSettings settings;
    int runs;
  };
  const Case cases[] = {{{.ClearVirus = true}, 300}, {{.QuarantineVirus = true}, 200}};
  // Bounded in time as well as in runs, so a slow machine cannot stall the suite.
  for (const auto& c : cases) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int actedInside = 0;
    const std::string prefix = c.settings.ClearVirus ? "delete" : "quarantine";
    for (int i = 0; i < c.runs && std::chrono::steady_clock::now() < deadline; ++i) {
      const std::string root = tree.Path(prefix + std::to_string(i));
      tree.Write(prefix + std::to_string(i) + "/sub/v.exe", infected);
      fs::create_directory_symlink(outside.Path("sub"), root + "/link");
      context.readSettings = [&c] { return c.settings; };
      NewRun();
      {
        const Swapper swapper(root + "/sub", root + "/link", 200000);
        ASSERT_TRUE(swapper.Started());
        ScanPaths(context, {root}, ScanFolder, problems);
      }
      ASSERT_TRUE(fs::exists(bait)) << "run " << i << " acted outside the tree";
      ASSERT_EQ(ReadFile(bait), infected);
      for (const auto& row : view.rows) {
        if (row.outcome == "已清除" || row.outcome == "已隔离") {
          ++actedInside;
          EXPECT_EQ(row.path.rfind(root + "/", 0), 0u) << row.path;
        }
      }
    }
    // Quarantined copies are exactly the quarantines reported.
    if (c.settings.QuarantineVirus) {
      int copies = 0;
      for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home.Path("quarantine"))) ++copies;
      EXPECT_EQ(copies, actedInside);
    }
    EXPECT_GT(actedInside, 0) << "the race never let the scan act: the test proves nothing";
  }
}

TEST_F(HostileTreeTest, AQueuedFolderReplacedByALinkIsNotFollowed) {
  // The same swap, made at a fixed point: after sub/ was queued, before it
  // is walked.
  WriteScanSettings({.ScanAllFiles = true, .ClearVirus = true});
  const std::string infected = ReadFile(WriteVirus("sub/v.exe"));
  test::TempDir outside;
  const std::string bait = outside.Write("v.exe", infected);
  ScanFolder(context, tree.path() + "/");
  ASSERT_EQ(folders, FolderQueue{tree.path() + "/sub/"});
  fs::rename(tree.Path("sub"), tree.Path("moved"));
  fs::create_directory_symlink(outside.path(), tree.Path("sub"));
  RunFolderQueue(context, ScanFolder);
  EXPECT_TRUE(fs::exists(bait));
  EXPECT_EQ(run.ScannedCount, 0);
  EXPECT_TRUE(view.rows.empty());
}

// Makes `levels` nested folders named "d" below `top` without ever naming a
// path longer than one name, and calls `visit` with the descriptor of each
// level (1 = the first "d").
void BuildDeepChain(const std::string& top, int levels, const std::function<void(int, int)>& visit) {
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 1; level <= levels && fd >= 0; ++level) {
    ::mkdirat(fd, "d", 0755);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    visit(level, fd);
  }
  if (fd >= 0) ::close(fd);
}

// Removes such a chain bottom-up, again one name at a time.
void RemoveDeepChain(const std::string& top) {
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  int depth = 0;
  for (int next; fd >= 0 && (next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY)) >= 0; ++depth) {
    ::close(fd);
    fd = next;
  }
  for (; fd >= 0; --depth) {
    ::unlinkat(fd, "v.exe", 0);
    ::unlinkat(fd, "bottom.txt", 0);
    if (depth == 0) break;
    const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = up;
    ::unlinkat(fd, "d", AT_REMOVEDIR);
  }
  if (fd >= 0) ::close(fd);
}

TEST_F(HostileTreeTest, ATreeDeeperThanAPathCanNameIsScannedToTheBottom) {
  const std::string infected = ReadFile(WriteVirus("seed.exe"));
  fs::remove(tree.Path("seed.exe"));
  constexpr int kLevels = 2200, kInfectedLevel = 2100;
  BuildDeepChain(tree.path(), kLevels, [&](int level, int fd) {
    const char* name = level == kInfectedLevel ? "v.exe" : level == kLevels ? "bottom.txt" : nullptr;
    if (!name) return;
    const int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, infected.data(), infected.size()), static_cast<ssize_t>(infected.size()));
    ::close(file);
  });
  std::string deep = tree.path() + "/";
  for (int level = 1; level <= kInfectedLevel; ++level) deep += "d/";
  ASSERT_GT(deep.size(), static_cast<size_t>(PATH_MAX));

  context.readSettings = [] { return ScanSettings{.ScanAllFiles = true, .IgnoreVirus = true}; };
  context.problems = &problems;
  EXPECT_TRUE(ScanPaths(context, {tree.path()}, ScanFolder, problems));
  RemoveDeepChain(tree.path());

  EXPECT_EQ(run.ScannedCount, 2);  // v.exe and bottom.txt, the same bytes
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.rows[0].path, deep + "v.exe");
  EXPECT_EQ(run.UnreadableFolders, 0);
  EXPECT_TRUE(problems.folders.empty());
}

TEST_F(HostileTreeTest, UnreadableFilesAndFoldersAreCountedAndReported) {
  // As a user who may read neither: the run says what it could not read,
  // while every file it could read is scanned as before.
  const std::string infected = WriteVirus("open/v.exe");
  tree.Write("open/secret.exe", "x");
  tree.Write("locked/inside.exe", "x");
  for (const auto& folder : {tree.path(), tree.Path("open"), home.path()}) ::chmod(folder.c_str(), 0755);
  ::chmod(tree.Path("open/v.exe").c_str(), 0644);
  ::chmod(tree.Path("open/secret.exe").c_str(), 0600);
  ::chmod(tree.Path("locked").c_str(), 0700);
  context.readSettings = [] { return ScanSettings{.IgnoreVirus = true}; };
  context.problems = &problems;

  const auto rc = test::RunUnprivileged([&] {
    ScanPaths(context, {tree.path()}, ScanFolder, problems);
    int faults = 0;
    if (run.ScannedCount != 2 || run.VirusCount != 1) faults |= 1;
    if (run.UnreadableFiles != 1 || problems.files != std::vector<std::string>{tree.Path("open/secret.exe")})
      faults |= 2;
    if (run.UnreadableFolders != 1 || problems.folders != std::vector<std::string>{tree.Path("locked") + "/"})
      faults |= 4;
    return faults;
  });
  if (!rc) GTEST_SKIP() << "needs root, to run the scan as a user who may not read the locked files";
  EXPECT_EQ(*rc, 0);
  (void)infected;
}

}  // namespace
}  // namespace zq
