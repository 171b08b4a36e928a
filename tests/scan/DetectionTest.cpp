/*
 * Tests how a detected virus is handled. HandleDetection applies the scan settings or the user's
 * alert answer to one file. It lists each outcome as a result row on the view and deletes the file
 * or moves it into the quarantine folder. ScanOneFile counts every file, updates the panel labels
 * and passes the verdict to its callback. Each test writes files into the fixture's tree, calls
 * these functions with the fixture's view and context, and then checks the rows, the alerts and
 * what is left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ScanTestSupport.h"
#include "platform/Clock.h"
#include "scan/Detection.h"
#include "scan/Quarantine.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

// The verdict ScanOneFile hands on ("" when clean, "-" when none came).
std::string VerdictOf(ScanContext& context, const std::string& path) {
  // Starts as "-" so that a call that never invokes the callback can be told apart from a clean
  // file, whose verdict is "".
  std::string verdict = "-";
  ScanOneFile(context, path, [&verdict](const std::string& found) { verdict = found; });
  return verdict;
}
using Row = test::FakeView::Row;

class DetectionTest : public ::testing::Test, protected test::ScanFixture {
 protected:
  // The quarantine folder must exist before any action runs; the tests also check it with
  // fs::is_empty, which needs the folder to be there.
  DetectionTest() { fs::create_directory(home.Path("quarantine")); }
  // Clears any fake clock a test installed, so it cannot reach the next test.
  ~DetectionTest() override { SetClockHandler({}); }

  // Only the outcome column is kept, in the order the rows were added, so a test can compare the
  // sequence of actions.
  std::vector<std::string> Outcomes() const {
    std::vector<std::string> out;
    for (const auto& r : view.rows) out.push_back(r.outcome);
    return out;
  }
};

TEST_F(DetectionTest, TheFourSettingsAreTestedOnTheirOwnInOrder) {
  struct Case {
    const char* what;
    ScanSettings settings;
    std::vector<std::string> outcomes;
    bool fileStays;
  };
  // Expected outcomes are listed in the order HandleDetection adds its rows. The two hand-edited
  // cases therefore show Ignore listed before Clear, and Clear before Quarantine.
  const Case cases[] = {
      {"ignore", {.IgnoreVirus = true}, {"未清除"}, true},
      {"clear", {.ClearVirus = true}, {"已清除"}, false},
      {"quarantine", {.QuarantineVirus = true}, {"已隔离"}, false},
      {"none", {}, {}, true},
      // Hand-edited settings: the delete runs first, the quarantine then fails.
      {"clear and quarantine", {.ClearVirus = true, .QuarantineVirus = true}, {"已清除", "隔离失败"}, false},
      {"ignore and clear", {.ClearVirus = true, .IgnoreVirus = true}, {"未清除", "已清除"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty row list, so Outcomes() holds only that case's rows.
    view.rows.clear();
    // The file is written again for every case, because a case that cleared or quarantined it has
    // removed it.
    const std::string path = tree.Write("v.exe", "bytes");
    HandleDetection(view, &view, path, "Trojan.A", c.settings);
    EXPECT_EQ(Outcomes(), c.outcomes);
    // The file is gone only where a clear or a quarantine succeeded.
    EXPECT_EQ(fs::exists(path), c.fileStays);
    for (const auto& row : view.rows) {
      EXPECT_EQ(row.path, path);
      EXPECT_EQ(row.name, "Trojan.A");
    }
    // None of these settings sets AlertVirus, so no alert may be raised.
    EXPECT_TRUE(view.alerts.empty());
  }
}

TEST_F(DetectionTest, EachAlertAnswerActsAndListsOnce) {
  struct Case {
    AlertChoice answer;
    const char* outcome;
    bool fileStays;
  };
  const Case cases[] = {
      {AlertChoice::Ignore, "未清除", true},
      {AlertChoice::Clear, "已清除", false},
      {AlertChoice::Quarantine, "已隔离", false},
  };
  for (const auto& c : cases) {
    view.rows.clear();
    view.alerts.clear();
    const std::string path = tree.Write("v.exe", "bytes");
    // The queued answer is what the alert returns, and it alone decides the action.
    view.answers = {c.answer};
    HandleDetection(view, &view, path, "Worm.B", {.AlertVirus = true});
    // An alert is recorded as "path|name", and exactly one is expected per detection.
    ASSERT_EQ(view.alerts, std::vector<std::string>{path + "|Worm.B"});
    ASSERT_EQ(view.rows.size(), 1u) << c.outcome;
    EXPECT_EQ(view.rows[0].outcome, c.outcome);
    EXPECT_EQ(fs::exists(path), c.fileStays) << c.outcome;
  }
}

TEST_F(DetectionTest, FailedActionsAreReportedInTheOutcomeOnly) {
  // gone.exe is never written, so every action on it fails.
  const std::string gone = tree.Path("gone.exe");
  HandleDetection(view, &view, gone, "Trojan.A", {.ClearVirus = true});
  HandleDetection(view, &view, gone, "Trojan.A", {.QuarantineVirus = true});
  // The two alert calls below take these answers in order: Clear first, then Quarantine.
  view.answers = {AlertChoice::Clear, AlertChoice::Quarantine};
  HandleDetection(view, &view, gone, "Trojan.A", {.AlertVirus = true});
  HandleDetection(view, &view, gone, "Trojan.A", {.AlertVirus = true});
  // A failure only changes the outcome text: there is one row per call and no alert beyond the two
  // asked.
  EXPECT_EQ(Outcomes(), (std::vector<std::string>{"清除失败", "隔离失败", "清除失败", "隔离失败"}));
}

TEST_F(DetectionTest, ALinkToAnInfectedFileIsNeitherClearedNorQuarantined) {
  // Removing the link would report the virus gone while its file stays.
  const std::string target = tree.Write("real.exe", "bytes");
  const std::string link = tree.Path("link.exe");
  fs::create_symlink(target, link);
  // With both Clear and Quarantine set, each action adds its own failure row and leaves the link
  // in place.
  HandleDetection(view, &view, link, "Trojan.A", {.ClearVirus = true, .QuarantineVirus = true});
  EXPECT_EQ(Outcomes(), (std::vector<std::string>{"清除失败", "隔离失败"}));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(target));
  // The empty quarantine folder shows that the target's content was not copied there either.
  EXPECT_TRUE(fs::is_empty(home.Path("quarantine")));
}

TEST_F(DetectionTest, RowsAreNumberedAfterTheRowsAlreadyListed) {
  // A row added by hand first, so the three rows added next must carry on its numbering.
  view.rows.push_back({"1", "/earlier", "X", "未清除"});
  for (int i = 0; i < 3; ++i) AddResultRow(view, "/p" + std::to_string(i), "N", "未清除");
  ASSERT_EQ(view.rows.size(), 4u);
  // Each new id is one more than the number of rows already listed: with one row present the first
  // added row gets "2", and the third gets "4".
  EXPECT_EQ(view.rows[1].id, "2");
  EXPECT_EQ(view.rows[3].id, "4");
  EXPECT_EQ(view.rows[3].path, "/p2");
}

TEST_F(DetectionTest, ScanOneFileExaminesAnyExtensionAndCountsFirst) {
  WriteScanSettings({.IgnoreVirus = true});  // ScanAllFiles off: no filter applies here
  const std::string infected = WriteVirus("dropped.txt", "Backdoor.C");
  const std::string clean = tree.Write("notes.txt", "plain text");

  // The fake clock reads 1000 when the run state is reset. It then moves on 65 seconds, which the
  // time label must show as 0:01:05.
  int64_t now = 1000;
  SetClockHandler([&now] { return now; });
  ResetRunState(run);
  now += 65;

  // A clean file yields "" and is still counted, and the label shows the count as text.
  EXPECT_EQ(VerdictOf(context, clean), "");
  EXPECT_EQ(run.ScannedCount, 1);
  EXPECT_EQ(view.scanned, "1");
  EXPECT_EQ(view.timeUsed, "0:01:05");
  EXPECT_EQ(view.nowScanning, clean);
  EXPECT_EQ(run.VirusCount, 0);
  EXPECT_TRUE(view.rows.empty());

  // With IgnoreVirus set, the detection is counted, listed with the Ignore outcome, and the file
  // stays in place.
  EXPECT_EQ(VerdictOf(context, infected), "Backdoor.C");
  EXPECT_EQ(run.ScannedCount, 2);
  EXPECT_EQ(run.VirusCount, 1);
  EXPECT_EQ(view.trojans, "1");
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].path, infected);
  EXPECT_EQ(view.rows[0].outcome, "未清除");

  // A file that cannot be examined is still counted.
  EXPECT_EQ(VerdictOf(context, tree.Path("missing.exe")), "");
  EXPECT_EQ(run.ScannedCount, 3);
}

TEST_F(DetectionTest, WithNoActionSetADetectionIsCountedButNotListed) {
  // Empty settings: none of the actions and no alert are set.
  WriteScanSettings({});
  const std::string infected = WriteVirus("v.exe");
  EXPECT_EQ(VerdictOf(context, infected), "Trojan.Test");
  // The detection is still shown in the trojans label, even though no row is listed.
  EXPECT_EQ(view.trojans, "1");
  EXPECT_TRUE(view.rows.empty());
  EXPECT_TRUE(fs::exists(infected));
}

TEST_F(DetectionTest, MissingSettingsFileMeansTheShippedAlert) {
  // No Settings.ini: the shipped values apply, and they ask the user.
  const std::string infected = WriteVirus("v.exe");
  // The shipped settings raise an alert, so an answer is queued for it.
  view.answers = {AlertChoice::Quarantine};
  ScanOneFile(context, infected);
  ASSERT_EQ(view.alerts.size(), 1u);
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].outcome, "已隔离");
  EXPECT_FALSE(fs::exists(infected));
}

TEST_F(DetectionTest, ANameWithOtherHardLinksIsNotReportedGone) {
  // Deleting or quarantining one name leaves the content under the other.
  struct Case {
    ScanSettings settings;
    const char* outcome;
  };
  const Case cases[] = {{{.ClearVirus = true}, "未完全清除（仍有其他链接）"},
                        {{.QuarantineVirus = true}, "未完全隔离（仍有其他链接）"}};
  for (const auto& c : cases) {
    view.rows.clear();
    // The infected file is written again on each pass, since the previous pass removed it.
    const std::string infected = WriteVirus("linked.exe");
    const std::string other = tree.Path("other-name");
    fs::create_hard_link(infected, other);
    // readSettings replaces reading Settings.ini, so each case hands over its settings directly.
    context.readSettings = [&c] { return c.settings; };
    EXPECT_EQ(VerdictOf(context, infected), "Trojan.Test");
    EXPECT_EQ(Outcomes(), std::vector<std::string>{c.outcome});
    // The scanned name is removed and the other link keeps the content, so the outcome must say
    // the file was only partly dealt with.
    EXPECT_FALSE(fs::exists(infected));
    EXPECT_TRUE(fs::exists(other));
    // The extra link is removed so the next pass can create it again.
    fs::remove(other);
  }
}

TEST_F(DetectionTest, ActionsTakeTheExaminedFileNeverWhatReplacedItsName) {
  // Between the check and the action the name comes to hold another file:
  // neither the delete nor the quarantine touches that one.
  const std::string infected = WriteVirus("v.exe");
  const std::string bystander = tree.Write("bystander", "someone else's data");
  for (const auto& settings : {ScanSettings{.ClearVirus = true}, ScanSettings{.QuarantineVirus = true}}) {
    // The file is opened without following links. The name is then made to point at a copy of
    // bystander through a rename, so the open handle and the name now refer to different files.
    auto file = ExaminedFile::OpenPath(infected, /*followLink=*/false);
    ASSERT_TRUE(file.has_value());
    fs::copy_file(bystander, tree.Path("swap"), fs::copy_options::overwrite_existing);
    fs::rename(tree.Path("swap"), infected);
    // DetectionTarget carries both the name and the already-open file. The bystander's content
    // must still be intact after the call.
    HandleDetection(view, &view, DetectionTarget{.path = infected, .file = &*file}, "Trojan.A", settings);
    EXPECT_EQ(tree.Read("v.exe"), "someone else's data");
  }
  // Each pass fails and lists one row, and nothing reaches the quarantine folder.
  EXPECT_EQ(Outcomes(), (std::vector<std::string>{"清除失败", "隔离失败"}));
  EXPECT_TRUE(fs::is_empty(home.Path("quarantine")));
}

}  // namespace
}  // namespace zq
