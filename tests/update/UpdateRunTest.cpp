#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "UpdateFixture.h"
#include "platform/Encoding.h"
#include "support/http/YieldProbe.h"

namespace zq {
namespace {

using test::HttpReply;
using test::PatternBody;
using Strings = std::vector<std::string>;

constexpr const char* kCompleted = "升级完成。";
constexpr const char* kServerError = "升级服务器错误，无法获取升级文件。";
constexpr const char* kUpToDate = "已是最新版本，无需升级。";

bool Executable(std::filesystem::perms mode) {
  using std::filesystem::perms;
  return (mode & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

class UpdateRunTest : public test::UpdateFixture, public testing::Test {};

TEST_F(UpdateRunTest, NewerListFetchesEveryFileIntoTheProgramFolder) {
  // The server is a Windows machine: the list comes in GBK.
  const std::string gbkName = *EncodeGbk("病毒库.txt");
  ServeList("Update000101Version.ini$0.sig$" + gbkName + "$");
  ServeFile("Version.ini", "[Version]\r\nWholeVersion=101\r\n");
  ServeFile("0.sig", PatternBody(3000));
  ServeFile("病毒库.txt", "说明");
  run.Run();

  ASSERT_EQ(window.rows.size(), 3u);
  EXPECT_EQ(window.rows[0].id, "1");
  EXPECT_EQ(window.rows[2].id, "3");
  EXPECT_EQ(window.rows[2].name, "病毒库.txt");
  EXPECT_EQ(window.Progress(), (Strings{"100%", "100%", "100%"}));
  EXPECT_EQ(window.rows[1].progress, (Strings{"34%", "68%", "100%", "100%"}));
  EXPECT_EQ(Installed("Version.ini"), "[Version]\r\nWholeVersion=101\r\n");
  EXPECT_EQ(Installed("0.sig"), PatternBody(3000));
  EXPECT_EQ(Installed("病毒库.txt"), "说明");
  EXPECT_EQ(Targets(), (Strings{"/update/update.txt", "/update/Version.ini", "/update/0.sig",
                                "/update/%E7%97%85%E6%AF%92%E5%BA%93.txt"}));
  EXPECT_EQ(server.Requests()[0].userAgent, "Dovecrest");
  EXPECT_EQ(server.Requests()[1].userAgent, "Fern");

  EXPECT_EQ(window.boxes, Strings{kCompleted});
  EXPECT_TRUE(window.updateEnabled);
  EXPECT_FALSE(window.stopEnabled);
  EXPECT_EQ(host.refreshes, 1);
  EXPECT_EQ(host.reloads, 1);  // 0.sig was replaced
  EXPECT_EQ(host.restarts, 0);
  EXPECT_FALSE(run.Running());
}

struct ListCase {
  const char* name;
  HttpReply list;
  Strings messages;
  size_t rows;
};

void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.name;
}

HttpReply List(std::string body, int status = 200) {
  HttpReply r;
  r.body = std::move(body);
  r.status = status;
  return r;
}

HttpReply CutList(std::string body, size_t sent) {
  HttpReply r = List(std::move(body));
  r.sendBytes = sent;
  return r;
}

class ListTest : public UpdateRunTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ListTest, DecidesWhetherToUpdate) {
  const ListCase& c = GetParam();
  server.Serve("/update/update.txt", c.list);
  ServeFile("a.dat", "a");
  run.Run();
  EXPECT_EQ(window.boxes, c.messages);
  EXPECT_EQ(window.rows.size(), c.rows);
  EXPECT_EQ(IsInstalled("a.dat"), c.rows == 1);
  EXPECT_TRUE(window.updateEnabled);
  EXPECT_FALSE(window.stopEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListTest,
    testing::Values(ListCase{"Newer", List("Update000101a.dat$"), {kCompleted}, 1},
                    ListCase{"LowerCaseWord", List("update000101a.dat$"), {kCompleted}, 1},
                    ListCase{"BlanksAroundTheVersion", List("UPDATE  101 a.dat$"), {kCompleted}, 1},
                    ListCase{"Equal", List("Update000100a.dat$"), {kUpToDate}, 0},
                    ListCase{"Older", List("Update000099a.dat$"), {kUpToDate}, 0},
                    ListCase{"NotAList", List("<html>Not here</html>"), {kServerError}, 0},
                    ListCase{"Empty", List(""), {kServerError}, 0},
                    ListCase{"VersionNotANumber", List("Update1.0.1 a.dat$"), {kServerError}, 0},
                    ListCase{"ErrorStatus", List("Update000101a.dat$", 500), {kServerError}, 0},
                    ListCase{"CutShort", CutList("Update000101a.dat$b.dat$", 14), {kServerError}, 0},
                    ListCase{"TooLarge",
                             List("Update000101a.dat$" + std::string(UpdateRun::kMaxListBytes, 'x') + "$"),
                             {kServerError},
                             0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRunTest, InstalledVersionThatIsNoNumberIsUpdated) {
  outer.Write("ZQ/Version.ini", "[Version]\r\nWholeVersion=abc\r\n");
  ServeList("Update000001a.dat$");
  ServeFile("a.dat", "a");
  run.Run();
  EXPECT_EQ(window.boxes, Strings{kCompleted});
  EXPECT_EQ(Installed("a.dat"), "a");
}

TEST_F(UpdateRunTest, ConnectionFailureReportsBothMessages) {
  outer.Write("ZQ/Settings.ini",
              "[Server]\r\nUpdateServer=http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "\r\n");
  const Strings expected{"错误代码：001。连接升级服务器失败，请检查网络连接状况。", kServerError};
  run.Run();
  EXPECT_EQ(window.boxes, expected);
  EXPECT_TRUE(window.lines.empty());

  // Hidden, the same messages go to the message line, the last one staying.
  window.boxes.clear();
  window.visible = false;
  run.Run();
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_EQ(window.lines, expected);
  EXPECT_TRUE(window.notices.empty());
  EXPECT_TRUE(window.rows.empty());
}

TEST_F(UpdateRunTest, HostileNamesWriteNothingOutsideTheProgramFolder) {
  outer.Write("outside", "keep");
  std::filesystem::create_symlink(outer.Path("outside"), outer.Path("ZQ/link"));
  std::filesystem::create_directory(outer.Path("ZQ/quarantine"));
  const std::string names[] = {"../evil", "/etc/x",    "a/b", "..",   std::string("a\0b", 3), "..\\x", ".",
                               ".. ",     "tab\there", "",    "link", "quarantine",           "ok.dat"};
  std::string list = "Update000101";
  for (const auto& n : names) {
    list += n + "$";
    ServeFile(n, "owned");
  }
  ServeList(list + "\r\n");
  ServeFile("ok.dat", "fine");
  run.Run();

  ASSERT_EQ(window.rows.size(), std::size(names));
  for (size_t i = 0; i + 1 < std::size(names); ++i) {
    EXPECT_EQ(window.rows[i].Progress(), "已拒绝") << window.rows[i].name;
  }
  EXPECT_EQ(window.rows[4].name, "a\\x00b");
  EXPECT_EQ(window.rows[8].name, "tab\\x09here");
  EXPECT_EQ(window.rows.back().Progress(), "100%");
  EXPECT_EQ(Installed("ok.dat"), "fine");

  // Only the plain name was fetched; beside the program folder nothing new.
  EXPECT_EQ(Targets(), (Strings{"/update/update.txt", "/update/ok.dat"}));
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(outer.path())) {
    beside.push_back(e.path().filename().string());
  }
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (Strings{"ZQ", "outside"}));
  EXPECT_EQ(outer.Read("outside"), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(outer.Path("ZQ/link")));
  EXPECT_TRUE(std::filesystem::is_directory(outer.Path("ZQ/quarantine")));
  EXPECT_FALSE(std::filesystem::exists("/etc/x"));

  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0].rfind("升级未全部完成，以下文件未能升级：\n../evil /etc/x a/b .. a\\x00b ", 0),
            0u)
      << window.boxes[0];
}

TEST_F(UpdateRunTest, StopDuringTheSecondOfThreeFiles) {
  HttpReply slow;
  slow.body = PatternBody(200 * 1024);
  slow.pieceSize = 1024;
  slow.pieceDelay = std::chrono::milliseconds(2);
  ServeList("Update000101a.dat$b.dat$c.dat$");
  ServeFile("a.dat", "a");
  ServeFile("b.dat", slow);
  ServeFile("c.dat", "c");
  bool stopped = false;
  test::YieldProbe probe([&] {
    if (!stopped && window.rows.size() == 3 && !window.rows[1].progress.empty()) {
      stopped = true;
      run.Stop();
      // The buttons are back at once, before the run has even returned.
      EXPECT_TRUE(window.updateEnabled);
      EXPECT_FALSE(window.stopEnabled);
    }
  });
  run.Run();

  ASSERT_TRUE(stopped);
  EXPECT_EQ(Targets(), (Strings{"/update/update.txt", "/update/a.dat", "/update/b.dat"}));
  EXPECT_EQ(Installed("a.dat"), "a");
  EXPECT_FALSE(IsInstalled("b.dat"));
  EXPECT_FALSE(IsInstalled("c.dat"));
  EXPECT_EQ(window.rows[0].Progress(), "100%");
  EXPECT_NE(window.rows[1].Progress(), "100%");
  EXPECT_TRUE(window.rows[2].progress.empty());
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_TRUE(window.updateEnabled);
  EXPECT_FALSE(window.stopEnabled);
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(host.restarts, 0);
}

struct FailureCase {
  const char* name;
  HttpReply reply;  // for the middle file; none scripted: 404
  Strings messagesBefore;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

HttpReply Dropped() {
  HttpReply r;
  r.body = PatternBody(5000);
  r.sendBytes = 2100;
  return r;
}

HttpReply Silent() {
  HttpReply r;
  r.neverReply = true;
  return r;
}

HttpReply Missing() {
  HttpReply r;
  r.status = 404;
  r.body = "no such file";
  return r;
}

class FailureTest : public UpdateRunTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, FailedFileInTheMiddleKeepsEveryRowInItsPlace) {
  const FailureCase& c = GetParam();
  outer.Write("ZQ/b.dat", "old b");
  ServeList("Update000101a.dat$b.dat$c.dat$");
  ServeFile("a.dat", PatternBody(1500));
  ServeFile("b.dat", c.reply);
  ServeFile("c.dat", PatternBody(2500));
  run.Run();

  EXPECT_EQ(window.Progress(), (Strings{"100%", "失败", "100%"}));
  EXPECT_EQ(window.rows[2].progress, (Strings{"40%", "81%", "100%", "100%"}));
  EXPECT_EQ(Installed("b.dat"), "old b");
  EXPECT_EQ(Installed("c.dat"), PatternBody(2500));
  Strings expected = c.messagesBefore;
  expected.push_back("升级未全部完成，以下文件未能升级：\nb.dat ");
  EXPECT_EQ(window.boxes, expected);
  EXPECT_TRUE(window.updateEnabled);
  EXPECT_FALSE(window.stopEnabled);
  EXPECT_EQ(host.refreshes, 1);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureTest,
                         testing::Values(FailureCase{"NotOnTheServer", Missing(), {}},
                                         FailureCase{"DroppedMidBody", Dropped(), {}},
                                         FailureCase{"NoAnswer", Silent(), {"无法连接到升级服务器。"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRunTest, ChunkedFileShowsWhatArrivedAndEndsAtHundred) {
  HttpReply chunked;
  chunked.body = PatternBody(5000);
  chunked.framing = HttpReply::Framing::kChunked;
  chunked.pieceSize = 1500;
  HttpReply cut = chunked;
  cut.sendBytes = 2100;
  ServeList("Update000101a.dat$b.dat$");
  ServeFile("a.dat", chunked);
  ServeFile("b.dat", cut);
  run.Run();

  EXPECT_EQ(window.rows[0].progress, (Strings{"1 KB", "2 KB", "3 KB", "4 KB", "5 KB", "100%"}));
  EXPECT_EQ(window.rows[1].progress, (Strings{"1 KB", "2 KB", "3 KB", "失败"}));
  EXPECT_EQ(Installed("a.dat"), PatternBody(5000));
  EXPECT_FALSE(IsInstalled("b.dat"));
  EXPECT_EQ(window.boxes, Strings{"升级未全部完成，以下文件未能升级：\nb.dat "});
}

TEST_F(UpdateRunTest, UpdatedProgramIsExecutableAndRestartedOnceAfterTheRun) {
  outer.Write("ZQ/ZQ", "old program");
  std::filesystem::permissions(outer.Path("ZQ/ZQ"), std::filesystem::perms(0755));
  ServeList("Update000101ZQ$zqscan$ZQ.exe$data.dat$ZQ$");
  ServeFile("ZQ", "new program");
  ServeFile("zqscan", "new scanner");
  ServeFile("ZQ.exe", "a Windows file");
  ServeFile("data.dat", "data");
  int restartsDuringRun = -1;
  test::YieldProbe probe([&] {
    if (window.rows.size() == 5 && window.rows[3].Progress() == "100%") restartsDuringRun = host.restarts;
  });
  run.Run();

  EXPECT_EQ(window.Progress(), (Strings{"100%", "100%", "100%", "100%", "100%"}));
  EXPECT_EQ(Installed("ZQ"), "new program");
  EXPECT_EQ(Mode("ZQ"), std::filesystem::perms(0755));
  EXPECT_EQ(Mode("zqscan"), std::filesystem::perms(0755));
  EXPECT_FALSE(Executable(Mode("ZQ.exe")));
  EXPECT_FALSE(Executable(Mode("data.dat")));
  EXPECT_EQ(restartsDuringRun, 0);
  EXPECT_EQ(host.restarts, 1);
  EXPECT_EQ(host.reloads, 0);
  EXPECT_EQ(window.boxes, Strings{kCompleted});
}

TEST_F(UpdateRunTest, UpdatedGuardNeedsTheAdministrator) {
  ServeList("Update000101zq-guard$");
  ServeFile("zq-guard", "new guard");
  run.Run();
  EXPECT_EQ(Mode("zq-guard"), std::filesystem::perms(0755));
  EXPECT_EQ(host.restarts, 0);
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0],
            std::string(kCompleted) +
                "\nzq-guard 已更新，需由管理员重新启动其服务（systemctl restart zq-guard）后生效。");
}

TEST_F(UpdateRunTest, AnInstalledProgramTakesOnlyDataFromTheList) {
  SetProgramFolderPerUser(true);
  ServeList("Update000101ZQ$Version.ini$zqscan$zq-guard$0.sig$");
  for (const char* name : {"ZQ", "zqscan", "zq-guard"}) ServeFile(name, "new program");
  ServeFile("Version.ini", "[Version]\r\nWholeVersion=101\r\n");
  ServeFile("0.sig", "");
  run.Run();
  SetProgramFolderPerUser(false);

  const std::string byPackage = "已拒绝：程序由软件包管理器升级";
  EXPECT_EQ(window.Progress(), (Strings{byPackage, "100%", byPackage, byPackage, "100%"}));
  EXPECT_EQ(Targets(), (Strings{"/update/update.txt", "/update/Version.ini", "/update/0.sig"}));
  EXPECT_FALSE(IsInstalled("ZQ"));
  EXPECT_FALSE(IsInstalled("zq-guard"));
  EXPECT_EQ(host.restarts, 0);
  EXPECT_EQ(host.reloads, 1);
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0].find("zq-guard 已更新"), std::string::npos) << window.boxes[0];
}

TEST_F(UpdateRunTest, HiddenWindowReportsInTheMessageLineAndANotice) {
  window.visible = false;
  ServeList("Update000101Version.ini$a.dat$");
  ServeFile("Version.ini", "[Version]\r\nWholeVersion=101\r\n");
  ServeFile("a.dat", "a");
  run.Run();
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_EQ(window.lines, Strings{kCompleted});
  EXPECT_EQ(window.notices, Strings{"自动升级完成，已升级文件：\nVersion.ini a.dat "});
  EXPECT_EQ(host.refreshes, 1);

  // A second run finds the version it brought and says so in the line.
  run.Run();
  EXPECT_EQ(window.lines.back(), kUpToDate);
  EXPECT_EQ(window.notices.size(), 1u);
}

TEST_F(UpdateRunTest, HiddenWindowNoticeNamesTheFailedFiles) {
  window.visible = false;
  ServeList("Update000101a.dat$gone.dat$");
  ServeFile("a.dat", "a");
  run.Run();
  EXPECT_EQ(window.lines, Strings{"升级未全部完成，以下文件未能升级：\ngone.dat "});
  EXPECT_EQ(window.notices, Strings{"自动升级未全部完成，已升级文件：\na.dat \n未能升级：gone.dat "});
}

TEST_F(UpdateRunTest, ARunInsideARunIsIgnored) {
  ServeList("Update000101a.dat$");
  ServeFile("a.dat", "a");
  int nested = 0;
  test::YieldProbe probe([&] {
    if (run.Running() && nested == 0) {
      ++nested;
      run.Run();
    }
  });
  run.Run();
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(Targets(), (Strings{"/update/update.txt", "/update/a.dat"}));
  EXPECT_EQ(window.boxes, Strings{kCompleted});
}

}  // namespace
}  // namespace zq
