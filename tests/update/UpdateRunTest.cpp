#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "UpdateFixture.h"
#include "platform/Encoding.h"
#include "platform/FileLock.h"
#include "storage/Profile.h"
#include "support/http/YieldProbe.h"
#include "update/UpdateList.h"

namespace zq {
namespace {

using test::HttpReply;
using test::PatternBody;
using Files = test::SignedUpdateSet::Files;
using Strings = std::vector<std::string>;

constexpr const char* kCompleted = "升级完成。";
constexpr const char* kServerError = "升级服务器错误，无法获取升级文件。";
constexpr const char* kUpToDate = "已是最新版本，无需升级。";
constexpr const char* kConnecting = "正在连接升级服务器…";

const std::string kVersion101 = "[Version]\r\nWholeVersion=101\r\nSignatureVersion=2.0\r\n";

bool Executable(std::filesystem::perms mode) {
  using std::filesystem::perms;
  return (mode & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class UpdateRunTest : public test::UpdateFixture, public testing::Test {};

TEST_F(UpdateRunTest, SignedSetIsCheckedAndInstalledWhole) {
  outer.Write("ZQ/0.sig", "old signatures");
  outer.Write("ZQ/0.sig.bak", "left by an earlier transfer");
  set.Publish(101, {{"Version.ini", kVersion101},
                    {"0.sig", PatternBody(3000)},
                    {"software.html", "<p>新</p>"},
                    {"Skin/经典蓝/a.bmp", "BM"}});
  EXPECT_EQ(run.Run(), UpdateOutcome::Installed);

  ASSERT_EQ(window.rows.size(), 4u);
  EXPECT_EQ(window.rows[3].id, "4");
  EXPECT_EQ(window.rows[3].name, "Skin/经典蓝/a.bmp");
  EXPECT_EQ(window.Progress(), (Strings{"100%", "100%", "100%", "100%"}));
  // Below 100% until the file has been checked against the manifest.
  EXPECT_EQ(window.rows[1].progress, (Strings{"34%", "68%", "99%", "100%"}));
  EXPECT_EQ(Installed("Version.ini"), kVersion101);
  EXPECT_EQ(Installed("0.sig"), PatternBody(3000));
  EXPECT_EQ(Installed("Skin/经典蓝/a.bmp"), "BM");
  EXPECT_FALSE(Executable(Mode("0.sig")));
  EXPECT_EQ(Targets(),
            (Strings{"/update/update.txt", "/update/update.manifest.sig", "/update/update.manifest",
                     "/update/Version.ini", "/update/0.sig", "/update/software.html",
                     "/update/Skin%2F%E7%BB%8F%E5%85%B8%E8%93%9D%2Fa.bmp"}));
  EXPECT_EQ(server.Requests()[0].userAgent, "Dovecrest");
  EXPECT_EQ(server.Requests()[3].userAgent, "Fern");
  // Nothing is left beside the installed files.
  EXPECT_FALSE(IsInstalled(UpdateRun::kStagingFolder));
  EXPECT_FALSE(IsInstalled("0.sig.bak"));
  // The version is recorded where no update writes.
  EXPECT_EQ(ReadIniValue(outer.Path("ZQ/Settings.ini"), "Update", "InstalledVersion"), "000101");

  EXPECT_EQ(window.boxes, Strings{kCompleted});
  EXPECT_EQ(window.lines.front(), kConnecting);
  EXPECT_EQ(window.lines.back(), kCompleted);
  EXPECT_TRUE(window.updateEnabled);
  EXPECT_FALSE(window.stopEnabled);
  EXPECT_EQ(host.refreshes, 1);
  EXPECT_EQ(host.reloads, 1);
  EXPECT_EQ(host.restarts, 0);
  EXPECT_FALSE(run.Running());

  // The same set again is nothing new.
  EXPECT_EQ(run.Run(), UpdateOutcome::UpToDate);
  EXPECT_EQ(window.boxes.back(), kUpToDate);
}

// Each hostile server below gets its set refused, and the program folder
// stays byte for byte as it was.
struct RefusalCase {
  const char* name;
  std::function<void(test::UpdateFixture&)> serve;
  std::string reason;  // part of the message
  UpdateOutcome outcome = UpdateOutcome::Refused;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

const Files kSet = {{"Version.ini", kVersion101}, {"0.sig", "new signatures"}, {"1.sig", PatternBody(2500)}};

Files With(std::string name, std::string content) {
  Files files = kSet;
  files.emplace_back(std::move(name), std::move(content));
  return files;
}

RefusalCase Forbidden(const char* caseName, const std::string& fileName) {
  return {caseName, [fileName](auto& f) { f.set.Publish(101, With(fileName, "owned")); },
          "「" + fileName + "」不是升级可以写入的文件"};
}

class RefusalTest : public UpdateRunTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ChangesNothing) {
  const RefusalCase& c = GetParam();
  outer.Write("ZQ/0.sig", "old signatures");
  outer.Write("ZQ/RCS.ini", "[RCS]\r\nWRFlag=0\r\n");
  std::filesystem::create_directory(outer.Path("ZQ/quarantine"));
  c.serve(*this);
  const auto before = Snapshot();
  EXPECT_EQ(run.Run(), c.outcome);
  EXPECT_EQ(Snapshot(), before);
  ASSERT_FALSE(window.boxes.empty());
  EXPECT_TRUE(Contains(window.boxes.back(), c.reason)) << window.boxes.back();
  EXPECT_EQ(window.lines.back(), window.boxes.back());
  EXPECT_TRUE(window.updateEnabled);
  EXPECT_FALSE(window.stopEnabled);
  EXPECT_EQ(host.refreshes + host.reloads + host.restarts, 0);
}

INSTANTIATE_TEST_SUITE_P(
    HostileServers, RefusalTest,
    testing::Values(
        RefusalCase{"ForeignKey",
                    [](auto& f) {
                      const auto foreign = test::NewKeyPair();
                      test::SignedUpdateSet::Options o;
                      o.signWith = &foreign.secret;
                      f.set.Publish(101, kSet, o);
                    },
                    "升级清单的签名无效"},
        RefusalCase{"ManifestChangedAfterSigning",
                    [](auto& f) {
                      f.set.Publish(101, kSet);
                      HttpReply r;
                      r.body = f.set.manifest;
                      r.body.replace(r.body.find("version 000101"), 14, "version 000102");
                      f.server.Serve("/update/update.manifest", r);
                    },
                    "升级清单的签名无效"},
        RefusalCase{"SignatureNotBase64",
                    [](auto& f) {
                      f.set.Publish(101, kSet);
                      HttpReply r;
                      r.body = "not a signature\n";
                      f.server.Serve("/update/update.manifest.sig", r);
                    },
                    "升级清单的签名无效"},
        RefusalCase{"NoManifest",
                    [](auto& f) {
                      HttpReply r;
                      r.body = "Update000101Version.ini$0.sig$";
                      f.server.Serve("/update/update.txt", r);
                      f.set.ServeFile("0.sig", "owned");
                    },
                    "服务器没有提供签名的升级清单"},
        RefusalCase{"TamperedFile",
                    [](auto& f) {
                      f.set.Publish(101, kSet);
                      std::string other = PatternBody(2500);
                      other[1000] ^= 1;
                      f.set.ServeFile("1.sig", other);
                    },
                    "「1.sig」的 SHA-256 与升级清单不符"},
        RefusalCase{"LongerFile",
                    [](auto& f) {
                      f.set.Publish(101, kSet);
                      f.set.ServeFile("1.sig", PatternBody(5000));
                    },
                    "「1.sig」的大小与升级清单不符"},
        RefusalCase{"ShorterFile",
                    [](auto& f) {
                      f.set.Publish(101, kSet);
                      f.set.ServeFile("1.sig", PatternBody(100));
                    },
                    "「1.sig」的大小与升级清单不符（应为 2500 字节，收到 100 字节）"},
        RefusalCase{"Expired",
                    [](auto& f) {
                      test::SignedUpdateSet::Options o;
                      o.issuedAgo = 3 * 86400;
                      o.expiresIn = -60;
                      f.set.Publish(101, kSet, o);
                    },
                    "升级清单已于"},
        RefusalCase{"OlderManifestUnderANewerList",
                    [](auto& f) {
                      test::SignedUpdateSet::Options o;
                      o.listVersion = "000101";
                      f.set.Publish(100, kSet, o);
                    },
                    "升级清单的版本（000100）不高于已安装的版本（000100）"},
        RefusalCase{"ListAndManifestDisagree",
                    [](auto& f) {
                      test::SignedUpdateSet::Options o;
                      o.listVersion = "000101";
                      f.set.Publish(102, kSet, o);
                    },
                    "与升级列表的版本（000101）不符"},
        RefusalCase{"NameNotInTheManifest",
                    [](auto& f) {
                      test::SignedUpdateSet::Options o;
                      o.listNames = Strings{"Version.ini", "0.sig", "1.sig", "2.sig"};
                      f.set.Publish(101, kSet, o);
                      f.set.ServeFile("2.sig", "owned");
                    },
                    "「2.sig」不在签名的升级清单中"},
        RefusalCase{"ListLeavesOutAFileOfTheSet",
                    [](auto& f) {
                      test::SignedUpdateSet::Options o;
                      o.listNames = Strings{"Version.ini", "0.sig"};
                      f.set.Publish(101, kSet, o);
                    },
                    "升级列表缺少升级清单中的文件「1.sig」"},
        RefusalCase{
            "VersionIniOfAnotherVersion",
            [](auto& f) {
              f.set.Publish(101, {{"Version.ini", "[Version]\r\nWholeVersion=1000000\r\n"}, {"0.sig", "x"}});
            },
            "WholeVersion（1000000）与升级清单的版本（000101）不符"},
        Forbidden("Settings", "Settings.ini"), Forbidden("Rcs", "RCS.ini"),
        Forbidden("Lists", "VevezoRezezad.ini"), Forbidden("QuarantineIndex", "Quarantine.ini"),
        Forbidden("QuarantineFolder", "quarantine/ABCDEF"), Forbidden("InstanceLock", "ZQ.lock"),
        Forbidden("UpdateLock", "Update.lock"), Forbidden("OtherFile", "a.dat"),
        Forbidden("WindowsProgram", "ZQ.exe"), Forbidden("UpFromTheFolder", "../evil"),
        Forbidden("UpFromASkin", "Skin/../Settings.ini"), Forbidden("SkinTooDeep", "Skin/a/b/c.bmp"),
        Forbidden("AbsolutePath", "/etc/x"), Forbidden("Staging", "UpdateStaging/1")),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRunTest, ControlCharactersInANameRefuseTheSetAndShowEscaped) {
  // DEL is as much a control character as the C0 range.
  const std::string del = std::string("Skin/经典蓝/a") + '\x7F' + ".bmp";
  const std::string tab = "Skin/经典蓝/a\tb.bmp";
  for (const auto& name : {del, tab}) {
    window = {};
    set.Publish(101, With(name, "BM"));
    const auto before = Snapshot();
    EXPECT_EQ(run.Run(), UpdateOutcome::Refused);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(window.rows.back().Progress(), "已拒绝：不允许写入");
    EXPECT_TRUE(Contains(window.boxes.back(), "不是升级可以写入的文件")) << window.boxes.back();
  }
  EXPECT_EQ(window.rows.back().name, "Skin/经典蓝/a\\x09b.bmp");
  EXPECT_EQ(PrintableUpdateFileName(del), "Skin/经典蓝/a\\x7F.bmp");
  EXPECT_TRUE(FileTargets().empty());
}

TEST_F(UpdateRunTest, LinkOrFolderInAFilesPlaceRefusesTheSet) {
  outer.Write("outside", "keep");
  std::filesystem::create_symlink(outer.Path("outside"), outer.Path("ZQ/0.sig"));
  std::filesystem::create_symlink(outer.path(), outer.Path("ZQ/Skin"));
  for (const auto& name : {"0.sig", "Skin/x/a.bmp"}) {
    set.Publish(101, {{name, "owned"}});
    const auto before = Snapshot();
    EXPECT_EQ(run.Run(), UpdateOutcome::Refused) << name;
    EXPECT_EQ(Snapshot(), before);
  }
  EXPECT_EQ(outer.Read("outside"), "keep");
  EXPECT_TRUE(FileTargets().empty());
}

TEST_F(UpdateRunTest, InstalledVersionIsKeptWhereAnUpdateCannotWrite) {
  // A Version.ini put back by hand does not make an older set acceptable.
  WriteIniValue(outer.Path("ZQ/Settings.ini"), "Update", "InstalledVersion", "000105");
  set.Publish(103, kSet);
  EXPECT_EQ(run.Run(), UpdateOutcome::UpToDate);
  EXPECT_EQ(window.boxes, Strings{kUpToDate});
  EXPECT_TRUE(FileTargets().empty());
  EXPECT_EQ(UpdateRun::InstalledVersion(), 105);
}

TEST_F(UpdateRunTest, VersionBeyondSixDigitsIsNoLargerNumber) {
  // Such a Version.ini once blocked every later update.
  outer.Write("ZQ/Version.ini", "[Version]\r\nWholeVersion=1000000\r\n");
  EXPECT_EQ(UpdateRun::InstalledVersion(), 0);
  set.Publish(101, kSet);
  EXPECT_EQ(run.Run(), UpdateOutcome::Installed);
  EXPECT_EQ(Installed("Version.ini"), kVersion101);
}

struct ListCase {
  const char* name;
  std::string list;
  int status;
  UpdateOutcome outcome;
  std::string message;
};

void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.name;
}

class ListTest : public UpdateRunTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ListTest, DecidesWhetherToLookFurther) {
  const ListCase& c = GetParam();
  set.Publish(101, {{"0.sig", "new"}});
  HttpReply list;
  list.body = c.list;
  list.status = c.status;
  server.Serve("/update/update.txt", list);
  EXPECT_EQ(run.Run(), c.outcome);
  EXPECT_EQ(window.boxes, Strings{c.message});
  EXPECT_EQ(Installed("0.sig") == "new", c.outcome == UpdateOutcome::Installed);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListTest,
    testing::Values(
        ListCase{"Newer", "Update0001010.sig$", 200, UpdateOutcome::Installed, kCompleted},
        ListCase{"LowerCaseWord", "update0001010.sig$", 200, UpdateOutcome::Installed, kCompleted},
        ListCase{"BlanksAroundTheVersion", "UPDATE  101 0.sig$", 200, UpdateOutcome::Installed, kCompleted},
        ListCase{"Equal", "Update0001000.sig$", 200, UpdateOutcome::UpToDate, kUpToDate},
        ListCase{"Older", "Update0000990.sig$", 200, UpdateOutcome::UpToDate, kUpToDate},
        ListCase{"NotAList", "<html>Not here</html>", 200, UpdateOutcome::Failed, kServerError},
        ListCase{"VersionNotANumber", "Update1.0.1 0.sig$", 200, UpdateOutcome::Failed, kServerError},
        ListCase{"ErrorStatus", "Update0001010.sig$", 500, UpdateOutcome::Failed, kServerError},
        ListCase{"TooLarge", "Update0001010.sig$" + std::string(UpdateRun::kMaxListBytes, 'x'), 200,
                 UpdateOutcome::Failed, kServerError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRunTest, UnreachableServerReportsBothMessages) {
  outer.Write("ZQ/Settings.ini",
              "[Server]\r\nUpdateServer=http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "\r\n");
  const Strings expected{"错误代码：001。连接升级服务器失败，请检查网络连接状况。", kServerError};
  EXPECT_EQ(run.Run(), UpdateOutcome::Unreachable);
  EXPECT_EQ(window.boxes, expected);

  // Hidden, the same messages go to the message line, the last one staying.
  window = {};
  window.visible = false;
  EXPECT_EQ(run.Run(), UpdateOutcome::Unreachable);
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_EQ(window.lines, (Strings{kConnecting, expected[0], expected[1]}));
  EXPECT_TRUE(window.notices.empty());
  EXPECT_TRUE(window.rows.empty());
}

TEST_F(UpdateRunTest, SilentServerSaysSoAndStopEndsTheWaitAtOnce) {
  using namespace std::chrono_literals;
  // A server that takes the connection and never answers.
  HttpReply silent;
  silent.neverReply = true;
  server.Serve("/update/update.txt", silent);
  run.SetLimits({5000ms, 30000ms, 0ms});
  std::chrono::steady_clock::time_point stoppedAt;
  test::YieldProbe probe([&] {
    if (probe.count() == 20) {
      EXPECT_EQ(window.lines, Strings{kConnecting});
      EXPECT_TRUE(window.stopEnabled);
      EXPECT_FALSE(window.updateEnabled);
      stoppedAt = std::chrono::steady_clock::now();
      run.Stop();
    }
  });
  EXPECT_EQ(run.Run(), UpdateOutcome::Stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 1s);
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_TRUE(window.updateEnabled);
  EXPECT_FALSE(window.stopEnabled);
}

TEST_F(UpdateRunTest, SilentManifestCanBeStoppedToo) {
  using namespace std::chrono_literals;
  set.Publish(101, kSet);
  HttpReply silent;
  silent.neverReply = true;
  server.Serve("/update/update.manifest.sig", silent);
  run.SetLimits({5000ms, 30000ms, 0ms});
  bool stopped = false;
  test::YieldProbe probe([&] {
    if (!stopped && window.lines.size() == 2) {
      EXPECT_EQ(window.lines.back(), "正在获取签名的升级清单…");
      stopped = true;
      run.Stop();
    }
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run.Run(), UpdateOutcome::Stopped);
  EXPECT_TRUE(stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(window.boxes.empty());
}

TEST_F(UpdateRunTest, StopDuringTheSecondOfThreeFilesInstallsNothing) {
  HttpReply slow;
  slow.body = PatternBody(200 * 1024);
  slow.pieceSize = 1024;
  slow.pieceDelay = std::chrono::milliseconds(2);
  set.Publish(101, {{"0.sig", "a"}, {"1.sig", slow.body}, {"2.sig", "c"}});
  set.ServeFile("1.sig", slow);
  const auto before = Snapshot();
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
  EXPECT_EQ(run.Run(), UpdateOutcome::Stopped);

  ASSERT_TRUE(stopped);
  EXPECT_EQ(FileTargets(), (Strings{"/update/0.sig", "/update/1.sig"}));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(window.rows[2].progress.empty());
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(host.refreshes + host.reloads + host.restarts, 0);
}

struct FailureCase {
  const char* name;
  HttpReply reply;  // for the middle file; none scripted: 404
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

TEST_P(FailureTest, FileThatDoesNotArriveEndsTheRunWithNothingChanged) {
  const FailureCase& c = GetParam();
  outer.Write("ZQ/1.sig", "old b");
  set.Publish(101, {{"0.sig", PatternBody(1500)}, {"1.sig", PatternBody(5000)}, {"2.sig", "c"}});
  set.ServeFile("1.sig", c.reply);
  const auto before = Snapshot();
  EXPECT_EQ(run.Run(), UpdateOutcome::Failed);

  EXPECT_EQ(window.Progress(), (Strings{"100%", "失败", ""}));
  EXPECT_EQ(FileTargets(), (Strings{"/update/0.sig", "/update/1.sig"}));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(window.boxes.back(), "升级失败，未更改任何文件：「1.sig」下载失败。");
  EXPECT_TRUE(window.updateEnabled);
  EXPECT_FALSE(window.stopEnabled);
  EXPECT_EQ(host.refreshes, 0);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureTest,
                         testing::Values(FailureCase{"NotOnTheServer", Missing()},
                                         FailureCase{"DroppedMidBody", Dropped()},
                                         FailureCase{"NoAnswer", Silent()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRunTest, FailedRenamePutsBackWhatWasAlreadyInstalled) {
  outer.Write("ZQ/0.sig", "old a");
  set.Publish(101, {{"0.sig", "new a"}, {"1.sig", "new b"}, {"2.sig", "new c"}});
  const auto before = Snapshot();
  // Between the check and the install something takes 1.sig's place.
  bool blocked = false;
  test::YieldProbe probe([&] {
    if (!blocked && window.Progress() == Strings{"100%", "100%", "100%"}) {
      blocked = true;
      std::filesystem::create_directories(outer.Path("ZQ/1.sig/inside"));
    }
  });
  EXPECT_EQ(run.Run(), UpdateOutcome::Failed);
  ASSERT_TRUE(blocked);
  auto expected = before;
  expected["ZQ/1.sig"] = "<dir>";
  expected["ZQ/1.sig/inside"] = "<dir>";
  EXPECT_EQ(Snapshot(), expected);
  EXPECT_EQ(window.boxes.back(), "升级失败，未更改任何文件：无法将「1.sig」放入程序文件夹，已恢复原有文件。");
}

TEST_F(UpdateRunTest, UpdatedProgramIsExecutableAndRestartedOnceAfterTheRun) {
  outer.Write("ZQ/ZQ", "first build");
  std::filesystem::permissions(outer.Path("ZQ/ZQ"), std::filesystem::perms(0755));
  set.Publish(101, {{"ZQ", "new program"},
                    {"zqscan", "new scanner"},
                    {"zqupdate", "new updater"},
                    {"software.html", "page"}});
  int restartsDuringRun = -1;
  test::YieldProbe probe([&] {
    if (run.Running()) restartsDuringRun = host.restarts;
  });
  EXPECT_EQ(run.Run(), UpdateOutcome::Installed);

  EXPECT_EQ(Installed("ZQ"), "new program");
  EXPECT_EQ(Mode("ZQ"), std::filesystem::perms(0755));
  EXPECT_EQ(Mode("zqscan"), std::filesystem::perms(0755));
  EXPECT_EQ(Mode("zqupdate"), std::filesystem::perms(0755));
  EXPECT_FALSE(Executable(Mode("software.html")));
  EXPECT_EQ(restartsDuringRun, 0);
  EXPECT_EQ(host.restarts, 1);
  EXPECT_EQ(host.reloads, 0);
  EXPECT_EQ(window.boxes, Strings{kCompleted});
}

TEST_F(UpdateRunTest, UpdatedGuardNeedsTheAdministrator) {
  set.Publish(101, {{"zq-guard", "new guard"}});
  EXPECT_EQ(run.Run(), UpdateOutcome::Installed);
  EXPECT_EQ(Mode("zq-guard"), std::filesystem::perms(0755));
  EXPECT_EQ(host.restarts, 0);
  EXPECT_EQ(window.boxes,
            Strings{std::string(kCompleted) +
                    "\nzq-guard 已更新，需由管理员重新启动其服务（systemctl restart zq-guard）后生效。"});
}

TEST_F(UpdateRunTest, AnInstalledProgramTakesOnlyDataFromTheSet) {
  SetProgramFolderPerUser(true);
  set.Publish(
      101,
      {{"ZQ", "new program"}, {"Version.ini", kVersion101}, {"zq-guard", "new guard"}, {"0.sig", "new"}});
  const auto outcome = run.Run();
  SetProgramFolderPerUser(false);

  EXPECT_EQ(outcome, UpdateOutcome::Installed);
  const std::string byPackage = "已拒绝：程序由软件包管理器升级";
  EXPECT_EQ(window.Progress(), (Strings{byPackage, "100%", byPackage, "100%"}));
  EXPECT_EQ(FileTargets(), (Strings{"/update/Version.ini", "/update/0.sig"}));
  EXPECT_FALSE(IsInstalled("ZQ"));
  EXPECT_FALSE(IsInstalled("zq-guard"));
  EXPECT_EQ(host.restarts, 0);
  EXPECT_EQ(host.reloads, 1);
  EXPECT_EQ(window.boxes, Strings{std::string(kCompleted) +
                                  "\n以下程序文件由软件包管理器升级，未从服务器获取：ZQ zq-guard "});
}

TEST_F(UpdateRunTest, HiddenWindowReportsInTheMessageLineAndANotice) {
  window.visible = false;
  set.Publish(101, {{"Version.ini", kVersion101}, {"0.sig", "a"}});
  EXPECT_EQ(run.Run(), UpdateOutcome::Installed);
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_EQ(window.lines.back(), kCompleted);
  EXPECT_EQ(window.notices, Strings{"自动升级完成，已升级文件：\nVersion.ini 0.sig "});
  EXPECT_EQ(host.refreshes, 1);

  // A second run finds the version it brought and says so in the line.
  EXPECT_EQ(run.Run(), UpdateOutcome::UpToDate);
  EXPECT_EQ(window.lines.back(), kUpToDate);
  EXPECT_EQ(window.notices.size(), 1u);
}

TEST_F(UpdateRunTest, ARunInsideARunIsIgnored) {
  set.Publish(101, {{"0.sig", "a"}});
  int nested = 0;
  test::YieldProbe probe([&] {
    if (run.Running() && nested == 0) {
      ++nested;
      run.Run();
    }
  });
  EXPECT_EQ(run.Run(), UpdateOutcome::Installed);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(FileTargets(), Strings{"/update/0.sig"});
  EXPECT_EQ(window.boxes, Strings{kCompleted});
}

TEST_F(UpdateRunTest, OneRunPerProgramFolderAtATime) {
  // zqupdate holds the folder's update lock.
  FileLock other;
  ASSERT_TRUE(other.TryLock(outer.Path("ZQ/Update.lock")));
  set.Publish(101, {{"0.sig", "a"}});
  EXPECT_EQ(run.Run(), UpdateOutcome::Failed);
  EXPECT_EQ(window.boxes, Strings{"另一个升级正在进行，请稍后再试。"});
  EXPECT_TRUE(Targets().empty());
}

}  // namespace
}  // namespace zq
