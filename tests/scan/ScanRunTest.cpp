/*
 * Tests ScanPaths, which takes a list of files and folders, walks each folder through ScanFolder
 * and examines each named file. Paths it cannot use go to a PathProblemReport. RecordedProblems
 * keeps every report in order, so cases check the path, the kind of problem and the reason.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScanTestSupport.h"
#include "platform/Yield.h"
#include "scan/FolderScan.h"
#include "scan/ScanRun.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

struct RecordedProblems : PathProblemReport {
  void ReportPathProblem(const std::string& path, PathProblem problem, const std::string& reason) override {
    reported.push_back({path, problem});
    reasons.push_back(reason);
  }
  std::vector<std::string> reasons;
  std::vector<std::pair<std::string, PathProblem>> reported;
};

class ScanRunTest : public ::testing::Test, protected test::ScanFixture {
 protected:
  ~ScanRunTest() override { SetYieldHandler({}); }
  RecordedProblems problems;
};

TEST_F(ScanRunTest, FoldersAreWalkedWholeAndNamedFilesExaminedWhateverTheirExtension) {
  WriteScanSettings({.IgnoreVirus = true});
  const std::string deep = WriteVirus("tree/a/b/v.exe");
  WriteVirus("tree/skipped.txt");  // in a folder: the extension decides
  const std::string named = WriteVirus("named.txt", "Named.Virus");

  // True when every path was usable.
  EXPECT_TRUE(ScanPaths(context, {tree.Path("tree"), named}, ScanFolder, problems));

  // Two files: the deep virus and the named file. skipped.txt, found inside the folder, is not
  // examined.
  EXPECT_EQ(run.ScannedCount, 2);
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.rows[0].path, deep);
  EXPECT_EQ(view.rows[1].path, named);
  EXPECT_TRUE(folders.empty());
  EXPECT_TRUE(problems.reported.empty());
}

TEST_F(ScanRunTest, UnusablePathsAreReportedAndTheRestScanned) {
  WriteScanSettings({.IgnoreVirus = true});
  const std::string virus = WriteVirus("v.exe");
  const std::string fifo = tree.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // False because two paths were reported, yet the virus listed after them is still scanned.
  EXPECT_FALSE(ScanPaths(context, {tree.Path("missing"), fifo, virus}, ScanFolder, problems));

  ASSERT_EQ(problems.reported.size(), 2u);
  EXPECT_EQ(problems.reported[0], std::make_pair(tree.Path("missing"), PathProblem::Missing));
  EXPECT_EQ(problems.reported[1], std::make_pair(fifo, PathProblem::NotFileOrFolder));
  EXPECT_EQ(run.VirusCount, 1);
}

TEST_F(ScanRunTest, StopEndsTheRunBeforeTheNextPath) {
  WriteScanSettings({.IgnoreVirus = true});
  const std::string first = WriteVirus("a/v.exe");
  WriteVirus("b/w.exe");
  fs::create_directory(tree.Path("a/sub"));
  // Stop is pressed once the first file has been examined.
  const ScanSettings settings = ReadScanSettings();
  // readSettings is consulted during the run. Once one file has been examined it sets
  // StopRequested, so the file under b is never reached.
  context.readSettings = [this, settings] {
    if (run.ScannedCount > 0) run.StopRequested = true;
    return settings;
  };

  ScanPaths(context, {tree.Path("a"), tree.Path("b")}, ScanFolder, problems);

  EXPECT_EQ(run.ScannedCount, 1);
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].path, first);
}

}  // namespace
}  // namespace zq
