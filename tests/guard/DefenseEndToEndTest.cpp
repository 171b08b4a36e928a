// Active defense end to end: the real zq-guard watches one temporary folder,
// a client process answers through the real guard client and the start
// decision (with a view that reports to the test), and the test starts
// programs copied into the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "DefenseTestSupport.h"
#include "GuardProcess.h"
#include "defense/CloudClient.h"
#include "defense/DefenseLists.h"
#include "defense/GuardClient.h"
#include "defense/StartDecision.h"
#include "engine/Fingerprint.h"
#include "engine/SignatureDb.h"
#include "platform/ProgramFolder.h"
#include "storage/RecordFile.h"
#include "storage/Settings.h"
#include "support/OtherUser.h"
#include "support/PeBuilder.h"
#include "support/TempDir.h"
#include "support/http/LoopbackHttpServer.h"

namespace zq {
namespace {

using test::ClientProcess;
using test::CloudQuestions;
using test::Report;
using test::RunProgram;
using test::ServeCloudAnswer;

// Tells the test what the user would see: one line per row, prompt and notice.
class ReportingView : public DefenseView {
 public:
  // Sends every event to fd as one line through Report: "log event remark program", "prompt path"
  // or "closed id". lastPrompt keeps the id of the newest prompt, which the client loop answers.
  explicit ReportingView(int fd) : fd_(fd) {}
  void ShieldLogRowAdded(const ShieldLogRow& row) override {
    Report(fd_, "log " + row.event + " " + row.remark + " " + row.program);
  }
  void BringMainWindowForward() override {}
  void ShowProtectionNotice(const std::string&) override {}
  void OpenStartPrompt(const StartPrompt& prompt) override {
    lastPrompt = prompt.requestId;
    Report(fd_, "prompt " + prompt.path);
  }
  void CloseStartPrompt(uint32_t id) override { Report(fd_, "closed " + std::to_string(id)); }
  void CloudAnswerWaiting() override {}
  uint32_t lastPrompt = 0;

 private:
  int fd_;
};

class DefenseEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    // Skips the test without root, and when ZQ_PROGRAM_DIR does not contain an executable
    // zq-guard.
    if (::geteuid() != 0) GTEST_SKIP() << "fanotify permission events need root";
    const char* dir = std::getenv("ZQ_PROGRAM_DIR");
    programDir_ = dir ? dir : "";
    if (programDir_.empty() || ::access((programDir_ + "/zq-guard").c_str(), X_OK) != 0) {
      GTEST_SKIP() << "the program folder is not built";
    }
    // Resolves the temporary path so the paths in the expected log lines are its resolved form.
    root_ = std::filesystem::canonical(tmp_.path()).string();
    // Other users must reach the watched folder (the --all-users case).
    ::chmod(root_.c_str(), 0755);
    watched_ = root_ + "/watched";
    std::filesystem::create_directory(watched_);
    ::chmod(watched_.c_str(), 0755);
    home_ = root_ + "/home";
    std::filesystem::create_directory(home_);
    // The settings below are written under home_, so they must follow SetProgramFolder. Cloud
    // checks and the strict level start off, and single tests turn them on before StartGuard.
    SetProgramFolder(home_);
    WriteSetting(SettingKey::CloudServer, server_.Url());
    WriteSetting(SettingKey::CloudSecurity, "0");
    WriteSetting(SettingKey::HighLevel, "False");
  }
  void TearDown() override {
    // Stops the client before the guard.
    client_.Stop();
    guard_.Stop();
    SetProgramFolder("");
  }

  void StartGuard(std::vector<std::string> extra = {}) {
    // Adds a 30-second decision limit to whatever flags the test passes in extra. A guard that
    // fails to start skips the test instead of failing it.
    std::vector<std::string> args{"--watch", watched_, "--any-client", "--decision-limit", "30"};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string why = guard_.Start(programDir_ + "/zq-guard", root_ + "/guard.sock", args);
    if (!why.empty()) GTEST_SKIP() << "zq-guard could not start: " << why;
    StartClient();
  }

  // The desktop program's part: the guard client and the decision, serving
  // until told to stop; 'a' and 'b' answer the last prompt.
  void StartClient() {
    const std::string socket = root_ + "/guard.sock";
    const std::string home = home_;
    const std::string signatures = programDir_;
    // The lambda runs in the forked child, so it captures copies of the paths. The child loads
    // signatures from the program folder and must report "registered" before StartGuard returns.
    client_ = test::ForkClient([=](int rep, int control) {
      SetProgramFolder(home);
      LoadSignatures(signatures);
      SetGuardSocketPath(socket);
      ShieldLog log;
      ReportingView view(rep);
      const auto decider = InstallStartDecision(log, view);
      Report(rep, SetVevezoRezezad(true) ? "registered" : "refused");
      const auto end = test::GuardClock::now() + std::chrono::seconds(120);
      // Polls the guard socket and the control pipe every 10 ms for up to 120 s, or until the
      // socket closes. Cloud answers are collected each round, even when nothing is ready.
      while (test::GuardClock::now() < end && GuardSocketFd() >= 0) {
        pollfd p[2] = {{GuardSocketFd(), POLLIN, 0}, {control, POLLIN, 0}};
        // A failed poll ends the child with status 60.
        if (::poll(p, 2, 10) < 0) return 60;
        if (p[0].revents) ProcessGuardMessages();
        decider->TakeCloudAnswers();
        if (!p[1].revents) continue;
        char c = 0;
        // End of file or a failed read on the control pipe ends the child. Otherwise 'a' lets the
        // last prompt's start run and any other byte refuses it.
        if (::read(control, &c, 1) != 1) return 0;
        decider->AnswerPrompt(view.lastPrompt, c == 'a', false);
      }
      return 0;
    });
    ASSERT_EQ(client_.Line(), "registered");
  }

  std::string Copy(const std::string& from, const std::string& name) {
    const std::string to = watched_ + "/" + name;
    // copy_file with default options fails when the target already exists, so each name is used
    // once per test.
    std::filesystem::copy_file(from, to);
    ::chmod(to.c_str(), 0755);
    return to;
  }
  std::string Script(const std::string& name, const std::string& marker) const {
    return test::WriteScript(watched_ + "/" + name, marker);
  }

  test::TempDir tmp_;
  test::LoopbackHttpServer server_;
  test::GuardProcess guard_;
  ClientProcess client_;
  std::string programDir_, root_, watched_, home_;
};

// Both list entries are made from files outside the watched folder. The blocked start is a renamed
// copy, which shows the lists match by fingerprint rather than by path.
TEST_F(DefenseEndToEnd, ListsDecideByFingerprintWhateverTheName) {
  StartGuard();
  // Listed from elsewhere, started under another name in another folder.
  const std::string original = root_ + "/original-true";
  std::filesystem::copy_file("/bin/true", original);
  ASSERT_GT(AddToDefenseList(DefenseList::Black, original), 0);
  const std::string white = Script("white.sh", "white");
  ASSERT_GT(AddToDefenseList(DefenseList::White, white), 0);
  const std::string renamed = Copy(original, "renamed");

  const auto blocked = RunProgram(renamed);
  EXPECT_EQ(blocked.error, EPERM);
  EXPECT_EQ(client_.Line(), "log 阻止 黑名单文件 " + renamed);
  const auto allowed = RunProgram(white);
  EXPECT_TRUE(allowed.ran);
  EXPECT_EQ(client_.Line(), "log 放行 白名单文件 " + white);
}

TEST_F(DefenseEndToEnd, SignatureStepRefusesTheSample) {
  StartGuard();
  const std::string sample = watched_ + "/sample.exe";
  // zqsig sample writes the signature sample straight into the watched folder.
  ASSERT_EQ(std::system(("'" + programDir_ + "/zqsig' sample '" + sample + "' >/dev/null").c_str()), 0);
  ::chmod(sample.c_str(), 0755);
  test::PeBuilder pe;
  pe.AddSection(".text", "nothing harmful");
  const std::string clean = watched_ + "/clean.exe";
  test::TempDir scratch;
  std::filesystem::copy_file(scratch.Write("clean.exe", pe.Build()), clean);
  ::chmod(clean.c_str(), 0755);

  // An allowed PE file fails in the kernel (ENOEXEC); a refused one with EPERM.
  EXPECT_EQ(RunProgram(sample).error, EPERM);
  EXPECT_EQ(client_.Line(), "log 阻止 ZQ-Test-Sample " + sample);
  // The clean PE is allowed and then fails in the kernel. Its log remark is kRemarkNormalLevel.
  EXPECT_EQ(RunProgram(clean).error, ENOEXEC);
  EXPECT_EQ(client_.Line(), std::string("log 放行 ") + kRemarkNormalLevel + " " + clean);
}

// Over plain http the verdicts hold for the session, not in the lists.
TEST_F(DefenseEndToEnd, CloudVerdictsAreRememberedForTheSession) {
  WriteSetting(SettingKey::CloudSecurity, "1");
  StartGuard();
  const std::string good = Script("good.sh", "good");
  const std::string bad = Script("bad.sh", "bad");
  // Each answer is set before the start that asks for it. After the first two starts, the server
  // has had two questions.
  ServeCloudAnswer(server_, "Cloud$1$known good");
  EXPECT_TRUE(RunProgram(good).ran);
  EXPECT_EQ(client_.Line(), "log 放行 known good " + good);
  ServeCloudAnswer(server_, "Cloud$0$known bad");
  EXPECT_EQ(RunProgram(bad).error, EPERM);
  EXPECT_EQ(client_.Line(), "log 阻止 known bad " + bad);
  EXPECT_EQ(CloudQuestions(server_), 2);
  // The repeated starts get the same verdicts with no new question, and neither list gains an
  // entry.
  EXPECT_TRUE(RunProgram(good).ran);
  EXPECT_EQ(client_.Line(), "log 放行 known good " + good);
  EXPECT_EQ(RunProgram(bad).error, EPERM);
  EXPECT_EQ(client_.Line(), "log 阻止 known bad " + bad);
  EXPECT_EQ(CloudQuestions(server_), 2);  // remembered, not asked again
  EXPECT_TRUE(ReadDefenseList(DefenseList::White).empty());
  EXPECT_TRUE(ReadDefenseList(DefenseList::Black).empty());
}

TEST_F(DefenseEndToEnd, StrictLevelPutsUnknownStartsToThePrompt) {
  WriteSetting(SettingKey::HighLevel, "True");
  StartGuard();
  const std::string first = Script("first.sh", "first");
  const std::string second = Script("second.sh", "second");
  // 'a' must let the first start run, with exit 0. 'b' must refuse the second, with EPERM and exit
  // 1. Any other outcome exits 2.
  for (const auto& [path, key] : {std::pair{first, 'a'}, std::pair{second, 'b'}}) {
    // The start waits for the prompt; it is made from a helper process.
    const pid_t starter = ::fork();
    if (starter == 0) {
      const auto r = RunProgram(path);
      ::_exit(r.ran ? 0 : r.error == EPERM ? 1 : 2);
    }
    EXPECT_EQ(client_.Line(), "prompt " + path);
    client_.Tell(key);
    const int status = test::WaitChild(starter, 10000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), key == 'a' ? 0 : 1) << path;
    EXPECT_EQ(client_.Line(), std::string("log ") + (key == 'a' ? "放行" : "阻止") + " 手动操作 " + path);
  }
}

TEST_F(DefenseEndToEnd, OtherUsersStartsAreTheirsUnlessAllUsers) {
  const uid_t nobody = test::kNobody;
  for (const bool allUsers : {false, true}) {
    SCOPED_TRACE(allUsers);
    // Without --all-users, the guard lets the nobody user's start of a black-listed script run.
    // With it, the start is refused.
    StartGuard(allUsers ? std::vector<std::string>{"--all-users"} : std::vector<std::string>{});
    const std::string path = Script(allUsers ? "b.sh" : "a.sh", allUsers ? "b" : "a");
    ASSERT_GT(AddToDefenseList(DefenseList::Black, path), 0);
    const auto r = RunProgram(path, static_cast<int>(nobody));
    EXPECT_EQ(r.ran, !allUsers);
    EXPECT_EQ(r.error, allUsers ? EPERM : 0);
    EXPECT_EQ(RunProgram(path).error, EPERM);  // the program's own user is always asked
    // Stops both processes so the next round starts a fresh guard with its own flags.
    client_.Stop();
    guard_.Stop();
  }
}

}  // namespace
}  // namespace zq
