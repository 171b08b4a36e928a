#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeRunView.h"
#include "ScanTestSupport.h"
#include "platform/Clock.h"
#include "platform/Yield.h"
#include "scan/ScanRunner.h"
#include "storage/Settings.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

using Events = std::vector<std::string>;

class ScanRunnerTest : public ::testing::Test, protected test::ScanFixture {
 protected:
  ScanRunnerTest() {
    SetClockHandler([this] { return now; });
    WriteScanSettings({.IgnoreVirus = true});
    WriteSetting(SettingKey::CheckLowCPU, "0");
  }
  ~ScanRunnerTest() override {
    SetYieldHandler({});
    SetClockHandler({});
  }

  // Stop is pressed as the walk reaches the n-th file to examine: that file
  // and everything after it are left alone.
  void StopAtFile(int n) {
    runner.Context().readSettings = [this, n, reads = 0]() mutable {
      if (++reads == n) runner.Stop();
      return ReadScanSettings();
    };
  }

  // Every detection asks; Stop is pressed while the first question waits,
  // which is then answered as closed.
  void StopAtFirstAlert() {
    WriteScanSettings({.AlertVirus = true});
    window.onAlert = [this] { runner.Stop(); };
  }

  ScanRunServices Services() {
    return {
        .setPriority =
            [this](ProcessPriority p) {
              window.events.push_back(p == ProcessPriority::kNormal ? "priority normal" : "priority below");
              return true;
            },
        .trimWorkingSet = [this] { window.events.push_back("trim"); },
        .listProcesses = [this] { return processes; },
        .processModules = [this](int pid) -> std::optional<std::vector<std::string>> {
          const auto it = modules.find(pid);
          if (it == modules.end()) return std::nullopt;
          return it->second;
        },
        .readMounts = [this] { return mounts; },
    };
  }

  std::vector<std::string> RowPaths() const {
    std::vector<std::string> paths;
    for (const auto& row : window.rows) paths.push_back(row.path);
    return paths;
  }
  std::vector<std::string> SortedRowPaths() const {
    auto paths = RowPaths();
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  std::string History(SettingKey key) const { return Settings::Live().Text(key); }

  int64_t now = 1000;
  std::optional<std::vector<int>> processes = std::vector<int>{};
  std::map<int, std::vector<std::string>> modules;
  MountTable mounts;
  test::FakeRunView window;
  FolderTree folderTree;
  ScanRunner runner{window, run, folders, folderTree, Services()};
};

const Events kEndSteps = {"scan buttons", "priority normal", "now 扫描结束。",
                          "tick rows",    "exit on",         "trim"};

Events Joined(Events head, const Events& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(ScanSummaryTest, TitleAndMessageTexts) {
  EXPECT_EQ(SummaryTitle(true), "扫描中止");
  EXPECT_EQ(SummaryTitle(false), "扫描完成");
  EXPECT_EQ(SummaryMessage(1234, 2), "已扫描 1234 个文件，发现 2 个病毒。");
  EXPECT_EQ(SummaryMessage(0, 0), "已扫描 0 个文件，发现 0 个病毒。");
  // What could not be read is told, never hidden behind a clean count.
  RunState unread;
  unread.ScannedCount = 5;
  EXPECT_EQ(SummaryMessage(unread), "已扫描 5 个文件，发现 0 个病毒。");
  unread.UnreadableFiles = 3;
  EXPECT_EQ(SummaryMessage(unread), "已扫描 5 个文件，发现 0 个病毒。\n3 个文件无法读取。");
  unread.UnreadableFolders = 1;
  EXPECT_EQ(SummaryMessage(unread), "已扫描 5 个文件，发现 0 个病毒。\n3 个文件、1 个文件夹无法读取。");
  unread.UnreadableFiles = 0;
  EXPECT_EQ(SummaryMessage(unread), "已扫描 5 个文件，发现 0 个病毒。\n1 个文件夹无法读取。");
}

TEST_F(ScanRunnerTest, FullDiskScanWalksEveryDriveWithinItsOwnMountAndEndsInOrder) {
  WriteSetting(SettingKey::CheckLowCPU, "1");
  const std::string a = WriteVirus("disk/a.exe");
  const std::string b = WriteVirus("disk/sub/b.exe");
  const std::string c = WriteVirus("disk/home/c.exe");  // a drive of its own below the first
  WriteVirus("disk/proc/p.exe");                        // a mount that is no drive: never walked
  const std::string d = WriteVirus("other/d.exe");
  mounts.drives = {{tree.Path("disk"), DriveType::Fixed},
                   {tree.Path("disk/home"), DriveType::Fixed},
                   {tree.Path("other"), DriveType::Removable}};
  mounts.mountPoints = {tree.Path("disk"), tree.Path("disk/home"), tree.Path("disk/proc"),
                        tree.Path("other")};
  folders.push_back(tree.Path("disk/proc/"));  // left by a stopped run: not walked
  window.timeUsed = "7:07:07";
  now = 1000;
  SetYieldHandler([this] { now += 1; });

  EXPECT_TRUE(runner.FullDiskScan());

  std::vector<std::string> expected{a, b, c, d};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SortedRowPaths(), expected);
  EXPECT_EQ(run.ScannedCount, 4);
  EXPECT_EQ(window.events,
            Joined({"exit off", "result page", "state panel", "priority below", "clear rows", "files 0",
                    "viruses 0", "history " + window.timeUsed + " 4个 4个", "summary 扫描完成"},
                   kEndSteps));
  EXPECT_EQ(window.summaryMessage, "已扫描 4 个文件，发现 4 个病毒。");
  EXPECT_NE(window.timeUsed, "7:07:07");  // shown as files were examined
  EXPECT_EQ(History(SettingKey::LastScanUsedTime), window.timeUsed);
  EXPECT_EQ(History(SettingKey::LastScanFiles), "4");
  EXPECT_EQ(History(SettingKey::LastDetectedSpywares), "4");
  for (const auto& row : window.rows) EXPECT_TRUE(row.ticked);
  EXPECT_TRUE(window.exitEnabled);
  EXPECT_FALSE(window.scanState);
  EXPECT_TRUE(folders.empty());
}

TEST_F(ScanRunnerTest, ARunStoppedAtOnceReportsTheStopAndKeepsThePreviousTimeText) {
  WriteVirus("disk/a.exe");
  mounts.drives = {{tree.Path("disk"), DriveType::Fixed}};
  mounts.mountPoints = {tree.Path("disk")};
  window.timeUsed = "0:12:34";  // from the run before
  window.rows.push_back({"1", "old", "Old", "未清除"});
  StopAtFile(1);

  EXPECT_TRUE(runner.FullDiskScan());

  EXPECT_TRUE(window.rows.empty());  // emptied at the start
  EXPECT_EQ(window.summaryTitle, "扫描中止");
  EXPECT_EQ(window.summaryMessage, "已扫描 0 个文件，发现 0 个病毒。");
  EXPECT_EQ(History(SettingKey::LastScanUsedTime), "0:12:34");
  EXPECT_EQ(History(SettingKey::LastScanFiles), "0");
  EXPECT_EQ(window.history.files, "0个");
  EXPECT_EQ(window.history.timeUsed, "0:12:34");
}

TEST_F(ScanRunnerTest, TheLowPriorityIsOnlyAskedForWhenCheckLowCpuIsOne) {
  for (const char* value : {"0", "2", "10"}) {
    SCOPED_TRACE(value);
    WriteSetting(SettingKey::CheckLowCPU, value);
    window.events.clear();
    runner.FullDiskScan();
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "priority below"), 0);
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "priority normal"), 1);
  }
}

TEST_F(ScanRunnerTest, MemoryScanExaminesEveryModuleOfEveryReadableProcess) {
  const std::string shared = WriteVirus("lib/shared.dll", "Shared.Virus");
  const std::string clean = WriteCleanPe("bin/app.exe");
  const std::string unselected = WriteVirus("lib/libz.so");  // no executable extension
  processes = std::vector<int>{10, 20, 30};
  modules[10] = {clean, shared, unselected};
  // 20 cannot be read (gone, or another user's): skipped without a word
  modules[30] = {shared};

  EXPECT_TRUE(runner.MemoryScan());

  EXPECT_EQ(RowPaths(), (std::vector<std::string>{shared, shared}));
  EXPECT_EQ(run.ScannedCount, 3);
  EXPECT_EQ(run.VirusCount, 2);
  EXPECT_EQ(window.summaryMessage, "已扫描 3 个文件，发现 2 个病毒。");
  EXPECT_EQ(window.events,
            Joined({"exit off", "result page", "state panel", "clear rows", "files 0", "viruses 0",
                    "history " + window.timeUsed + " 3个 2个", "summary 扫描完成"},
                   kEndSteps));
}

// Opening is itself an act for some devices (a render node, a sound card)
// and a FIFO may block: the type is looked at first, so neither is opened.
TEST_F(ScanRunnerTest, MemoryScanNeverOpensFifosOrDevices) {
  WriteScanSettings({.ScanAllFiles = true, .IgnoreVirus = true});
  const std::string fifo = tree.Path("mapped-pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(fifo, tree.Path("mapped-link"));
  const std::string real = WriteVirus("lib/real.so");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, tree.path().c_str(), IN_OPEN), 0);
  processes = std::vector<int>{1};
  modules[1] = {fifo, tree.Path("mapped-link"), real};

  runner.MemoryScan();

  std::vector<std::string> opened;
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  while ((n = ::read(watch, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0) opened.emplace_back(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "mapped-pipe"), 0);
  EXPECT_EQ(RowPaths(), std::vector<std::string>{real});  // the rest of the run goes on
  EXPECT_EQ(run.UnreadableFiles, 0);
}

// The quarantine holds the only copies a restore can bring back: no run
// examines its files, whatever path leads there.
TEST_F(ScanRunnerTest, NoRunExaminesTheQuarantineFolder) {
  namespace fs = std::filesystem;
  WriteScanSettings({.ScanAllFiles = true, .ClearVirus = true});
  const std::string outside = WriteVirus("drive/v.exe");
  fs::create_directory(home.Path("quarantine"));
  const std::string kept = home.Path("quarantine/ABCDEFGH.tmp");
  fs::copy_file(WriteVirus("staged.exe"), kept);
  fs::create_directory_symlink(home.Path("quarantine"), tree.Path("drive/qlink"));
  fs::create_symlink(kept, tree.Path("kept-link.exe"));

  mounts.drives = {{tree.Path("drive"), DriveType::Fixed}, {home.path(), DriveType::Fixed}};
  mounts.mountPoints = {tree.Path("drive"), home.path()};
  ASSERT_TRUE(runner.FullDiskScan());
  EXPECT_EQ(RowPaths(), std::vector<std::string>{outside});
  EXPECT_TRUE(fs::exists(kept));

  processes = std::vector<int>{1};
  modules[1] = {kept};
  ASSERT_TRUE(runner.MemoryScan());
  EXPECT_EQ(run.ScannedCount, 0);

  ASSERT_TRUE(runner.DropScan({tree.Path("drive/qlink"), tree.Path("kept-link.exe"), kept}));
  EXPECT_EQ(run.ScannedCount, 0);
  EXPECT_TRUE(window.rows.empty());
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(ScanRunnerTest, MemoryScanStopsBeforeTheNextModuleAndProcess) {
  const std::string first = WriteVirus("lib/a.dll");
  const std::string second = WriteVirus("lib/b.dll");
  processes = std::vector<int>{1, 2};
  modules[1] = {first, second};
  modules[2] = {second};
  WriteSetting(SettingKey::CheckLowCPU, "0");
  StopAtFirstAlert();

  runner.MemoryScan();

  EXPECT_EQ(RowPaths(), std::vector<std::string>{first});
  EXPECT_EQ(window.summaryTitle, "扫描中止");
}

TEST_F(ScanRunnerTest, UnreadableProcessesRestoreTheWindowWithoutHistoryOrSummary) {
  WriteSetting(SettingKey::CheckLowCPU, "1");
  WriteSetting(SettingKey::LastScanFiles, "77");
  processes = std::nullopt;

  EXPECT_FALSE(runner.MemoryScan());

  EXPECT_EQ(window.events, (Events{"exit off", "result page", "state panel", "priority below", "clear rows",
                                   "files 0", "viruses 0", "info 无法读取内存，请确认有足够的权限",
                                   "scan buttons", "priority normal", "exit on"}));
  EXPECT_TRUE(window.exitEnabled);
  EXPECT_FALSE(window.scanState);
  EXPECT_EQ(History(SettingKey::LastScanFiles), "77");
  EXPECT_FALSE(runner.Running());
}

TEST_F(ScanRunnerTest, DropScanExaminesFilesWhateverTheirNameWalksFoldersAndSkipsTheRest) {
  const std::string loose = WriteVirus("drop/notes.txt", "Loose");
  const std::string inFolder = WriteVirus("drop/dir/x/v.exe");
  WriteVirus("drop/dir/x/skipped.txt");  // in a folder: the extension decides
  WriteVirus("leftover/l.exe");
  folders.push_back(tree.Path("leftover/"));  // a stopped run's leftovers are not walked
  const std::string fifo = tree.Path("drop/fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  EXPECT_TRUE(runner.DropScan({tree.Path("drop/missing.exe"), fifo, tree.Path("drop/dir"), loose}));

  EXPECT_EQ(RowPaths(), (std::vector<std::string>{inFolder, loose}));
  EXPECT_EQ(run.ScannedCount, 2);
  EXPECT_EQ(window.events,
            Joined({"exit off", "result page", "state panel", "clear rows", "files 0", "viruses 0",
                    "history " + window.timeUsed + " 2个 2个", "summary 扫描完成"},
                   kEndSteps));
  EXPECT_TRUE(folders.empty());
}

TEST_F(ScanRunnerTest, StopEndsADropScanBeforeTheNextPathFileOrFolder) {
  const std::string first = WriteVirus("one.txt");
  const std::string second = WriteVirus("two.txt");
  StopAtFirstAlert();

  runner.DropScan({first, second, tree.path()});

  EXPECT_EQ(RowPaths(), std::vector<std::string>{first});
  EXPECT_EQ(window.summaryTitle, "扫描中止");
}

TEST_F(ScanRunnerTest, ClosingTheFolderDialogEndsTheCustomScanWithNothingElse) {
  mounts.drives = {{tree.path(), DriveType::Fixed}};
  mounts.mountPoints = {tree.path()};
  WriteVirus("a.exe");
  window.onSelectFolders = [](FolderTree& t) {
    EXPECT_TRUE(t.IsLoaded());  // loaded before it is shown
    return false;
  };

  EXPECT_FALSE(runner.CustomScan());

  EXPECT_EQ(window.events, (Events{"exit off", "folder dialog", "exit on"}));
  EXPECT_TRUE(window.rows.empty());
  EXPECT_EQ(History(SettingKey::LastScanFiles), "");
}

// The program was told to end while the folder dialog was open: the dialog
// returns (its OK pressed, or its window taken away) into a program that is
// ending, and no scan starts.
TEST_F(ScanRunnerTest, AnExitWhileTheFolderDialogIsOpenStartsNoScan) {
  mounts.drives = {{tree.path(), DriveType::Fixed}};
  mounts.mountPoints = {tree.path()};
  const std::string virus = WriteVirus("a.exe");
  WriteScanSettings({.ClearVirus = true});
  window.onSelectFolders = [this](FolderTree&) {
    runner.Close();
    return true;
  };

  EXPECT_FALSE(runner.CustomScan());

  EXPECT_EQ(window.events, (Events{"exit off", "folder dialog"}));
  EXPECT_TRUE(fs::exists(virus));
  EXPECT_EQ(History(SettingKey::LastScanFiles), "");
  EXPECT_FALSE(runner.Running());
}

TEST_F(ScanRunnerTest, NothingTickedStillRunsAndReportsNoFiles) {
  mounts.drives = {{tree.path(), DriveType::Fixed}};
  mounts.mountPoints = {tree.path()};
  WriteVirus("a.exe");
  window.onSelectFolders = [](FolderTree& t) {
    t.SetTicked(FolderTree::Root(), false);
    return true;
  };

  EXPECT_TRUE(runner.CustomScan());

  EXPECT_EQ(window.events,
            Joined({"exit off", "folder dialog", "result page", "state panel", "clear rows", "files 0",
                    "viruses 0", "history " + window.timeUsed + " 0个 0个", "summary 扫描完成"},
                   kEndSteps));
  EXPECT_EQ(window.summaryMessage, "已扫描 0 个文件，发现 0 个病毒。");
}

TEST_F(ScanRunnerTest, ASecondRunCannotStartInsideARun) {
  WriteVirus("disk/a.exe");
  mounts.drives = {{tree.Path("disk"), DriveType::Fixed}};
  mounts.mountPoints = {tree.Path("disk")};
  std::vector<bool> nested;
  // The window is shown a row while the run goes on.
  window.onRow = [&] {
    if (nested.empty()) {
      nested.push_back(runner.Running());
      nested.push_back(runner.MemoryScan());
      nested.push_back(runner.DropScan({tree.path()}));
    }
  };

  EXPECT_TRUE(runner.FullDiskScan());

  EXPECT_EQ(nested, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "summary 扫描完成"), 1);
  EXPECT_FALSE(runner.Running());
}

// --- runs on their own threads --------------------------------------------

class AsyncRunTest : public ScanRunnerTest {
 protected:
  AsyncRunTest() {
    runner.SetWake([this] { wakes.fetch_add(1); });
    runner.SetFinishedHook([this] { window.events.push_back("finished hook"); });
  }
  // The window thread's event loop, until `done` or 10 s.
  bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 10000 && !done(); ++i) {
      runner.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // A dropped folder with two detections that ask, the first held open.
  std::vector<std::string> StartWithAQuestionWaiting() {
    WriteScanSettings({.ClearVirus = false, .AlertVirus = true});
    const std::vector<std::string> files = {WriteVirus("drop/a.exe"), WriteVirus("drop/b.exe")};
    window.holdAlerts = true;
    EXPECT_TRUE(runner.DropScan({tree.Path("drop")}));
    EXPECT_TRUE(runner.Running());
    EXPECT_TRUE(PumpUntil([this] { return !window.heldAnswers.empty(); }));
    return files;
  }
  std::atomic<int> wakes{0};
};

TEST_F(AsyncRunTest, AStartReturnsAtOnceAndTheEndStepsFollowOnThePump) {
  const std::string virus = WriteVirus("disk/a.exe");
  mounts.drives = {{tree.Path("disk"), DriveType::Fixed}};
  mounts.mountPoints = {tree.Path("disk")};
  ASSERT_TRUE(runner.FullDiskScan());
  EXPECT_TRUE(runner.Running());
  EXPECT_FALSE(runner.FullDiskScan());  // one run at a time
  ASSERT_TRUE(PumpUntil([this] { return !runner.Running(); }));
  EXPECT_GE(wakes.load(), 1);  // the end asked for the window's attention
  EXPECT_EQ(RowPaths(), std::vector<std::string>{virus});
  const auto summary = std::find(window.events.begin(), window.events.end(), "summary 扫描完成");
  const auto hook = std::find(window.events.begin(), window.events.end(), "finished hook");
  ASSERT_NE(summary, window.events.end());
  EXPECT_EQ(hook, window.events.end() - 1);  // after every end step
}

TEST_F(AsyncRunTest, StopWhileAQuestionWaitsWithdrawsItAndActsOnNothing) {
  WriteScanSettings({.ClearVirus = true, .AlertVirus = true});
  const std::vector<std::string> files = {WriteVirus("drop/a.exe"), WriteVirus("drop/b.exe")};
  window.holdAlerts = true;
  ASSERT_TRUE(runner.DropScan({tree.Path("drop")}));
  // The clear happens before the question, for the first file walked only
  // (which one that is, the folder's listing decides).
  ASSERT_TRUE(PumpUntil([this] { return !window.heldAnswers.empty(); }));
  runner.Stop();
  window.heldAnswers[0](AlertChoice::Quarantine);  // too late: withdrawn
  ASSERT_TRUE(PumpUntil([this] { return !runner.Running(); }));
  EXPECT_EQ(window.heldAnswers.size(), 1u);  // the second file was never asked about
  EXPECT_EQ(window.summaryTitle, "扫描中止");
  EXPECT_NE(std::find(window.events.begin(), window.events.end(), "alert withdrawn"), window.events.end());
  // One row for the clear, one for the question answered as closed.
  ASSERT_EQ(window.rows.size(), 2u);
  EXPECT_EQ(window.rows[1].outcome, "未清除");
  EXPECT_EQ(window.rows[1].path, window.rows[0].path);
  const std::string& second = window.rows[0].path == files[0] ? files[1] : files[0];
  EXPECT_FALSE(fs::exists(window.rows[0].path));
  EXPECT_TRUE(fs::exists(second));
}

TEST_F(AsyncRunTest, CloseEndsARunWithoutEndStepsAndRefusesLaterStarts) {
  const auto files = StartWithAQuestionWaiting();
  WriteSetting(SettingKey::LastScanFiles, "77");
  const auto started = std::chrono::steady_clock::now();
  runner.Close();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_FALSE(runner.Running());
  window.heldAnswers[0](AlertChoice::Clear);  // the question outlived the run
  runner.Pump();
  for (const auto& file : files) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(window.summaryTitle, "");
  EXPECT_EQ(History(SettingKey::LastScanFiles), "77");
  EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "finished hook"), 0);
  EXPECT_FALSE(runner.DropScan({tree.path()}));
  EXPECT_FALSE(runner.FullDiskScan());
}

// Whole drives show how much of their used inodes was walked; a drop scan,
// whose length nobody knows, a busy bar.
TEST_F(AsyncRunTest, TheProgressFollowsTheWalkOfWholeDrives) {
  for (int i = 0; i < 200; ++i) tree.Write("disk/d" + std::to_string(i % 10) + "/f" + std::to_string(i), "x");
  mounts.drives = {{tree.Path("disk"), DriveType::Fixed}};
  mounts.mountPoints = {tree.Path("disk")};
  ASSERT_TRUE(runner.FullDiskScan());
  ASSERT_TRUE(PumpUntil([this] { return !runner.Running(); }));
  ASSERT_FALSE(window.progress.empty());
  EXPECT_EQ(window.progress.back(), 1000);
  for (size_t i = 0; i + 1 < window.progress.size(); ++i) {
    EXPECT_GE(window.progress[i], -1);
    EXPECT_LE(window.progress[i], 999);
    if (i > 0 && window.progress[i - 1] >= 0) {
      EXPECT_GE(window.progress[i], window.progress[i - 1]);
    }
  }

  window.progress.clear();
  ASSERT_TRUE(runner.DropScan({tree.Path("disk")}));
  ASSERT_TRUE(PumpUntil([this] { return !runner.Running(); }));
  EXPECT_EQ(window.progress, std::vector<int>{-1});
}

// What a termination signal's handler does, before the window thread has
// seen the signal: the run acts on nothing more, even on an answer the user
// gives meanwhile, and the window takes none of its end steps.
TEST_F(AsyncRunTest, ASignalStopsTheRunBeforeTheWindowSeesIt) {
  const auto files = StartWithAQuestionWaiting();
  WriteSetting(SettingKey::LastScanFiles, "77");
  run.StopRequested = true;
  runner.ClosingFlag() = true;
  window.heldAnswers[0](AlertChoice::Clear);
  for (int i = 0; i < 50; ++i) {
    runner.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(runner.Running());  // the exit, not the pump, ends it
  EXPECT_FALSE(runner.DropScan({tree.path()}));
  runner.Close();
  for (const auto& file : files) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(window.summaryTitle, "");
  EXPECT_EQ(History(SettingKey::LastScanFiles), "77");
}

// New signatures wait for the run whose checkers use the old ones.
TEST_F(AsyncRunTest, WorkForWhenIdleWaitsForTheRunsEnd) {
  int ran = 0;
  runner.WhenIdle([&ran] { ++ran; });
  EXPECT_EQ(ran, 1);  // nothing running: at once

  StartWithAQuestionWaiting();
  runner.WhenIdle([&] {
    ++ran;
    window.events.push_back("idle job");
  });
  EXPECT_EQ(ran, 1);
  window.heldAnswers[0](AlertChoice::Ignore);
  ASSERT_TRUE(PumpUntil([this] { return window.heldAnswers.size() == 2; }));
  window.heldAnswers[1](AlertChoice::Ignore);
  ASSERT_TRUE(PumpUntil([this] { return !runner.Running(); }));
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(window.events.end()[-2], "idle job");
  EXPECT_EQ(window.events.end()[-1], "finished hook");
}

// A stopped run holds no folder open: a scanned stick can be unmounted.
TEST_F(AsyncRunTest, AStoppedRunLetsGoOfEveryFolderItHeld) {
  const auto openUnder = [this] {
    int count = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const auto target = fs::read_symlink(fd.path(), error).string();
      if (!error && target.rfind(tree.path(), 0) == 0) ++count;
    }
    return count;
  };
  StartWithAQuestionWaiting();
  EXPECT_GT(openUnder(), 0);
  runner.Stop();
  ASSERT_TRUE(PumpUntil([this] { return !runner.Running(); }));
  EXPECT_EQ(openUnder(), 0);
}

}  // namespace
}  // namespace zq
