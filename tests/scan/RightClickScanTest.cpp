/*
 * Tests the context-menu scan. ScanRunner scans a file or a folder and fills FakeResultWindow with
 * one row per examined file. HandOffPoll takes requests queued by HandOffRequest and runs them one
 * at a time. FakeResultWindow records each open and show as a string, so tests compare the exact
 * sequence, including the rows present when the window was shown. RCS.ini starts with RC and
 * WRFlag at 0, and tests read these back to see whether a request is still waiting.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeRunView.h"
#include "ScanTestSupport.h"
#include "platform/Ini.h"
#include "platform/Yield.h"
#include "scan/HandOff.h"
#include "scan/HandOffPoll.h"
#include "scan/ScanRunner.h"
#include "storage/Profile.h"
#include "storage/Settings.h"

namespace zq {
namespace {

// The context-menu result window: its rows, and when it was opened and shown.
class FakeResultWindow : public RightClickResultView {
 public:
  // The three strings passed to AddRightClickRow.
  struct Row {
    std::string id, path, verdict;
  };
  int RightClickRowCount() const override { return static_cast<int>(rows.size()); }
  void AddRightClickRow(const std::string& id, const std::string& path, const std::string& verdict) override {
    rows.push_back({id, path, verdict});
  }
  void OpenRightClickResult() override {
    rows.clear();  // a newly loaded window starts empty
    events.push_back("open");
  }
  void ShowRightClickResult() override {
    std::string shown = "shown";
    // Builds a string such as "shown 1:<verdict>", recording which rows existed at the moment the
    // window was shown.
    for (const auto& r : rows) shown += " " + r.id + ":" + r.verdict;
    events.push_back(shown);
    // Lets a test run code while the window is shown, such as a nested poll tick.
    if (onShow) onShow();
  }
  std::vector<Row> rows;
  std::vector<std::string> events;
  std::function<void()> onShow;
};

class RightClickScanTest : public ::testing::Test, protected test::ScanFixture {
 protected:
  RightClickScanTest() {
    // Detections are ignored unless a case rewrites the settings.
    WriteScanSettings({.IgnoreVirus = true});
    WriteSetting(SettingKey::CheckLowCPU, "0");
    home.Write("RCS.ini", "[Normal]\r\nWRFlag=0\r\nRC=0\r\n");
  }
  ~RightClickScanTest() override {
    SetYieldHandler({});
    // Clears the yield handler and releases any hand-off batch, so a case that fails midway leaves
    // neither to the next case.
    ReleaseHandOffBatch();
  }

  test::FakeRunView window;
  FakeResultWindow result;
  FolderTree folderTree;
  // Members are built in declaration order, so window, result and folderTree must be declared
  // before runner and poll, which hold them.
  ScanRunner runner{window, run, folders, folderTree};
  HandOffPoll poll{runner, result};
};

TEST_F(RightClickScanTest, AFileIsARunOfItsOwnWithOneRowAndTheWindowShownLast) {
  const std::string clean = WriteCleanPe("clean.txt");  // any extension is examined
  ASSERT_TRUE(runner.RightClickScanFile(clean, result));
  // One open, then one show, with row 1 carrying the verdict a clean file gets.
  EXPECT_EQ(result.events, (std::vector<std::string>{"open", "shown 1:安全"}));
  EXPECT_EQ(run.ScannedCount, 1);
  EXPECT_TRUE(window.exitEnabled);
  // The window was shown after the run's end steps: history written, panels back.
  EXPECT_EQ(Settings::Live().Text(SettingKey::LastScanFiles), "1");
  EXPECT_FALSE(window.scanState);
}

TEST_F(RightClickScanTest, TheQuarantineFolderAndItsFilesAreNotExamined) {
  WriteScanSettings({.ScanAllFiles = true, .ClearVirus = true});
  // A copy of a virus is staged under the quarantine folder with a quarantine-style name.
  // ClearVirus is on, so any examination of it would act on it.
  std::filesystem::create_directory(home.Path("quarantine"));
  const std::string kept = home.Path("quarantine/ABCDEFGH.tmp");
  std::filesystem::copy_file(WriteVirus("staged.exe"), kept);

  ASSERT_TRUE(runner.RunRightClickFolderScan(home.path(), result));
  EXPECT_TRUE(window.rows.empty());  // the program folder's own files are clean
  // Scanning the whole program folder gives no result row for the staged copy.
  for (const auto& row : result.rows) EXPECT_NE(row.path, kept);

  ASSERT_TRUE(runner.RunRightClickFolderScan(home.Path("quarantine"), result));
  // Scanning the quarantine folder itself examines nothing.
  EXPECT_EQ(run.ScannedCount, 0);
  EXPECT_TRUE(result.rows.empty());

  // Naming the staged copy directly also skips it, and it still exists afterwards.
  ASSERT_TRUE(runner.RightClickScanFile(kept, result));
  EXPECT_EQ(run.ScannedCount, 0);
  EXPECT_TRUE(result.rows.empty());
  EXPECT_TRUE(window.rows.empty());
  EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST_F(RightClickScanTest, AFolderListsEveryExaminedFileWithItsVerdict) {
  const std::string virus = WriteVirus("tree/sub/v.exe", "Trojan.RC");
  WriteCleanPe("tree/c.exe");
  tree.Write("tree/notes.txt", "not examined: not an executable extension");

  // A trailing slash on the folder path is accepted.
  ASSERT_TRUE(runner.RunRightClickFolderScan(tree.Path("tree") + "/", result));

  // Two rows only: notes.txt is not examined because only ScanAllFiles would take it.
  ASSERT_EQ(result.rows.size(), 2u);
  std::vector<std::string> verdicts;
  for (const auto& r : result.rows) verdicts.push_back(r.verdict);
  std::sort(verdicts.begin(), verdicts.end());
  EXPECT_EQ(verdicts, (std::vector<std::string>{"Trojan.RC", "安全"}));
  ASSERT_EQ(window.rows.size(), 1u);  // the detection's handling row on the main window
  EXPECT_EQ(window.rows[0].path, virus);
  // The folder queue is drained by the end of the run.
  EXPECT_TRUE(folders.empty());
}

TEST_F(RightClickScanTest, APollTakesEveryRequestInOrderAndFreesTheFile) {
  const std::string first = WriteCleanPe("one.exe");
  const std::string folder = tree.Path("dir");
  WriteCleanPe("dir/two.exe");
  ASSERT_TRUE(HandOffRequest(first));
  ASSERT_TRUE(HandOffRequest(folder));
  // The third request names a path that does not exist.
  ASSERT_TRUE(HandOffRequest(tree.Path("gone.exe")));

  // A single tick takes all three requests, in the order they were made.
  poll.Tick();

  EXPECT_EQ(result.events, (std::vector<std::string>{"open", "shown 1:安全", "open", "shown 1:安全", "open",
                                                     std::string("shown 1:") + kHandOffMissing}));
  // RC and WRFlag are back to 0 and the batch is released once the tick ends.
  EXPECT_EQ(LookUpIniKey(home.Path("RCS.ini"), "Normal", "RC"), "0");
  EXPECT_EQ(LookUpIniKey(home.Path("RCS.ini"), "Normal", "WRFlag"), "0");
  EXPECT_FALSE(HandOffBatchTaken());
}

TEST_F(RightClickScanTest, TicksDuringABatchAreDroppedAndRequestsMadeMeanwhileWait) {
  const std::string file = WriteCleanPe("a.exe");
  ASSERT_TRUE(HandOffRequest(file));
  int nestedTicks = 0;
  // The result window is open: the poll's timer keeps firing.
  result.onShow = [&] {
    ++nestedTicks;
    // A tick arriving while the batch's window is shown.
    poll.Tick();
  };
  poll.Tick();
  EXPECT_EQ(nestedTicks, 1);
  // Still only the first batch's open and show, so the nested tick was dropped.
  EXPECT_EQ(result.events.size(), 2u) << "a nested tick started another batch";

  // Made after the batch ended, so the next tick takes it, bringing the total to 4 events.
  ASSERT_TRUE(HandOffRequest(file));
  result.onShow = nullptr;
  poll.Tick();
  EXPECT_EQ(result.events.size(), 4u);
}

TEST_F(RightClickScanTest, RequestsWaitWhileAnotherRunIsInProgress) {
  const std::string file = WriteCleanPe("a.exe");
  ASSERT_TRUE(HandOffRequest(file));
  // A drop scan is running; the poll fires while the window shows its row.
  bool polled = false;
  // Fires while the drop scan adds its row, so the poll ticks in the middle of another run.
  window.onRow = [&] {
    if (polled) return;
    polled = true;
    poll.Tick();
  };
  ASSERT_TRUE(runner.DropScan({WriteVirus("dropped.exe")}));
  window.onRow = {};
  EXPECT_TRUE(polled);
  // The request was not taken during the drop scan: no result window was opened.
  EXPECT_TRUE(result.events.empty());
  // RC still 1 shows the request is still waiting.
  EXPECT_EQ(LookUpIniKey(home.Path("RCS.ini"), "Normal", "RC"), "1");

  // With the drop scan finished, the next tick takes the waiting request.
  poll.Tick();
  EXPECT_EQ(result.events, (std::vector<std::string>{"open", "shown 1:安全"}));
}

}  // namespace
}  // namespace zq
