// The scan-result menu's commands and the shield log's, on tables of rows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "defense/ShieldLogCommands.h"
#include "platform/Yield.h"
#include "scan/Detection.h"
#include "scan/ListCommands.h"
#include "storage/RecordFile.h"
#include "support/TempDir.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

struct FakeRow {
  std::string path;
  std::string outcome;
  bool ticked = false;
};

class FakeRows : public ScanResultRows {
 public:
  int RowCount() const override { return static_cast<int>(rows.size()); }
  std::string RowPath(int row) const override { return rows.at(row).path; }
  std::string RowOutcome(int row) const override { return rows.at(row).outcome; }
  bool RowTicked(int row) const override { return rows.at(row).ticked; }
  void SetRowOutcome(int row, const std::string& outcome) override { rows.at(row).outcome = outcome; }
  std::optional<int> SelectedRow() const override { return selected; }
  std::vector<FakeRow> rows;
  std::optional<int> selected;
};

// What a row's file is when the command runs.
enum class Kind { Present, Gone, Link };

struct RowCase {
  Kind kind;
  const char* earlier;  // the outcome the scan gave it
  bool ticked;
};

class ListCommands : public ::testing::Test {
 protected:
  ListCommands() { fs::create_directory(home.Path("quarantine")); }
  ~ListCommands() override { SetYieldHandler({}); }

  // One row per case; a Link row's file is a link to a real file elsewhere.
  FakeRows Rows(const std::vector<RowCase>& cases) {
    FakeRows rows;
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string name = "f" + std::to_string(i) + ".exe";
      std::string path = files.Path(name);
      if (cases[i].kind == Kind::Present) files.Write(name, "MZ virus");
      if (cases[i].kind == Kind::Link) {
        const std::string target = files.Write("target" + std::to_string(i), "MZ virus");
        fs::create_symlink(target, path);
      }
      rows.rows.push_back({path, cases[i].earlier, cases[i].ticked});
    }
    return rows;
  }
  std::vector<std::string> Outcomes(const FakeRows& rows) const {
    std::vector<std::string> out;
    for (const auto& r : rows.rows) out.push_back(r.outcome);
    return out;
  }
  int Records() const {
    int n = 0;
    const RecordWalk walk = RecordWalk::Load(home.Path("Quarantine.ini"));
    for (int32_t id : walk.Numbers()) n += walk.Field(id, "SourceFile").empty() ? 0 : 1;
    return n;
  }

  test::TempProgramFolder home;
  test::TempDir files;
};

// The outcome a row says when its file is gone since the scan.
constexpr const char* kFileMissing = "文件不存在";

const std::vector<RowCase> kTable = {
    {Kind::Gone, kOutcomeQuarantined, true},  // quarantined by the scan
    {Kind::Present, kOutcomeIgnored, false},  // ignored, not ticked
    {Kind::Present, kOutcomeIgnored, true},   // ignored, ticked
    {Kind::Gone, kOutcomeCleared, true},      // cleared by the scan
    {Kind::Link, kOutcomeIgnored, true},      // a link in the file's place
    {Kind::Gone, kOutcomeIgnored, true},      // ignored, then deleted by someone else
};

// Rows the scan already cleared or quarantined keep what they say; a file gone
// since is told apart from one that could not be removed.
TEST_F(ListCommands, ClearAllDeletesEveryFileButNeverThroughALink) {
  FakeRows rows = Rows(kTable);
  ClearAllRows(rows);
  EXPECT_EQ(Outcomes(rows), (std::vector<std::string>{kOutcomeQuarantined, kOutcomeCleared, kOutcomeCleared,
                                                      kOutcomeCleared, kOutcomeClearFailed, kFileMissing}));
  EXPECT_FALSE(fs::exists(rows.rows[1].path));
  EXPECT_TRUE(fs::is_symlink(rows.rows[4].path));
  EXPECT_TRUE(fs::exists(files.Path("target4")));
}

TEST_F(ListCommands, ClearSelectedActsOnTickedRowsOnly) {
  FakeRows rows = Rows(kTable);
  ClearTickedRows(rows);
  EXPECT_EQ(Outcomes(rows), (std::vector<std::string>{kOutcomeQuarantined, kOutcomeIgnored, kOutcomeCleared,
                                                      kOutcomeCleared, kOutcomeClearFailed, kFileMissing}));
  EXPECT_TRUE(fs::exists(rows.rows[1].path));
}

TEST_F(ListCommands, QuarantineAllRecordsEachFileOnceAndYieldsBeforeEachRow) {
  int yields = 0;
  SetYieldHandler([&] { ++yields; });
  FakeRows rows = Rows(kTable);
  QuarantineAllRows(rows);
  EXPECT_EQ(yields, 6);
  const std::vector<std::string> expected = {kOutcomeQuarantined,      kOutcomeQuarantined,
                                             kOutcomeQuarantined,      kOutcomeCleared,
                                             kOutcomeQuarantineFailed, kFileMissing};
  EXPECT_EQ(Outcomes(rows), expected);
  EXPECT_EQ(Records(), 2);
  EXPECT_TRUE(fs::is_symlink(rows.rows[4].path));
  // A second run passes over what the first moved and records nothing.
  QuarantineAllRows(rows);
  EXPECT_EQ(Outcomes(rows), expected);
  EXPECT_EQ(Records(), 2);
}

TEST_F(ListCommands, QuarantineSelectedPassesOverHandledRows) {
  FakeRows rows = Rows(kTable);
  QuarantineTickedRows(rows);
  EXPECT_EQ(Outcomes(rows),
            (std::vector<std::string>{kOutcomeQuarantined, kOutcomeIgnored, kOutcomeQuarantined,
                                      kOutcomeCleared, kOutcomeQuarantineFailed, kFileMissing}));
  EXPECT_EQ(Records(), 1);
  EXPECT_TRUE(fs::exists(rows.rows[1].path));
}

TEST_F(ListCommands, QuarantineSelectedWithNoTickedRowChangesNothing) {
  std::vector<RowCase> table = kTable;
  for (auto& c : table) c.ticked = false;
  FakeRows rows = Rows(table);
  QuarantineTickedRows(rows);
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(rows.rows[i].outcome, table[i].earlier);
  EXPECT_EQ(Records(), 0);
  EXPECT_TRUE(fs::exists(rows.rows[1].path));
}

TEST_F(ListCommands, QuarantineStopsWhenTheListIsEmptiedUnderIt) {
  FakeRows rows = Rows({{Kind::Present, kOutcomeIgnored, true},
                        {Kind::Present, kOutcomeIgnored, true},
                        {Kind::Present, kOutcomeIgnored, true}});
  const std::string third = rows.rows[2].path;
  int yields = 0;
  // A scan run starts during the second row's yield and empties the list.
  SetYieldHandler([&] {
    if (++yields == 2) rows.rows.clear();
  });
  QuarantineTickedRows(rows);
  EXPECT_EQ(yields, 2);
  EXPECT_EQ(Records(), 1);
  EXPECT_TRUE(fs::exists(third));
}

TEST_F(ListCommands, LocateNeedsAHighlightedRow) {
  FakeRows rows = Rows({{Kind::Present, kOutcomeIgnored, false}});
  EXPECT_EQ(SelectedRowPath(rows), std::nullopt);
  rows.selected = 0;
  EXPECT_EQ(SelectedRowPath(rows), rows.rows[0].path);
  rows.selected = 3;  // a row that went away
  EXPECT_EQ(SelectedRowPath(rows), std::nullopt);
}

TEST(ShieldLogCommands, ClearSelectedRemovesOneRowAndClearAllRenumbers) {
  ShieldLog log;
  log.Add("t", "/usr/bin/a", kEventAllowed, "", "/usr/bin/a");
  log.Add("t", "/opt/b c/d", kEventBlocked, "", "/opt/b c/d");
  EXPECT_FALSE(ClearSelectedShieldLogRow(log, std::nullopt));
  EXPECT_EQ(log.Size(), 2u);
  EXPECT_EQ(SelectedShieldLogPath(log, std::nullopt), std::nullopt);
  EXPECT_EQ(SelectedShieldLogPath(log, 2), "/opt/b c/d");
  EXPECT_TRUE(ClearSelectedShieldLogRow(log, 1));
  EXPECT_FALSE(ClearSelectedShieldLogRow(log, 1));
  ASSERT_EQ(log.Size(), 1u);
  EXPECT_EQ(log.Rows()[0].id, 2);
  ClearAllShieldLogRows(log);
  EXPECT_EQ(log.Size(), 0u);
  EXPECT_EQ(log.Add("t", "/x", kEventAllowed, "", "/x").id, 1);
}

}  // namespace
}  // namespace zq
