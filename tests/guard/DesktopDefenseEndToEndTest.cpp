// Active defense through the real desktop program: zq-guard watches one
// temporary folder, a copy of the program folder runs ZQ on a virtual X
// server of the test's own, and the test starts programs in the watched
// folder. The start prompt is answered by clicking its buttons, as a person
// does. Needs root (fanotify), Xvfb and xdotool; skips otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DefenseTestSupport.h"
#include "GuardProcess.h"
#include "defense/DefenseLists.h"
#include "platform/ProgramFolder.h"
#include "storage/Settings.h"
#include "support/PeBuilder.h"
#include "support/TempDir.h"
#include "support/http/LoopbackHttpServer.h"

namespace zq {
namespace {

using test::CloudQuestions;
using test::GuardClock;
using test::RunProgram;
using test::ServeCloudAnswer;
using test::StartResult;

bool OnPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A virtual X server for the whole suite; it picks a free display itself.
class VirtualDisplay {
 public:
  std::string Start() {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(fds[0]);
      const int devNull = ::open("/dev/null", O_RDWR);
      ::dup2(devNull, 1);
      ::dup2(devNull, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1280x800x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    const std::string number = test::ReadLine(fds[0], 15000);
    ::close(fds[0]);
    if (number.empty()) return "Xvfb did not start";
    display_ = ":" + number;
    return "";
  }
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      test::WaitChild(pid_, 5000);
    }
    pid_ = -1;
  }
  const std::string& Name() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class DesktopDefenseEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0 || !OnPath("Xvfb") || !OnPath("xdotool")) return;
    display_ = new VirtualDisplay;
    displayError_ = new std::string(display_->Start());
  }
  static void TearDownTestSuite() {
    if (display_) display_->Stop();
    delete display_;
    delete displayError_;
    display_ = nullptr;
    displayError_ = nullptr;
  }

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "fanotify permission events need root";
    if (!display_) GTEST_SKIP() << "Xvfb and xdotool are needed";
    if (!displayError_->empty()) GTEST_SKIP() << *displayError_;
    const char* dir = std::getenv("ZQ_PROGRAM_DIR");
    built_ = dir ? dir : "";
    if (built_.empty() || ::access((built_ + "/ZQ").c_str(), X_OK) != 0) {
      GTEST_SKIP() << "the program folder is not built";
    }
    root_ = std::filesystem::canonical(tmp_.path()).string();
    watched_ = root_ + "/watched";
    std::filesystem::create_directory(watched_);
    home_ = root_ + "/ZQ";
    std::filesystem::copy(built_, home_, std::filesystem::copy_options::recursive);
    std::filesystem::remove(home_ + "/ZQ.lock");
    SetProgramFolder(home_);
    WriteSetting(SettingKey::CloudServer, server_.Url());
    WriteSetting(SettingKey::CloudSecurity, "0");
    WriteSetting(SettingKey::HighLevel, "False");
    WriteSetting(SettingKey::NormalLevel, "True");
    WriteSetting(SettingKey::EnableAlertMessage, "1");
    // The canary tells when the program has registered: once it does, the
    // black-listed canary is refused.
    canary_ = Script("canary.sh", "canary");
    ASSERT_GT(AddToDefenseList(DefenseList::Black, canary_), 0);
  }

  void TearDown() override {
    if (zq_ > 0) {
      // The program ends on SIGTERM as through its exit item.
      ::kill(zq_, SIGCONT);
      ::kill(zq_, SIGTERM);
      const int status = test::WaitChild(zq_, 10000);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ZQ ended with status " << status;
      zq_ = -1;
    }
    guard_.Stop();
    if (HasFailure()) {
      std::ifstream log(root_ + "/zq.log");
      std::cerr << "ZQ's output:\n" << log.rdbuf() << "\n";
    }
    SetProgramFolder("");
  }

  // The guard with the program folder's ZQ as the one program allowed to
  // register, and ZQ started and registered.
  void StartGuardAndProgram(int decisionLimitSeconds = 30) {
    const std::string why = guard_.Start(built_ + "/zq-guard", root_ + "/guard.sock",
                                         {"--watch", watched_, "--client-exe", home_ + "/ZQ",
                                          "--decision-limit", std::to_string(decisionLimitSeconds)});
    if (!why.empty()) GTEST_SKIP() << "zq-guard could not start: " << why;
    zq_ = ::fork();
    if (zq_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int log = ::open((root_ + "/zq.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(log, 1);
      ::dup2(log, 2);
      ::setenv("DISPLAY", display_->Name().c_str(), 1);
      ::setenv("ZQ_GUARD_SOCKET", (root_ + "/guard.sock").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
      ::unsetenv("QT_QPA_PLATFORM");
      ::unsetenv("QT_QPA_PLATFORMTHEME");
      ::unsetenv("WAYLAND_DISPLAY");
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
      const std::string exe = home_ + "/ZQ";
      ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto end = GuardClock::now() + std::chrono::seconds(20);
    while (GuardClock::now() < end) {
      if (RunProgram(canary_).error == EPERM) return;
      ::usleep(50000);
    }
    FAIL() << "ZQ did not take over the program starts";
  }

  std::string Script(const std::string& name, const std::string& marker) const {
    return test::WriteScript(watched_ + "/" + name, marker);
  }

  // What xdotool prints for `arguments`, run on the test's display. xdotool
  // matches window names through the caller's locale, so it gets UTF-8 for
  // the Chinese titles whatever locale the tests run in.
  static std::string Xdotool(const std::string& arguments) {
    const std::string command =
        "DISPLAY=" + display_->Name() + " LC_ALL=C.UTF-8 xdotool " + arguments + " 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
      ::pclose(p);
    }
    return out;
  }
  // The visible windows titled `title`, waiting up to `timeoutMs` for one.
  static std::vector<std::string> WaitForWindows(const std::string& title, int timeoutMs) {
    const auto end = GuardClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      std::istringstream ids(Xdotool("search --onlyvisible --name '^" + title + "$'"));
      std::vector<std::string> found;
      for (std::string id; ids >> id;) found.push_back(id);
      if (!found.empty() || GuardClock::now() > end) return found;
      ::usleep(50000);
    }
  }
  // Clicks at (right, bottom) pixels from the lower right corner of `window`.
  static void ClickFromCorner(const std::string& window, int right, int bottom) {
    std::istringstream shell(Xdotool("getwindowgeometry --shell " + window));
    int x = -1, y = -1, width = 0, height = 0;
    for (std::string line; std::getline(shell, line);) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = line.substr(0, eq);
      const int value = std::atoi(line.c_str() + eq + 1);
      if (name == "X") x = value;
      if (name == "Y") y = value;
      if (name == "WIDTH") width = value;
      if (name == "HEIGHT") height = value;
    }
    ASSERT_GE(x, 0) << "no geometry for window " << window;
    Xdotool("mousemove " + std::to_string(x + width - right) + " " + std::to_string(y + height - bottom) +
            " click 1");
  }

  // Clicks the button at (right, bottom) from the lower right corner of the
  // prompt `window` once the prompt has the input focus, which it takes as it
  // comes forward: a click made before then went to a window that did not
  // take it yet, and the start waited for the guard's limit.
  static void AnswerPrompt(const std::string& window, int right, int bottom) {
    const auto end = GuardClock::now() + std::chrono::seconds(5);
    for (;;) {
      std::istringstream focus(Xdotool("getwindowfocus"));
      std::string id;
      if ((focus >> id && id == window) || GuardClock::now() > end) break;
      ::usleep(10000);
    }
    ClickFromCorner(window, right, bottom);
  }

  // The program answers the start first and stores the verdict after it.
  static bool EventuallyListed(DefenseList list, const std::string& path) {
    const auto end = GuardClock::now() + std::chrono::seconds(5);
    do {
      for (const auto& e : ReadDefenseList(list)) {
        if (e.file == path) return true;
      }
      ::usleep(20000);
    } while (GuardClock::now() < end);
    return false;
  }

  static VirtualDisplay* display_;
  static std::string* displayError_;
  test::TempDir tmp_;
  test::LoopbackHttpServer server_;
  test::GuardProcess guard_;
  pid_t zq_ = -1;
  std::string built_, root_, watched_, home_, canary_;
};

VirtualDisplay* DesktopDefenseEndToEnd::display_ = nullptr;
std::string* DesktopDefenseEndToEnd::displayError_ = nullptr;

TEST_F(DesktopDefenseEndToEnd, ListsDecideByFingerprintWhateverTheName) {
  StartGuardAndProgram();
  // Listed while the program runs, from elsewhere, and started under another
  // name in another folder: the change counts at the next start.
  const std::string original = root_ + "/original-true";
  std::filesystem::copy_file("/bin/true", original);
  ASSERT_GT(AddToDefenseList(DefenseList::Black, original), 0);
  const std::string renamed = watched_ + "/renamed";
  std::filesystem::copy_file(original, renamed);
  ::chmod(renamed.c_str(), 0755);
  const std::string white = Script("white.sh", "white");
  ASSERT_GT(AddToDefenseList(DefenseList::White, white), 0);

  EXPECT_EQ(RunProgram(renamed).error, EPERM);
  EXPECT_FALSE(WaitForWindows("提醒", 5000).empty()) << "no notice of the refused start";
  EXPECT_TRUE(RunProgram(white).ran);
}

TEST_F(DesktopDefenseEndToEnd, SignatureStepRefusesTheSampleAndLetsCleanFilesThrough) {
  StartGuardAndProgram();
  const std::string sample = watched_ + "/sample.exe";
  ASSERT_EQ(std::system(("'" + built_ + "/zqsig' sample '" + sample + "' >/dev/null").c_str()), 0);
  ::chmod(sample.c_str(), 0755);
  test::PeBuilder pe;
  pe.AddSection(".text", "nothing harmful");
  test::TempDir scratch;
  const std::string clean = watched_ + "/clean.exe";
  std::filesystem::copy_file(scratch.Write("clean.exe", pe.Build()), clean);
  ::chmod(clean.c_str(), 0755);

  // The kernel cannot run a PE file: an allowed start fails with ENOEXEC,
  // a refused one with EPERM.
  EXPECT_EQ(RunProgram(sample).error, EPERM);
  EXPECT_EQ(RunProgram(clean).error, ENOEXEC);
}

TEST_F(DesktopDefenseEndToEnd, PlainHttpCloudVerdictsAreRememberedForTheSessionOnly) {
  WriteSetting(SettingKey::CloudSecurity, "1");
  StartGuardAndProgram();
  const std::string good = Script("good.sh", "good");
  const std::string bad = Script("bad.sh", "bad");
  ServeCloudAnswer(server_, "Cloud$1$known good");
  EXPECT_TRUE(RunProgram(good).ran);
  ServeCloudAnswer(server_, "Cloud$0$known bad");
  EXPECT_EQ(RunProgram(bad).error, EPERM);
  EXPECT_EQ(CloudQuestions(server_), 2);
  // Anyone on the path could have written these answers: no list record.
  EXPECT_FALSE(EventuallyListed(DefenseList::White, good));
  EXPECT_FALSE(EventuallyListed(DefenseList::Black, bad));

  // Remembered for the session; the server is not asked again.
  EXPECT_TRUE(RunProgram(good).ran);
  EXPECT_EQ(RunProgram(bad).error, EPERM);
  EXPECT_EQ(CloudQuestions(server_), 2);
}

TEST_F(DesktopDefenseEndToEnd, StrictLevelPutsUnknownStartsToThePrompt) {
  WriteSetting(SettingKey::HighLevel, "True");
  WriteSetting(SettingKey::NormalLevel, "False");
  // Notices sit where the prompt does; keep them from covering its buttons.
  WriteSetting(SettingKey::EnableAlertMessage, "0");
  StartGuardAndProgram();
  struct Case {
    const char* name;
    bool run;
  };
  for (const Case c : {Case{"first.sh", true}, Case{"second.sh", false}}) {
    SCOPED_TRACE(c.name);
    const std::string path = Script(c.name, c.name);
    // The start waits for the answer, so it is made from another process.
    const pid_t starter = ::fork();
    if (starter == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const StartResult r = RunProgram(path, -1, 30000);
      ::_exit(r.ran ? 0 : r.error == EPERM ? 1 : 2);
    }
    const auto prompts = WaitForWindows("系统防护", 10000);
    ASSERT_EQ(prompts.size(), 1u) << "the prompt did not appear";
    // 运行 and 禁止 sit at the right end of the button row.
    AnswerPrompt(prompts[0], c.run ? 122 : 48, 25);
    const int status = test::WaitChild(starter, 15000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.run ? 0 : 1);
    const auto end = GuardClock::now() + std::chrono::seconds(5);
    while (!WaitForWindows("系统防护", 0).empty() && GuardClock::now() < end) ::usleep(50000);
  }
}

TEST_F(DesktopDefenseEndToEnd, AnUnansweredPromptClosesWhenTheGuardStopsWaiting) {
  WriteSetting(SettingKey::HighLevel, "True");
  WriteSetting(SettingKey::NormalLevel, "False");
  WriteSetting(SettingKey::EnableAlertMessage, "0");
  StartGuardAndProgram(2);
  const std::string path = Script("unanswered.sh", "unanswered");
  const pid_t starter = ::fork();
  if (starter == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::_exit(RunProgram(path, -1, 30000).ran ? 0 : 1);
  }
  EXPECT_EQ(WaitForWindows("系统防护", 10000).size(), 1u) << "the prompt did not appear";
  // Nobody answers: past the limit the start goes on and the prompt goes.
  const int status = test::WaitChild(starter, 15000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto end = GuardClock::now() + std::chrono::seconds(5);
  while (!WaitForWindows("系统防护", 0).empty() && GuardClock::now() < end) ::usleep(50000);
  EXPECT_TRUE(WaitForWindows("系统防护", 0).empty()) << "the prompt stayed open";
}

TEST_F(DesktopDefenseEndToEnd, AStoppedProgramDelaysStartsByAtMostTheDecisionLimit) {
  StartGuardAndProgram(2);
  const std::string path = Script("waits.sh", "waits");
  ASSERT_EQ(::kill(zq_, SIGSTOP), 0);
  const auto begin = GuardClock::now();
  const StartResult r = RunProgram(path);
  const auto waited = GuardClock::now() - begin;
  ASSERT_EQ(::kill(zq_, SIGCONT), 0);
  // Past the limit the guard lets the start go, as with no program at all.
  EXPECT_TRUE(r.ran);
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_LT(waited, std::chrono::milliseconds(4000));
  // Woken again, the program decides the next start.
  EXPECT_EQ(RunProgram(canary_).error, EPERM);
}

}  // namespace
}  // namespace zq

namespace zq {
namespace {

// The lines ZQ has written about active defense so far, in order.
std::vector<std::string> DefenseStateLines(const std::string& logPath) {
  std::vector<std::string> lines;
  std::ifstream log(logPath);
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("ZQ: 主动防御：", 0) == 0) lines.push_back(line.substr(4));
  }
  return lines;
}

bool EventuallyStateIs(const std::string& logPath, const std::string& state, int timeoutMs) {
  const auto end = GuardClock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    const auto lines = DefenseStateLines(logPath);
    if (!lines.empty() && lines.back() == state) return true;
    ::usleep(50000);
  } while (GuardClock::now() < end);
  return false;
}

// A package upgrade restarts the guard under a running ZQ: the loss is said
// once, and the program registers again by itself within seconds.
TEST_F(DesktopDefenseEndToEnd, ARestartedGuardIsTakenUpAgainAndTheLossIsSaid) {
  StartGuardAndProgram();
  const std::string log = root_ + "/zq.log";
  EXPECT_TRUE(EventuallyStateIs(log, "主动防御：已开启", 5000));
  const size_t noticesBefore = WaitForWindows("提醒", 0).size();
  guard_.Stop();
  EXPECT_TRUE(EventuallyStateIs(log, "主动防御：未连接（与守护服务的连接已断开，正在重新连接）", 5000) ||
              EventuallyStateIs(log, "主动防御：未连接（守护服务 zq-guard 未运行）", 5000))
      << "the window still claims active defense";
  const auto end = GuardClock::now() + std::chrono::seconds(5);
  while (WaitForWindows("提醒", 0).size() <= noticesBefore && GuardClock::now() < end) ::usleep(50000);
  EXPECT_EQ(WaitForWindows("提醒", 0).size(), noticesBefore + 1) << "no single notice of the lost connection";
  // Meanwhile starts go on unasked.
  EXPECT_TRUE(RunProgram(canary_).ran);

  const std::string why = guard_.Start(built_ + "/zq-guard", root_ + "/guard.sock",
                                       {"--watch", watched_, "--client-exe", home_ + "/ZQ"});
  ASSERT_EQ(why, "");
  const auto back = GuardClock::now();
  bool decided = false;
  while (!decided && GuardClock::now() - back < std::chrono::seconds(5)) {
    decided = RunProgram(canary_).error == EPERM;
    if (!decided) ::usleep(100000);
  }
  EXPECT_TRUE(decided) << "ZQ did not register again within 5 s of the guard's return";
  EXPECT_TRUE(EventuallyStateIs(log, "主动防御：已开启", 5000));
}

// Without a guard, the program starts and says so; once one appears, it
// registers without being restarted.
TEST_F(DesktopDefenseEndToEnd, WithoutAGuardTheProgramSaysSoAndRegistersWhenOneComes) {
  zq_ = ::fork();
  if (zq_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int out = ::open((root_ + "/zq.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::setenv("DISPLAY", display_->Name().c_str(), 1);
    ::setenv("ZQ_GUARD_SOCKET", (root_ + "/guard.sock").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string exe = home_ + "/ZQ";
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string log = root_ + "/zq.log";
  EXPECT_TRUE(EventuallyStateIs(log, "主动防御：未连接（守护服务 zq-guard 未运行）", 20000));
  const std::string why = guard_.Start(built_ + "/zq-guard", root_ + "/guard.sock",
                                       {"--watch", watched_, "--client-exe", home_ + "/ZQ"});
  if (!why.empty()) GTEST_SKIP() << "zq-guard could not start: " << why;
  EXPECT_TRUE(EventuallyStateIs(log, "主动防御：已开启", 5000));
  EXPECT_EQ(RunProgram(canary_).error, EPERM);
}

}  // namespace
}  // namespace zq
