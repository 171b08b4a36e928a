// The start decision through a fake view: the chain and its outcomes, the
// order of what the user sees, deferred answers (cloud and prompt), and the
// caches of settings and lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "DefenseTestSupport.h"
#include "defense/CloudClient.h"
#include "defense/CloudQuestions.h"
#include "defense/DefenseLists.h"
#include "defense/StartDecision.h"
#include "engine/Fingerprint.h"
#include "engine/PeCheck.h"
#include "engine/SignatureDb.h"
#include "platform/Clock.h"
#include "platform/FileStatus.h"
#include "platform/GuardProtocol.h"
#include "platform/Ini.h"
#include "platform/ProgramFolder.h"
#include "platform/Yield.h"
#include "storage/RecordFile.h"
#include "storage/Settings.h"
#include "support/PeBuilder.h"
#include "support/SignatureWriter.h"
#include "support/TempDir.h"
#include "support/http/LoopbackHttpServer.h"

namespace zq {
namespace {

using namespace std::chrono_literals;
using test::FakeDefenseView;
using test::HttpReply;

// A reply with the given body and every other field left at its default.
HttpReply Body(std::string body) {
  HttpReply r;
  r.body = std::move(body);
  return r;
}

// A program folder with empty signature files, a cloud server on loopback and
// a decision wired to a fake view. The clock is ours.
class StartDecisionTest : public testing::Test {
 protected:
  StartDecisionTest() {
    // The empty signature files are created and loaded into the shared table before any decision
    // reads them.
    test::SignatureWriter(folder.path()).CreateAll();
    LoadSignatures(folder.path());
    // Alerts on, cloud off, and the cloud server pointing at the loopback server; tests change
    // single keys through Set.
    folder.Write("Settings.ini",
                 "[Shield]\r\nEnableAlertMessage=1\r\nCloudSecurty=0\r\n"
                 "[Server]\r\nCloudServer=" +
                     server.Url() + "\r\n");
    // Both setters return what they replace, so the destructor can put it back. The clock answers
    // with now, so tests move time by changing it.
    previousLimits = SetCloudLimits({500ms, 500ms, 2000ms});
    previousClock = SetClockHandler([this] { return now; });
  }
  ~StartDecisionTest() override {
    // Reports still run on worker threads that read the limits, so the limits are restored only
    // after those threads have settled.
    SettleReports();  // the workers read the limits
    SetCloudLimits(previousLimits);
    SetClockHandler(previousClock);
  }

  // A failed write would leave the old setting in place and the test would check the wrong thing,
  // so it fails here.
  void Set(SettingKey key, const std::string& value) { ASSERT_TRUE(WriteSetting(key, value)); }

  // A small program that is not a PE file.
  std::string Program(const std::string& name, const std::string& body = "#!/bin/sh\nexit 0\n") {
    return folder.Write("bin/" + name, body);
  }

  // Decides and, when the answer is deferred to the cloud, collects it.
  std::optional<uint32_t> Decide(const std::string& path, uint32_t id = 1, const std::string& cmd = "") {
    auto r = decider.Decide(id, BuildStartPayload(path, cmd));
    if (r) return r;
    while (decider.Waiting() > prompts()) {
      if (!decider.WaitForCloudAnswer(5s)) return std::nullopt;
      decider.TakeCloudAnswers();
    }
    const auto it = replies.replies.find(id);
    if (it == replies.replies.end()) return std::nullopt;
    return it->second;
  }
  // Prompts opened through the view, less answeredPrompts.
  size_t prompts() const { return view.prompts.size() - answeredPrompts; }

  // The targets the loopback server has received, in the order they arrived.
  std::vector<std::string> Requests() const {
    std::vector<std::string> targets;
    for (const auto& r : server.Requests()) targets.push_back(r.target);
    return targets;
  }
  // Waits for the reports sent from worker threads.
  void SettleReports() {
    // Polls at most 500 times, 10 ms apart, which is about five seconds, while any cloud worker
    // still runs.
    for (int i = 0; i < 500 && decider.CloudRunning() > 0; ++i) std::this_thread::sleep_for(10ms);
  }

  test::TempProgramFolder folder;
  test::LoopbackHttpServer server;
  HttpLimits previousLimits;
  std::function<int64_t()> previousClock;
  // Tests step it in seconds, as with 59 and then 1 for the one-minute quiet time.
  int64_t now = 1000;
  ShieldLog log;
  FakeDefenseView view;
  test::RecordedReplies replies;
  size_t answeredPrompts = 0;
  // Declared after log, view and replies, which it refers to, so it is built after them and
  // destroyed before them.
  StartDecider decider{log, view, replies.Answer()};
};

TEST(StartRequestTest, PathAndCommandLine) {
  struct Case {
    std::string payload;
    std::string path;
    std::string commandLine;
  };
  // The path is the text before the first "$", and the command line lies between the first and
  // second "$". The command line is trimmed and ends at a zero byte, so "  -v \0junk" gives "-v",
  // while spaces around the path are kept. Without a second "$" the command line is empty, and
  // without any "$" both are empty.
  const Case cases[] = {
      {"/bin/a$-x y$", "/bin/a", "-x y"},
      {"/bin/a$-x", "/bin/a", ""},  // no second "$"
      {"/bin/a", "", ""},           // no "$" at all: no path
      {std::string("/bin/a$  -v \0junk$", 18), "/bin/a", "-v"},
      {"$$", "", ""},
      {" /bin/a $c$tail$", " /bin/a ", "c"},
  };
  for (const auto& c : cases) {
    const StartRequest r = ParseStartRequest(c.payload);
    EXPECT_EQ(r.path, c.path) << c.payload;
    EXPECT_EQ(r.commandLine, c.commandLine) << c.payload;
  }
}

TEST_F(StartDecisionTest, EmptyPathAndTheRunningProgramPassUnlogged) {
  const std::string running = ExecutablePath();
  std::filesystem::create_symlink(running, folder.Path("link-to-running"));
  // An empty or blank path, the running executable and a symlink to it are all allowed without a
  // log row or a view event. The payload with no "$" below is allowed the same way.
  for (const std::string& path :
       {std::string(""), std::string("  "), running, folder.Path("link-to-running")}) {
    EXPECT_EQ(Decide(path), kStartAllowed) << path;
  }
  EXPECT_EQ(decider.Decide(1, "no dollar"), kStartAllowed);
  EXPECT_TRUE(view.events.empty());
  EXPECT_EQ(log.Size(), 0u);
}

// The program folder is the user's to write: whatever lies there under the
// program's names goes through the lists like any other program.
TEST_F(StartDecisionTest, TheProgramFolderIsNoFreePass) {
  for (const char* name : {"ZQ", "zqscan", "zqsig", "zq-guard"}) {
    const std::string path = folder.Write(name, std::string("#!/bin/sh\n# ") + name + "\n");
    // Each file written under one of the program's names is black-listed by its fingerprint and
    // must be blocked and logged like any other.
    AppendDefenseRecord(path, HashFile(path), "", DefenseList::Black);
    EXPECT_EQ(Decide(path), kStartBlocked) << name;
    ASSERT_FALSE(view.rows.empty()) << name << " passed unlogged";
    EXPECT_EQ(view.rows.back().remark, kRemarkBlackList) << name;
  }
}

// Installed, the executables lie beside the running program, not in the
// per-user program folder; they count only while nobody but root can change
// them.
TEST_F(StartDecisionTest, TheProgramsBesideTheRunningOneAreItsOwnOnlyWhileRootAloneMayChangeThem) {
  const std::string scanner = ExecutableFolder() + "/zqscan";
  // The test writes a file beside the running executable. It skips if one is already there, or if
  // that folder is not root's alone, where no answer would be meaningful.
  if (std::filesystem::exists(scanner)) GTEST_SKIP() << scanner << " exists already";
  { std::ofstream(scanner) << "scanner"; }
  if (!IsRootOnlyProgram(scanner)) {
    std::filesystem::remove(scanner);
    GTEST_SKIP() << "the test's own folder is not root's alone";
  }
  AppendDefenseRecord(scanner, HashFile(scanner), "", DefenseList::Black);
  // While root-only, the file is allowed as the program's own without a log row, even though it is
  // black-listed.
  const auto own = Decide(scanner);
  const size_t ownRows = log.Size();
  // Writable by a group other than root's: anyone in it could replace the body.
  const bool changed = ::chown(scanner.c_str(), 0, 65534) == 0 && ::chmod(scanner.c_str(), 0664) == 0;
  const auto grouped = Decide(scanner);
  std::filesystem::remove(scanner);
  EXPECT_EQ(own, kStartAllowed);
  EXPECT_EQ(ownRows, 0u);
  ASSERT_TRUE(changed);
  EXPECT_EQ(grouped, kStartBlocked);
}

// A tree of root's own in a folder only root may write, where the test can
// hand parts to other owners and modes.
class RootOnlyTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    // Needs root, both to hand parts to other owners and for the tree to count as root's at all.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the tree to root and to others";
    std::string pattern = "/run/zqtest.XXXXXX";
    if (!::mkdtemp(pattern.data())) GTEST_SKIP() << "cannot make a folder in /run";
    base_ = pattern;
    ::chmod(base_.c_str(), 0755);
    // Skips unless /usr/bin/env counts as root-only here and /run can be examined, since the
    // checks walk the folders above the file.
    if (!IsRootOnlyProgram("/usr/bin/env") || !StatusOfPath("/run")) GTEST_SKIP() << "no root-only tree here";
    std::filesystem::create_directories(base_ + "/lib/zq");
    program_ = base_ + "/lib/zq/ZQ";
    std::ofstream(program_) << "program";
    ::chmod(program_.c_str(), 0755);
  }
  void TearDown() override {
    // Removes the tree only if SetUp got as far as making it.
    if (!base_.empty()) std::filesystem::remove_all(base_);
  }
  std::string base_, program_;
};

TEST_F(RootOnlyTreeTest, AnyoneElseWhoMayWriteTheFileOrAFolderAboveItMakesItNotRootOnly) {
  const std::string folder = base_ + "/lib/zq";
  const std::string above = base_ + "/lib";
  struct Case {
    const char* what;
    std::string path;
    unsigned mode;
    uid_t uid;
    gid_t gid;
    bool rootOnly;
  } cases[] = {
      {"root's own", program_, 0755, 0, 0, true},
      {"read-only to a group", program_, 0755, 0, 65534, true},
      {"file writable by a group", program_, 0775, 0, 65534, false},
      {"folder writable by a group", folder, 0775, 0, 65534, false},
      {"folder above writable by a group", above, 0775, 0, 65534, false},
      {"file writable by all", program_, 0757, 0, 0, false},
      {"folder writable by all", folder, 0777, 0, 0, false},
      {"file of a user", program_, 0755, 65534, 0, false},
      {"folder of a user", folder, 0755, 65534, 0, false},
  };
  // Each case changes one path's owner and mode and then puts back root:root 0755, so the cases
  // never add up. A group may read the file, but any write by a group or by all, or any owner
  // other than root, on the file, its folder or the folder above, makes it not root-only.
  for (const auto& c : cases) {
    ASSERT_EQ(::chown(c.path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
    EXPECT_EQ(IsRootOnlyProgram(program_), c.rootOnly) << c.what;
    ASSERT_EQ(::chown(c.path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(c.path.c_str(), 0755), 0);
  }
}

TEST_F(StartDecisionTest, ANameThatMerelyBeginsWithTheProgramsIsChecked) {
  folder.Write("ZQ", "program");
  // Names that only begin like ZQ are not taken for the program, so a black-listed one is blocked.
  for (const char* name : {"ZQ-helper", "ZQ.old", "ZQX"}) {
    const std::string path = folder.Write(name, "other");
    AppendDefenseRecord(path, HashFile(path), "", DefenseList::Black);
    EXPECT_EQ(Decide(path), kStartBlocked) << name;
  }
  // A folder named like the program is no part of it either.
  const std::string inside = folder.Write("ZQ.d/tool", "tool");
  EXPECT_EQ(Decide(inside), kStartAllowed);
  // The file inside ZQ.d is not listed and is allowed at the normal level.
  EXPECT_EQ(view.rows.back().remark, kRemarkNormalLevel);
}

TEST_F(StartDecisionTest, FilesOverFifteenMebibytesPassUnread) {
  const std::string exact = folder.Path("exact");
  const std::string over = folder.Path("over");
  folder.Write("exact", "");
  folder.Write("over", "");
  // 15 << 20 is 15728640 bytes. The file of exactly that size is read and blocked by the black
  // list; one byte more is allowed unread, with a log row but no window or notice.
  std::filesystem::resize_file(exact, 15ull << 20);
  std::filesystem::resize_file(over, (15ull << 20) + 1);
  AppendDefenseRecord(over, HashFile(over), "", DefenseList::Black);
  AppendDefenseRecord(exact, HashFile(exact), "", DefenseList::Black);
  EXPECT_EQ(Decide(over), kStartAllowed);
  EXPECT_EQ(Decide(exact), kStartBlocked);
  EXPECT_EQ(view.events, (std::vector<std::string>{"log 放行 安全文件", "log 阻止 黑名单文件", "front",
                                                   "notice 黑名单文件，" + exact + "，已阻止。"}));
}

// Each row: what is listed and set, and what the user sees.
struct ListCase {
  const char* name;
  // DefenseFlag values of records that carry the program's fingerprint, appended after a record of
  // another fingerprint.
  std::vector<std::string> flags;  // records with the program's fingerprint, in order
  std::string enableAlert;
  uint32_t reply;
  std::vector<std::string> events;  // "$" stands for the path
};

// gtest prints this name in failure messages in place of the struct's bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.name;
}

class ListOutcomeTest : public StartDecisionTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ListOutcomeTest, Outcome) {
  const ListCase& c = GetParam();
  const std::string path = Program("p");
  const std::string fp = HashFile(path);
  // Another program's record first, so matching is by fingerprint.
  AppendRecord(DefenseListPath(), ListRecordLayout(), {path, HashBytes("other"), "", "0"});
  for (const auto& flag : c.flags) AppendRecord(DefenseListPath(), ListRecordLayout(), {path, fp, "", flag});
  Set(SettingKey::EnableAlertMessage, c.enableAlert);
  EXPECT_EQ(Decide(path), c.reply);
  std::vector<std::string> expected;
  for (std::string e : c.events) {
    // Only the first "$" is replaced, and each event holds at most one.
    if (const auto at = e.find('$'); at != std::string::npos) e.replace(at, 1, path);
    expected.push_back(e);
  }
  EXPECT_EQ(view.events, expected);
}

// White with alerts on shows the log row, the main window and a notice; with alerts off, only the
// row. Black shows the window and notice even with alerts off. The lowest-numbered record with
// flag 1 or 0 decides, and records with other flags are passed over. Without a usable record the
// normal level allows.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListOutcomeTest,
    testing::Values(
        ListCase{
            "White", {"1"}, "1", 915, {"log 放行 白名单文件", "front", "notice 白名单文件，$，已放行。"}},
        ListCase{"WhiteQuiet", {"1"}, "0", 915, {"log 放行 白名单文件"}},
        ListCase{"Black", {"0"}, "0", 0, {"log 阻止 黑名单文件", "front", "notice 黑名单文件，$，已阻止。"}},
        ListCase{"LowerNumberDecides", {"1", "0"}, "0", 915, {"log 放行 白名单文件"}},
        ListCase{"OtherNumberPassedOver",
                 {"2", "0"},
                 "0",
                 0,
                 {"log 阻止 黑名单文件", "front", "notice 黑名单文件，$，已阻止。"}},
        ListCase{"NotANumberPassedOver",
                 {"yes", "0"},
                 "0",
                 0,
                 {"log 阻止 黑名单文件", "front", "notice 黑名单文件，$，已阻止。"}},
        ListCase{"NotANumberAloneIsNotWhite", {"yes"}, "1", 915, {"log 放行 防护级别：正常，未实施拦截"}},
        ListCase{"NoRecord", {}, "1", 915, {"log 放行 防护级别：正常，未实施拦截"}}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });

TEST_F(StartDecisionTest, ShortOrEmptySignaturesNeverMatch) {
  const std::string unreadable = folder.Path("missing");  // fingerprint ""
  // A record with an empty signature for a missing file, and another holding only the first 31
  // characters of a real fingerprint. Neither matches, so both starts fall through to the normal
  // level.
  AppendRecord(DefenseListPath(), ListRecordLayout(), {unreadable, "", "", "0"});
  const std::string path = Program("p");
  AppendRecord(DefenseListPath(), ListRecordLayout(), {path, HashFile(path).substr(0, 31), "", "0"});
  EXPECT_EQ(Decide(unreadable), kStartAllowed);
  EXPECT_EQ(Decide(path), kStartAllowed);
}

TEST_F(StartDecisionTest, LocalSignatureBlocksAndReports) {
  test::PeBuilder pe;
  pe.AddSection(".text", "code").AddSection(".bad", "a harmful body");
  const std::string path = folder.Write("bin/bad.exe", pe.Build());
  // Examining the built file yields each section's key; the signature is written for the second
  // section's key and then reloaded into the table.
  const auto sections = ExamineSections(path);
  ASSERT_TRUE(sections && sections->size() == 2);
  test::SignatureWriter(folder.path()).Add(sections->at(1).key, "Bad-Thing");
  LoadSignatures(folder.path());
  Set(SettingKey::EnableAlertMessage, "0");  // the notice shows regardless

  // A signature hit is blocked with the signature's name as remark and a notice even with alerts
  // off. After the workers settle, the name is reported to /monitor.
  EXPECT_EQ(Decide(path), kStartBlocked);
  EXPECT_EQ(view.events, (std::vector<std::string>{"log 阻止 Bad-Thing", "front",
                                                   "notice 发现病毒，" + path + "(Bad-Thing)，已拦截。"}));
  SettleReports();
  EXPECT_EQ(Requests(), (std::vector<std::string>{"/monitor/?virus=Bad-Thing"}));
}

struct CloudCase {
  const char* name;
  std::string body;
  uint32_t reply;
  std::string event;
  std::string description;
  // The fixture's alerts are on, so the notice depends only on whether the answer was usable.
  bool notice;        // with EnableAlertMessage 1
  std::string flag;   // of the appended record, "" for none
  bool reportsVirus;  // "/monitor/?virus=" + fingerprint
};

void PrintTo(const CloudCase& c, std::ostream* os) {
  *os << c.name;
}

class CloudOutcomeTest : public StartDecisionTest, public testing::WithParamInterface<CloudCase> {};

// The cloud is switched on and the loopback server answers each ask with the case's body.
TEST_P(CloudOutcomeTest, Outcome) {
  const CloudCase& c = GetParam();
  Set(SettingKey::CloudSecurity, "1");
  server.Serve("/cloudsafe/ask.asp", Body(c.body));
  const std::string path = Program("p");
  const std::string fp = HashFile(path);

  // Deferred: the decision does not wait for the server.
  EXPECT_EQ(decider.Decide(7, BuildStartPayload(path, "")), std::nullopt);
  EXPECT_EQ(decider.Waiting(), 1u);
  ASSERT_TRUE(decider.WaitForCloudAnswer(5s));
  EXPECT_GE(view.wakes.load(), 1);
  decider.TakeCloudAnswers();
  EXPECT_EQ(replies.replies.at(7), c.reply);
  EXPECT_EQ(decider.Waiting(), 0u);

  std::vector<std::string> events{"log " + c.event + " " + c.description};
  if (c.notice) {
    events.push_back(c.reply == kStartAllowed
                         ? "notice 云安全防御系统发现可信文件，" + path + "(" + c.description + ")，已放行。"
                         : "notice 云安全防御系统发现病毒，" + path + "(" + c.description + ")，已拦截。");
  }
  EXPECT_EQ(view.events, events);  // never brought forward for the cloud

  // Over plain http the answer is advice: nothing goes into the lists.
  EXPECT_EQ(RecordWalk::Load(DefenseListPath()).Count(), 0);
  SettleReports();
  // Every start is asked about by fingerprint; blocking verdicts also report the fingerprint to
  // /monitor.
  std::vector<std::string> expected{"/cloudsafe/ask.asp?Hash=" + fp};
  if (c.reportsVirus) expected.push_back("/monitor/?virus=" + fp);
  EXPECT_EQ(Requests(), expected);

  // A verdict is remembered for the session: the next start of the same
  // file is decided alike without asking again, after the signature check.
  if (!c.flag.empty()) {
    view.events.clear();
    EXPECT_EQ(Decide(path, 8), c.reply);
    ASSERT_FALSE(view.rows.empty());
    EXPECT_EQ(view.rows.back().remark, c.description);
    EXPECT_EQ(view.rows.back().event, c.event);
    SettleReports();
    EXPECT_EQ(Requests().size(), expected.size());
  }
}

// A forged "trusted" answer must not let a file the signatures know through.
TEST_F(StartDecisionTest, ARememberedCloudVerdictComesAfterTheSignatures) {
  Set(SettingKey::CloudSecurity, "1");
  server.Serve("/cloudsafe/ask.asp", Body("Cloud$1$trusted"));
  test::PeBuilder pe;
  pe.AddSection(".text", "code").AddSection(".bad", "a body found later");
  const std::string path = folder.Write("bin/later.exe", pe.Build());
  // The first start takes the cloud's trusted verdict. A signature for the second section is then
  // added, and the next start is blocked by it, so the remembered verdict is looked at only after
  // the signatures.
  EXPECT_EQ(Decide(path), kStartAllowed);
  const auto sections = ExamineSections(path);
  ASSERT_TRUE(sections && sections->size() == 2);
  test::SignatureWriter(folder.path()).Add(sections->at(1).key, "Found-Later");
  LoadSignatures(folder.path());
  EXPECT_EQ(Decide(path, 2), kStartBlocked);
  ASSERT_FALSE(view.rows.empty());
  EXPECT_EQ(view.rows.back().remark, "Found-Later");
  EXPECT_EQ(RecordWalk::Load(DefenseListPath()).Count(), 0);
}

// Bodies have the form prefix$verdict$description, with a prefix accepted in either case. A
// verdict of 0, a missing second "$" or a verdict that is not a number all count as a virus, and
// any other number is trusted. A trailing line break is trimmed and an inner one becomes a space.
// A body without that form counts as no answer, so it goes to the normal level with no notice and
// nothing remembered.
INSTANTIATE_TEST_SUITE_P(
    Cloud, CloudOutcomeTest,
    testing::Values(
        CloudCase{"Trusted", "Cloud$1$known tool", 915, "放行", "known tool", true, "1", false},
        CloudCase{"AnyOtherNumberTrusted", "cloud$-3$ok", 915, "放行", "ok", true, "1", false},
        CloudCase{"Virus", "Cloud$0$Trojan", 0, "阻止", "Trojan", true, "0", true},
        CloudCase{"NoDollarIsVirus", "Cloud$just text", 0, "阻止", "just text", true, "0", true},
        CloudCase{"VerdictNotANumberIsVirus", "Cloud$x$odd", 0, "阻止", "odd", true, "0", true},
        // A record cannot hold a line break: it would never be stored.
        CloudCase{"TrailingLineBreakTrimmed", "Cloud$1$可信\r\n", 915, "放行", "可信", true, "1", false},
        CloudCase{"InnerLineBreakIsASpace", "Cloud$0$two\nlines", 0, "阻止", "two lines", true, "0", true},
        CloudCase{"NoAnswerGoesToTheLevel", "<html>404</html>", 915, "放行", kRemarkNormalLevel, false, "",
                  false}),
    [](const testing::TestParamInfo<CloudCase>& info) { return info.param.name; });

// With alerts off, a trusted cloud verdict leaves only its log row.
TEST_F(StartDecisionTest, TrustedCloudNoticeOnlyWithAlertsOn) {
  Set(SettingKey::CloudSecurity, "1");
  Set(SettingKey::EnableAlertMessage, "0");
  server.Serve("/cloudsafe/ask.asp", Body("Cloud$1$fine"));
  EXPECT_EQ(Decide(Program("p")), kStartAllowed);
  EXPECT_EQ(view.events, (std::vector<std::string>{"log 放行 fine"}));
}

TEST_F(StartDecisionTest, AnUnansweredCloudIsSkippedForAMinute) {
  Set(SettingKey::CloudSecurity, "1");
  const int closed = test::ClosedPort();
  // A closed port gives no answer, so the start is allowed at the normal level and the cloud goes
  // quiet.
  Set(SettingKey::CloudServer, "http://127.0.0.1:" + std::to_string(closed));
  const std::string path = Program("p");
  EXPECT_EQ(Decide(path, 1), kStartAllowed);  // asked, no answer, normal level
  EXPECT_EQ(view.rows.back().remark, kRemarkNormalLevel);

  // Now the server answers, but the next minute does not ask it.
  Set(SettingKey::CloudServer, server.Url());
  server.Serve("/cloudsafe/ask.asp", Body("Cloud$0$bad"));
  // At 59 seconds the start is decided directly, without a request; at 60 the cloud is asked
  // again, blocks the file and gets the virus report.
  now += 59;
  EXPECT_EQ(decider.Decide(2, BuildStartPayload(path, "")), kStartAllowed);
  EXPECT_TRUE(Requests().empty());
  now += 1;
  EXPECT_EQ(Decide(path, 3), kStartBlocked);
  SettleReports();
  const std::string fp = HashFile(path);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"/cloudsafe/ask.asp?Hash=" + fp, "/monitor/?virus=" + fp}));
}

TEST_F(StartDecisionTest, OtherRequestsAreDecidedWhileTheCloudIsSlow) {
  Set(SettingKey::CloudSecurity, "1");
  HttpReply slow = Body("Cloud$1$slow but sure");
  slow.delay = 400ms;
  server.Serve("/cloudsafe/ask.asp", slow);
  const std::string unknown = Program("unknown");
  const std::string listed = Program("listed", "listed");
  AppendDefenseRecord(listed, HashFile(listed), "", DefenseList::Black);

  // Request 1 waits 400 ms for the cloud, while request 2 is decided from the black list in the
  // meantime. No reply is recorded until the cloud answer is taken.
  EXPECT_EQ(decider.Decide(1, BuildStartPayload(unknown, "")), std::nullopt);
  EXPECT_EQ(decider.Decide(2, BuildStartPayload(listed, "")), kStartBlocked);
  EXPECT_TRUE(replies.replies.empty());
  ASSERT_TRUE(decider.WaitForCloudAnswer(5s));
  decider.TakeCloudAnswers();
  EXPECT_EQ(replies.replies, (std::map<uint32_t, uint32_t>{{1, kStartAllowed}}));
}

TEST_F(StartDecisionTest, ABurstOfStartsAllWaitForTheCloud) {
  Set(SettingKey::CloudSecurity, "1");
  Set(SettingKey::EnableAlertMessage, "0");
  HttpReply slow = Body("Cloud$1$fine");
  slow.delay = 300ms;
  server.Serve("/cloudsafe/ask.asp", slow);
  // Many connections at once overflow the test server's short backlog; a
  // refused first try is retried after a second.
  SetCloudLimits({3000ms, 3000ms, 5000ms});
  // Four more questions than can run at once, each about a file with its own body and so its own
  // fingerprint. The extra ones wait their turn, and every start still ends with the cloud's
  // "fine".
  const uint32_t burst = CloudQuestions::kMaxRunning + 4;
  for (uint32_t id = 1; id <= burst; ++id) {
    EXPECT_EQ(
        decider.Decide(id, BuildStartPayload(Program("p" + std::to_string(id), std::to_string(id)), "")),
        std::nullopt)
        << id;
  }
  while (decider.Waiting() > 0 && decider.WaitForCloudAnswer(5s)) decider.TakeCloudAnswers();
  EXPECT_EQ(replies.replies.size(), burst);
  ASSERT_EQ(view.rows.size(), burst);
  for (const auto& row : view.rows) EXPECT_EQ(row.remark, "fine") << row.program;
}

TEST_F(StartDecisionTest, QuestionsStillWaitingSkipTheCloudOnceItFails) {
  Set(SettingKey::CloudSecurity, "1");
  HttpReply unusable = Body("<html>busy</html>");
  unusable.delay = 500ms;
  server.Serve("/cloudsafe/ask.asp", unusable);
  SetCloudLimits({3000ms, 3000ms, 5000ms});
  // Every reply is unusable and slow, so every start is allowed at the normal level. The first
  // failure takes back the questions not yet started, so fewer than burst asks reach the server.
  const uint32_t burst = 3 * CloudQuestions::kMaxRunning;
  for (uint32_t id = 1; id <= burst; ++id) {
    decider.Decide(id, BuildStartPayload(Program("p" + std::to_string(id), std::to_string(id)), ""));
  }
  while (decider.Waiting() > 0 && decider.WaitForCloudAnswer(5s)) decider.TakeCloudAnswers();
  EXPECT_EQ(replies.replies.size(), burst);
  for (const auto& row : view.rows) EXPECT_EQ(row.remark, kRemarkNormalLevel) << row.program;
  SettleReports();
  // The first unusable answer takes the questions not yet started back.
  EXPECT_LT(Requests().size(), burst);
}

TEST_F(StartDecisionTest, LevelNormalUnlessHighLevelReadsTrue) {
  const std::string path = Program("p");
  // Empty text, "maybe", "False" and "0" all leave the level normal: the start is allowed with a
  // single log row.
  for (const char* value : {"", "maybe", "False", "0"}) {
    Set(SettingKey::HighLevel, value);
    view.events.clear();
    EXPECT_EQ(Decide(path), kStartAllowed) << value;
    EXPECT_EQ(view.events, (std::vector<std::string>{"log 放行 防护级别：正常，未实施拦截"})) << value;
  }
}

TEST_F(StartDecisionTest, StrictLevelPromptsAndTheAnswerDecides) {
  Set(SettingKey::HighLevel, "True");
  Set(SettingKey::CloudSecurity, "1");
  // With the cloud on and no usable answer, the cloud is asked first. The prompt opens only once
  // that answer is taken, after bringing the window forward, and no reply is recorded yet.
  server.Serve("/cloudsafe/ask.asp", Body(""));  // no usable answer
  const std::string path = Program("p");
  EXPECT_EQ(decider.Decide(5, BuildStartPayload(path, "-q")), std::nullopt);
  ASSERT_TRUE(decider.WaitForCloudAnswer(5s));
  decider.TakeCloudAnswers();
  EXPECT_EQ(view.events, (std::vector<std::string>{"front", "prompt 5"}));
  ASSERT_EQ(view.prompts.size(), 1u);
  EXPECT_EQ(view.prompts[0].path, path);
  EXPECT_EQ(view.prompts[0].fingerprint, HashFile(path));
  EXPECT_EQ(view.prompts[0].commandLine, "-q");
  EXPECT_TRUE(replies.replies.empty());

  // The second argument allows the start and the third remembers the choice. Blocking with
  // remember stores a black record with flag 0 and sends a report with Flag B, Value 10 and only
  // the file's name. A second answer to the same prompt returns false and changes nothing.
  EXPECT_TRUE(decider.AnswerPrompt(5, false, true));
  EXPECT_FALSE(decider.AnswerPrompt(5, true, false));  // a second click does nothing
  EXPECT_EQ(replies.replies, (std::map<uint32_t, uint32_t>{{5, kStartBlocked}}));
  EXPECT_EQ(view.events.back(), "log 阻止 手动操作");
  const RecordWalk walk = RecordWalk::Load(DefenseListPath());
  ASSERT_EQ(walk.Count(), 1);
  EXPECT_EQ(walk.Field(1, "Signature"), HashFile(path));
  EXPECT_EQ(walk.Field(1, "DefenseFlag"), "0");
  SettleReports();
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(test::QueryValue(requests[1], "Flag"), "B");
  EXPECT_EQ(test::QueryValue(requests[1], "Value"), "10");
  EXPECT_EQ(test::QueryValue(requests[1], "File"), "p");  // the name, never the folders
}

TEST_F(StartDecisionTest, NestedPromptsEachTakeTheirOwnAnswer) {
  Set(SettingKey::HighLevel, "True");
  const std::string first = Program("first", "1");
  const std::string second = Program("second", "2");
  // Strict level with the cloud off opens a prompt at once. The second request opens its own
  // prompt while the first is still open.
  EXPECT_EQ(decider.Decide(11, BuildStartPayload(first, "")), std::nullopt);
  // The second request is decided while the first prompt waits, and opens its own on top.
  EXPECT_EQ(decider.Decide(12, BuildStartPayload(second, "")), std::nullopt);
  EXPECT_EQ(view.events, (std::vector<std::string>{"front", "prompt 11", "front", "prompt 12"}));
  EXPECT_EQ(decider.Waiting(), 2u);

  // Each prompt takes only its own answer. The rows follow the order of the answers, and answers
  // without remember store nothing and report nothing.
  EXPECT_TRUE(decider.AnswerPrompt(12, false, false));  // the upper one first
  EXPECT_EQ(replies.replies, (std::map<uint32_t, uint32_t>{{12, kStartBlocked}}));
  EXPECT_TRUE(decider.AnswerPrompt(11, true, false));
  EXPECT_EQ(replies.replies, (std::map<uint32_t, uint32_t>{{11, kStartAllowed}, {12, kStartBlocked}}));
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.rows[0].program, second);
  EXPECT_EQ(view.rows[0].event, "阻止");
  EXPECT_EQ(view.rows[1].program, first);
  EXPECT_EQ(view.rows[1].event, "放行");
  EXPECT_EQ(RecordWalk::Load(DefenseListPath()).Count(), 0);  // nothing remembered
  SettleReports();
  EXPECT_TRUE(Requests().empty());  // cloud off: no report
}

TEST_F(StartDecisionTest, AnExpiredRequestIsLoggedAsAllowedAndItsLateAnswerIgnored) {
  Set(SettingKey::HighLevel, "True");
  Set(SettingKey::CloudSecurity, "1");
  server.Serve("/cloudsafe/ask.asp", Body(""));  // no usable answer: on to the prompt
  const std::string prompted = Program("prompted", "1");
  const std::string asked = Program("asked", "2");
  // The first waits for its prompt, the second for the cloud.
  EXPECT_EQ(decider.Decide(21, BuildStartPayload(prompted, "")), std::nullopt);
  ASSERT_TRUE(decider.WaitForCloudAnswer(5s));
  decider.TakeCloudAnswers();
  ASSERT_EQ(view.prompts.size(), 1u);
  // The empty answer for 21 made the cloud quiet. Moving the clock past kCloudQuietSeconds makes
  // 22 ask the cloud again, so one request waits on a prompt and the other on the cloud.
  now += kCloudQuietSeconds;
  HttpReply slow = Body("Cloud$0$bad, but too late");
  slow.delay = 300ms;
  server.Serve("/cloudsafe/ask.asp", slow);
  EXPECT_EQ(decider.Decide(22, BuildStartPayload(asked, "")), std::nullopt);
  view.events.clear();

  // Expiry closes 21's prompt and logs both as allowed with the timed-out remark. An id never held
  // changes nothing, and nothing is left waiting.
  decider.RequestExpired(21);
  decider.RequestExpired(22);
  decider.RequestExpired(99);  // never held: nothing
  EXPECT_EQ(view.events, (std::vector<std::string>{"close 21", std::string("log 放行 ") + kRemarkTimedOut,
                                                   std::string("log 放行 ") + kRemarkTimedOut}));
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.rows[0].program, prompted);
  EXPECT_EQ(view.rows[1].program, asked);
  EXPECT_EQ(decider.Waiting(), 0u);

  // What comes after changes nothing: the starts have gone on.
  EXPECT_FALSE(decider.AnswerPrompt(21, false, true));
  ASSERT_TRUE(decider.WaitForCloudAnswer(5s));
  decider.TakeCloudAnswers();
  EXPECT_TRUE(replies.replies.empty());
  EXPECT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(RecordWalk::Load(DefenseListPath()).Count(), 0);
}

TEST_F(StartDecisionTest, StrictLevelLetsRootOnlyProgramsThrough) {
  Set(SettingKey::HighLevel, "True");
  if (!IsRootOnlyProgram("/usr/bin/env")) GTEST_SKIP() << "/usr/bin/env is not root's alone here";
  // At strict level a root-only program is allowed at once with the system-program remark, without
  // a prompt.
  EXPECT_EQ(Decide("/usr/bin/env"), kStartAllowed);
  EXPECT_EQ(view.events, (std::vector<std::string>{std::string("log 放行 ") + kRemarkSystemProgram}));
  // A program in a folder anyone may write to is asked about, whoever owns it.
  EXPECT_FALSE(IsRootOnlyProgram(Program("p")));
  // A program in the temporary folder is not root-only, so strict level defers it to a prompt.
  EXPECT_EQ(decider.Decide(2, BuildStartPayload(Program("p"), "")), std::nullopt);
}

// A decision never gives the event loop a turn: in one, the exit item or a
// signal could end the program under it, or a scan or dialog hold it up.
TEST_F(StartDecisionTest, ADecisionNeverYieldsToTheEventLoop) {
  int yields = 0;
  const auto previous = SetYieldHandler([&] { ++yields; });
  test::PeBuilder pe;
  pe.AddSection(".text", "code").AddSection(".data", "data").AddSection(".rsrc", "icons");
  const std::string path = folder.Write("bin/many.exe", pe.Build());
  // Checking a three-section file directly must yield at least once, which shows that the counter
  // would catch a yield.
  ASSERT_EQ(CheckPeFile(path), "");
  // Reads the count of the check's yields and starts again from 0 for the decisions.
  const int checkYields = std::exchange(yields, 0);
  // Neither the plain decision, the prompt nor its answer may yield.
  EXPECT_EQ(Decide(path), kStartAllowed);
  Set(SettingKey::HighLevel, "True");
  EXPECT_EQ(decider.Decide(2, BuildStartPayload(path, "")), std::nullopt);
  EXPECT_TRUE(decider.AnswerPrompt(2, true, true));
  SetYieldHandler(previous);
  EXPECT_GT(checkYields, 0) << "the section check no longer yields: this test shows nothing";
  EXPECT_EQ(yields, 0);
}

TEST_F(StartDecisionTest, ChangesApplyAtTheNextRequestWithoutReparsingOtherwise) {
  const std::string path = Program("p");
  EXPECT_EQ(Decide(path), kStartAllowed);
  // ListLoads counts parses of the list file; deciding again with the file unchanged must not add
  // one.
  const int64_t loads = decider.ListLoads();
  EXPECT_EQ(Decide(path), kStartAllowed);
  EXPECT_EQ(decider.ListLoads(), loads);  // unchanged file, no new parse

  // An append is seen by the very next decision with exactly one more parse, and deleting record 1
  // lets the file through again.
  AppendDefenseRecord(path, HashFile(path), "", DefenseList::Black);
  EXPECT_EQ(Decide(path), kStartBlocked);  // at once, even within the same second
  EXPECT_EQ(decider.ListLoads(), loads + 1);
  ASSERT_TRUE(DeleteFromDefenseList(RecordKey(1)));
  EXPECT_EQ(Decide(path), kStartAllowed);

  // A setting change applies at the next request too: strict level now defers the same file to a
  // prompt.
  Set(SettingKey::HighLevel, "True");
  EXPECT_EQ(decider.Decide(9, BuildStartPayload(path, "")), std::nullopt);
}

TEST(ShieldLogTest, KeepsTheNewestRowsAndNumbersOn) {
  ShieldLog log;
  // 10005 rows go in and only the newest are kept: the first kept id is 6, so kMaxRows here is
  // 10005 minus 5, which is 10000.
  for (int i = 0; i < 10005; ++i)
    log.Add("t", "/p" + std::to_string(i), kEventAllowed, "r", "/p" + std::to_string(i));
  ASSERT_EQ(log.Size(), ShieldLog::kMaxRows);
  EXPECT_EQ(log.Rows().front().id, 6);
  EXPECT_EQ(log.Rows().back().id, 10005);
  EXPECT_EQ(log.Rows().front().iconKey, "/p5");  // each row keeps its own icon

  // Removal is by id and fails for an id already gone. The next id continues from the highest ever
  // given, 10006, even after 10005 was removed.
  EXPECT_TRUE(log.Remove(10005));
  EXPECT_FALSE(log.Remove(10005));
  EXPECT_TRUE(log.Remove(100));
  EXPECT_EQ(log.Add("t", "/new", kEventBlocked, "r", "/new").id, 10006);  // never reused
  EXPECT_EQ(log.Rows().back().iconKey, "/new");

  // Clear empties the log and starts the ids again at 1.
  log.Clear();
  EXPECT_EQ(log.Add("t", "/again", kEventAllowed, "r", "/again").id, 1);
}

TEST(ShieldLogTest, TimeHasDateAndTime) {
  const std::string t = ShieldLogTimeNow();
  // Nineteen characters with "/" at index 4, a space at index 10 and ":" at index 13, which is a
  // date followed by a time.
  ASSERT_EQ(t.size(), 19u) << t;
  EXPECT_EQ(t[4], '/');
  EXPECT_EQ(t[10], ' ');
  EXPECT_EQ(t[13], ':');
}

}  // namespace
}  // namespace zq
