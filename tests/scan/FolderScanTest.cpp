/*
 * Tests the folder walk of a scan. ScanFolder examines the regular files directly inside one
 * folder. It filters them by executable extension unless ScanAllFiles is set, and it appends each
 * subfolder to the fixture's folders queue instead of entering it. RunFolderQueue then drains that
 * queue with the given walk function, so a tree is covered level by level. The tests also cover
 * skipped links, FIFOs, devices and kernel pseudo file systems, the Stop flag, settings read anew
 * for each file, the right-click walk, and shortening of the label. The fixture clears the yield
 * handler after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "ScanTestSupport.h"
#include "platform/Yield.h"
#include "scan/FolderScan.h"
#include "scan/ScanRun.h"
#include "scan/ScanText.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

class FolderScanTest : public ::testing::Test, protected test::ScanFixture {
 protected:
  ~FolderScanTest() override { SetYieldHandler({}); }

  // The trailing "/" is the form ScanFolder expects; for a tree at /t a child becomes
  // "/t/SETUP.EXE".
  std::string Folder() const { return tree.path() + "/"; }

  // The scan run's queue loop, as the full-disk and custom runs drive it.
  void RunQueue(FolderWalk walk) { RunFolderQueue(context, walk); }

  std::vector<std::string> Examined() const {
    // Sorted, because the order in which the directory is listed is not fixed.
    auto paths = view.nowScanningHistory;
    std::sort(paths.begin(), paths.end());
    return paths;
  }
};

TEST_F(FolderScanTest, ExecutableExtensionsSelectFilesUnlessAllFilesAreScanned) {
  // Extensions match regardless of case, and a dot-name such as ".hidden.exe" counts as well.
  WriteCleanPe("SETUP.EXE");
  WriteCleanPe("x.Dll");
  WriteCleanPe(".hidden.exe");
  tree.Write("readme.txt", "text");
  // "a.exe.bak" and a file named just "exe" have no executable extension and must be skipped.
  tree.Write("a.exe.bak", "text");
  tree.Write("exe", "text");

  WriteScanSettings({.IgnoreVirus = true});
  ScanFolder(context, Folder());
  EXPECT_EQ(Examined(),
            (std::vector<std::string>{Folder() + ".hidden.exe", Folder() + "SETUP.EXE", Folder() + "x.Dll"}));
  EXPECT_EQ(run.ScannedCount, 3);
  EXPECT_EQ(view.scanned, "3");

  // Cleared so that Examined() shows only the second walk.
  view.nowScanningHistory.clear();
  WriteScanSettings({.ScanAllFiles = true, .IgnoreVirus = true});
  ScanFolder(context, Folder());
  EXPECT_EQ(Examined().size(), 6u);
  // ScannedCount is not reset between calls: 3 from the first walk plus all 6 files gives 9.
  EXPECT_EQ(run.ScannedCount, 9);
}

// Dot-folders are where Wine and Proton prefixes and download caches live:
// only "." and ".." are not queued.
TEST_F(FolderScanTest, SubfoldersAreQueuedNotEnteredDotFoldersIncluded) {
  WriteScanSettings({.ScanAllFiles = true, .IgnoreVirus = true});
  WriteVirus("sub/deeper/v.exe");
  WriteVirus(".wine/drive_c/w.exe");
  tree.Write("top.txt", "text");

  ScanFolder(context, Folder());
  // The queue is copied and sorted because the listing order is not fixed.
  FolderQueue queued = folders;
  std::sort(queued.begin(), queued.end());
  EXPECT_EQ(queued, (FolderQueue{Folder() + ".wine/", Folder() + "sub/"}));
  EXPECT_EQ(run.ScannedCount, 1);  // only top.txt: nothing below was entered
  EXPECT_TRUE(view.rows.empty());

  // RunQueue also drains the folders queued while it runs, which reaches both files two levels
  // down: the count grows from 1 to 3.
  RunQueue(ScanFolder);
  EXPECT_EQ(run.ScannedCount, 3);
  std::vector<std::string> found;
  for (const auto& row : view.rows) found.push_back(row.path);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::string>{Folder() + ".wine/drive_c/w.exe", Folder() + "sub/deeper/v.exe"}));
  EXPECT_EQ(run.VirusCount, 2);
  EXPECT_EQ(view.trojans, "2");
}

TEST_F(FolderScanTest, AFolderArgumentWithADoubledSeparatorReportsSingleOnes) {
  WriteScanSettings({.IgnoreVirus = true});
  WriteVirus("sub/v.exe");
  folders.push_back(tree.path() + "//");  // a full-disk run appends one to a queued entry
  RunQueue(ScanFolder);
  ASSERT_EQ(view.rows.size(), 1u);
  // The path built must have a single separator between the folder and "sub".
  EXPECT_EQ(view.rows[0].path, tree.path() + "/sub/v.exe");
}

TEST_F(FolderScanTest, ADeepTreeIsWalkedThroughTheQueue) {
  WriteScanSettings({.IgnoreVirus = true});
  std::string deep;
  // 200 nested "d/" levels, each reached through the queue.
  for (int i = 0; i < 200; ++i) deep += "d/";
  WriteVirus(deep + "v.exe");
  folders.push_back(Folder());
  RunQueue(ScanFolder);
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].path, Folder() + deep + "v.exe");
}

TEST_F(FolderScanTest, LinksFifosAndDevicesAreNeitherOpenedNorQueued) {
  WriteScanSettings({.ScanAllFiles = true, .IgnoreVirus = true});
  test::TempDir elsewhere;
  elsewhere.Write("inner/other.exe", "x");
  const std::string infected = WriteVirus("real/v.exe");
  // A link to a folder, a link to a file, a dangling link, a FIFO and a link to a device all sit
  // next to one real folder.
  fs::create_directory_symlink(elsewhere.Path("inner"), tree.Path("linked-folder"));
  fs::create_symlink(infected, tree.Path("linked.exe"));
  fs::create_symlink(tree.Path("nowhere"), tree.Path("dangling.exe"));
  ASSERT_EQ(::mkfifo(tree.Path("pipe.exe").c_str(), 0600), 0);  // opening it would block
  fs::create_symlink("/dev/zero", tree.Path("zero.exe"));       // reading it would never end

  ScanFolder(context, Folder());
  // Only the real folder is queued, and even with ScanAllFiles nothing is counted, because v.exe
  // lies inside that queued folder.
  EXPECT_EQ(folders, FolderQueue{Folder() + "real/"});
  EXPECT_EQ(run.ScannedCount, 0);
  EXPECT_TRUE(view.rows.empty());
}

TEST_F(FolderScanTest, AFolderThatCannotBeListedChangesNothing) {
  WriteScanSettings({.ScanAllFiles = true});
  // A missing folder and a regular file given as a folder both fail to list.
  ScanFolder(context, tree.Path("missing/"));
  ScanFolder(context, tree.Write("file.exe", "x") + "/");
  EXPECT_EQ(run.ScannedCount, 0);
  EXPECT_TRUE(folders.empty());
  // The files label is never written, so it keeps its starting text.
  EXPECT_EQ(view.scanned, "");
}

TEST_F(FolderScanTest, KernelPseudoFileSystemsAreNotWalked) {
  // /proc/self holds regular files (status, environ, ...) that a walk of
  // every file would otherwise open and read.
  WriteScanSettings({.ScanAllFiles = true});
  for (const char* folder : {"/proc/self/", "/sys/kernel/"}) {
    ScanFolder(context, folder);
    EXPECT_EQ(run.ScannedCount, 0) << folder;
    EXPECT_TRUE(folders.empty()) << folder;
  }
  // After the pseudo file systems are skipped, an ordinary folder is still walked.
  tree.Write("plain.txt", "x");
  ScanFolder(context, Folder());
  EXPECT_EQ(run.ScannedCount, 1);
}

TEST_F(FolderScanTest, StopEndsTheWalkBeforeTheNextEntry) {
  const ScanSettings settings{.ScanAllFiles = true, .IgnoreVirus = true};
  for (int i = 0; i < 10; ++i) tree.Write("f" + std::to_string(i) + ".txt", "x");
  for (int i = 0; i < 5; ++i) fs::create_directory(tree.Path("d" + std::to_string(i)));

  // The Stop button is pressed as the walk reaches the fourth file.
  int reads = 0;
  // The settings are read once per file before it is examined. The fourth read sets Stop, so the
  // fourth file is left alone as well.
  context.readSettings = [&] {
    if (++reads == 4) run.StopRequested = true;
    return settings;
  };
  ScanFolder(context, Folder());
  // No further read happens, so the walk checks Stop before going on to each entry, and the five
  // folders are not reached.
  EXPECT_EQ(reads, 4);
  EXPECT_EQ(run.ScannedCount, 3);  // the fourth is left alone too

  // Stopped before it began: nothing examined, nothing queued.
  run.StopRequested = true;
  folders.clear();
  const int64_t before = run.ScannedCount;
  ScanFolder(context, Folder());
  EXPECT_EQ(run.ScannedCount, before);
  EXPECT_TRUE(folders.empty());
}

TEST_F(FolderScanTest, SettingsAreReadAnewForEveryFile) {
  // The first detection asks; while the alert is open the user switches the
  // settings to "clear", which the walk applies from the next file on.
  WriteScanSettings({.AlertVirus = true});
  WriteVirus("a.exe");
  WriteVirus("b.exe");
  // The hook runs while the first alert is open and writes new settings that the next file picks
  // up.
  view.onAlert = [this] { WriteScanSettings({.ClearVirus = true}); };
  ScanFolder(context, Folder());
  ASSERT_EQ(view.alerts.size(), 1u);
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.rows[0].outcome, "未清除");  // the alert's close counts as Ignore
  EXPECT_EQ(view.rows[1].outcome, "已清除");
  EXPECT_TRUE(fs::exists(view.rows[0].path));
  // The first file stays and the second is deleted under the changed settings.
  EXPECT_FALSE(fs::exists(view.rows[1].path));
}

TEST_F(FolderScanTest, FixedSettingsAreReadOncePerRegularFile) {
  tree.Write("a.txt", "x");
  tree.Write("b.exe", "x");
  fs::create_directory(tree.Path("sub"));
  int reads = 0;
  context.readSettings = [&reads] {
    ++reads;
    return ScanSettings{};
  };
  ScanFolder(context, Folder());
  // Two regular files give two reads and the folder gives none. a.txt is read for yet not counted,
  // so the read comes before the extension filter.
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(run.ScannedCount, 1);
}

TEST_F(FolderScanTest, RightClickWalkListsEveryExaminedFileBeforeItsDetection) {
  WriteScanSettings({.IgnoreVirus = true});
  const std::string infected = WriteVirus("v.exe", "Trojan.RC");
  const std::string clean = WriteCleanPe("c.exe");
  tree.Write("skip.txt", "x");
  // A row listed earlier with id "1", so the walk's rows must be numbered 2 and 3.
  view.rightClickRows.push_back({"1", "/earlier", "安全"});

  RightClickScanFolder(context, Folder());

  // skip.txt is not listed: only the two executables appear after the earlier row.
  ASSERT_EQ(view.rightClickRows.size(), 3u);
  std::vector<std::string> verdicts;
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(view.rightClickRows[i].id, std::to_string(i + 1));
    verdicts.push_back(view.rightClickRows[i].path + " " + view.rightClickRows[i].verdict);
  }
  std::sort(verdicts.begin(), verdicts.end());
  EXPECT_EQ(verdicts, (std::vector<std::string>{clean + " 安全", infected + " Trojan.RC"}));

  const auto listed =
      std::find(view.events.begin(), view.events.end(), "rightclick " + infected + " Trojan.RC");
  const auto handled = std::find(view.events.begin(), view.events.end(), "row " + infected + " 未清除");
  ASSERT_NE(listed, view.events.end());
  ASSERT_NE(handled, view.events.end());
  // The right-click listing of the infected file comes before the result row from handling its
  // detection.
  EXPECT_LT(listed, handled);
}

TEST_F(FolderScanTest, LongPathsAreShortenedInTheNowScanningLabel) {
  WriteScanSettings({.ScanAllFiles = true});
  // An 80-character name makes the path longer than the label allows, and ShortenForLabel cuts it
  // to 60 characters.
  const std::string name(80, 'n');
  const std::string path = tree.Write(name, "x");
  ScanFolder(context, Folder());
  EXPECT_EQ(view.nowScanning, ShortenForLabel(path));
  EXPECT_EQ(view.nowScanning.size(), 60u);
}

}  // namespace
}  // namespace zq
