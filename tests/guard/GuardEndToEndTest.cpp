// zq-guard end to end: a real guard process watches one temporary folder, a
// client process answers, and the test starts a program copied into the folder.
// Every wait is bounded; the guard dies with the test (its marks go with it).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GuardProcess.h"
#include "defense/GuardClient.h"
#include "platform/GuardProtocol.h"
#include "platform/ProgramFolder.h"
#include "support/TempDir.h"

namespace zq {
namespace {

using test::ClientProcess;
using test::ConnectUnix;
using test::Finish;
using test::ForkClient;
using test::GuardClock;
using test::ProgramStart;
using test::Report;
using test::SecondsSince;
using test::StartProgram;
using test::StartResult;

// Serves the library client until the control pipe closes (bounded).
int ServeLibraryClient(int control, const std::function<void()>& onIdle = {}) {
  const auto end = GuardClock::now() + std::chrono::seconds(60);
  while (GuardClock::now() < end && GuardSocketFd() >= 0) {
    pollfd p[2] = {{GuardSocketFd(), POLLIN, 0}, {control, POLLIN, 0}};
    if (::poll(p, 2, 100) < 0) return 60;
    if (p[1].revents) return 0;
    if (p[0].revents) ProcessGuardMessages();
    if (onIdle) onIdle();
  }
  return 0;
}

// A client that registers with the library and answers every request with `answer`.
ClientProcess LibraryClient(const std::string& socket, uint32_t answer) {
  return ForkClient([socket, answer](int rep, int control) {
    SetGuardSocketPath(socket);
    SetGuardRequestHandler([rep, answer](uint32_t, std::string_view payload) {
      Report(rep, "request " + std::string(payload));
      return answer;
    });
    Report(rep, SetVevezoRezezad(true) ? "registered" : "refused");
    return ServeLibraryClient(control);
  });
}

// A client that defers every request (reporting "request ID PAYLOAD", and
// "expired ID" when the guard stops waiting for one) and acts on the letters the test sends over the control
// pipe:
//   'r' answers the two requests seen so far in reverse order, the later
//       blocked and the earlier allowed ("answered A B": the two results);
//   'o' switches active defense off, then answers the last request
//       ("late answer sent" or "late answer refused");
//   'l' answers the last request ("late answer sent" or "late answer refused").
ClientProcess DeferringClient(const std::string& socket) {
  return ForkClient([socket](int rep, int control) {
    std::vector<uint32_t> ids;
    SetGuardSocketPath(socket);
    SetGuardRequestHandler([rep, &ids](uint32_t id, std::string_view payload) -> std::optional<uint32_t> {
      ids.push_back(id);
      Report(rep, "request " + std::to_string(id) + " " + std::string(payload));
      return std::nullopt;
    });
    SetGuardExpiryHandler([rep](uint32_t id) { Report(rep, "expired " + std::to_string(id)); });
    if (!SetVevezoRezezad(true)) {
      Report(rep, "refused");
      return 1;
    }
    Report(rep, "registered");
    const auto end = GuardClock::now() + std::chrono::seconds(60);
    while (GuardClock::now() < end) {
      pollfd p[2] = {{GuardSocketFd(), POLLIN, 0}, {control, POLLIN, 0}};
      if (::poll(p, 2, 100) < 0) return 60;
      if (p[0].revents) ProcessGuardMessages();
      if (!p[1].revents) continue;
      char c = 0;
      if (::read(control, &c, 1) != 1) return 0;
      if (c == 'r' && ids.size() >= 2) {
        const bool later = AnswerGuardRequest(ids[1], kStartBlocked);
        const bool earlier = AnswerGuardRequest(ids[0], kStartAllowed);
        Report(rep, "answered " + std::to_string(later) + " " + std::to_string(earlier));
      } else if ((c == 'o' || c == 'l') && !ids.empty()) {
        if (c == 'o') SetVevezoRezezad(false);
        Report(rep,
               AnswerGuardRequest(ids.back(), kStartBlocked) ? "late answer sent" : "late answer refused");
      }
    }
    return 0;
  });
}

std::optional<GuardFrame> RawRead(int fd, GuardFrameReader& reader, int timeoutMs) {
  for (;;) {
    if (auto f = reader.Next()) return f;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return std::nullopt;
    char buffer[512];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    reader.Append(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

void RawSend(int fd, const std::string& bytes) {
  if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) ::_exit(72);
}

bool RawRegister(int fd, GuardFrameReader& reader) {
  RawSend(fd, EncodeGuardNumberFrame(GuardFrameType::kRegister, 0, static_cast<uint32_t>(::getpid())));
  const auto f = RawRead(fd, reader, 5000);
  return f && f->type == GuardFrameType::kRegisterResult && f->payload == std::string(1, '\1');
}

enum class RawMode {
  kNeverTake,     // reads requests, never takes them
  kTakeThenDrop,  // takes the request, then closes the connection
  kTakeThenWait,  // takes the request, answers 915 ('a') or 0 ('b') when told to
};

// As user `uid` when it is not -1 ("unreachable" when that user cannot
// reach the socket).
ClientProcess RawClient(const std::string& socket, RawMode mode, int uid = -1) {
  return ForkClient([socket, mode, uid](int rep, int control) {
    if (uid >= 0 && (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0)) {
      Report(rep, "no user");
      return 1;
    }
    const int fd = ConnectUnix(socket);
    if (fd < 0 && uid >= 0) {
      Report(rep, "unreachable");
      return 1;
    }
    GuardFrameReader reader;
    if (fd < 0 || !RawRegister(fd, reader)) {
      Report(rep, "refused");
      return 1;
    }
    Report(rep, "registered");
    const auto end = GuardClock::now() + std::chrono::seconds(60);
    while (GuardClock::now() < end) {
      pollfd p[2] = {{fd, POLLIN, 0}, {control, POLLIN, 0}};
      if (::poll(p, 2, 100) < 0) return 60;
      if (p[1].revents) {
        char c = 0;
        if (::read(control, &c, 1) != 1) return 0;
        if (c == 'a' || c == 'b')
          RawSend(fd, EncodeGuardNumberFrame(GuardFrameType::kReply, 1,
                                             c == 'a' ? kStartAllowed : kStartBlocked));
        continue;
      }
      if (!p[0].revents) continue;
      const auto f = RawRead(fd, reader, 1000);
      if (!f) return 61;
      if (f->type != GuardFrameType::kRequest) continue;
      Report(rep, "request " + std::to_string(f->id) + " " + f->payload);
      if (mode == RawMode::kNeverTake) continue;
      RawSend(fd, EncodeGuardFrame({GuardFrameType::kTaken, f->id, {}}));
      if (mode == RawMode::kTakeThenDrop) {
        ::close(fd);
        Report(rep, "dropped");
        char c;
        (void)::read(control, &c, 1);
        return 0;
      }
    }
    return 0;
  });
}

class GuardEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "fanotify permission events need root";
    const char* programDir = std::getenv("ZQ_PROGRAM_DIR");
    guardExe_ = programDir ? std::string(programDir) + "/zq-guard" : "";
    if (guardExe_.empty() || ::access(guardExe_.c_str(), X_OK) != 0) guardExe_ = ZQ_GUARD_EXE;
    if (::access(guardExe_.c_str(), X_OK) != 0) GTEST_SKIP() << "zq-guard is not built";
    watched_ = std::filesystem::canonical(dir_.path()).string() + "/watched";
    std::filesystem::create_directory(watched_);
    program_ = watched_ + "/prog";
    std::filesystem::copy_file("/bin/true", program_);
    socket_ = dir_.Path("guard.sock");
  }

  void TearDown() override { guard_.Stop(); }

  // Starts the guard on the temporary folder; skips when fanotify refuses.
  void StartGuard(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--watch", watched_, "--decision-limit", "60"};
    if (extra.empty()) extra = {"--client-exe", ExecutablePath()};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string why = guard_.Start(guardExe_, socket_, args);
    if (why.empty()) return;
    if (!guard_.Running()) GTEST_SKIP() << "zq-guard could not start: " << why;
    FAIL() << why;
  }

  test::TempDir dir_;
  std::string guardExe_, watched_, program_, socket_;
  test::GuardProcess guard_;
};

TEST_F(GuardEndToEnd, RegisteredClientDecides) {
  struct Case {
    uint32_t answer;
    bool runs;
  };
  for (const Case c : {Case{kStartBlocked, false}, Case{kStartAllowed, true}}) {
    SCOPED_TRACE(c.answer);
    StartGuard();
    ClientProcess client = LibraryClient(socket_, c.answer);
    ASSERT_EQ(client.Line(), "registered");
    ProgramStart s = StartProgram(program_);
    EXPECT_EQ(client.Line(), "request " + program_ + "$$");
    const StartResult r = Finish(s);
    EXPECT_EQ(r.ran, c.runs);
    EXPECT_EQ(r.error, c.runs ? 0 : EPERM);
    client.Stop();
    guard_.Stop();
  }
}

TEST_F(GuardEndToEnd, NoClientLetsStartsGoAtOnce) {
  StartGuard();
  ProgramStart s = StartProgram(program_);
  const StartResult r = Finish(s);
  EXPECT_TRUE(r.ran);
  EXPECT_LT(r.seconds, 1.5) << "held although nobody could answer";
}

TEST_F(GuardEndToEnd, ClientThatNeverTakesIsPassedAfterTheTakeLimit) {
  StartGuard();
  ClientProcess client = RawClient(socket_, RawMode::kNeverTake);
  ASSERT_EQ(client.Line(), "registered");
  ProgramStart s = StartProgram(program_);
  EXPECT_EQ(client.Line(), "request 1 " + program_ + "$$");
  const StartResult r = Finish(s);
  EXPECT_TRUE(r.ran);
  EXPECT_GE(r.seconds, 1.5) << "the client should have had its two seconds";
  EXPECT_LT(r.seconds, 10.0);
}

// A program that is stopped (SIGSTOP, a debugger, a frozen desktop) cannot
// take a request: every start waits at most the guard's two seconds.
TEST_F(GuardEndToEnd, AStoppedProgramDelaysStartsByAtMostTheTakeLimit) {
  StartGuard();
  ClientProcess client = LibraryClient(socket_, kStartAllowed);
  ASSERT_EQ(client.Line(), "registered");
  ASSERT_EQ(::kill(client.pid, SIGSTOP), 0);
  for (int i = 0; i < 2; ++i) {
    ProgramStart s = StartProgram(program_);
    const StartResult r = Finish(s);
    EXPECT_TRUE(r.ran) << r.error;
    EXPECT_LT(r.seconds, 3.5) << "held longer than the take limit";
  }
  ::kill(client.pid, SIGCONT);
}

TEST_F(GuardEndToEnd, ClientThatDropsMidRequestReleasesTheStart) {
  StartGuard();  // a taken request would otherwise wait for the 60-second decision limit
  ClientProcess client = RawClient(socket_, RawMode::kTakeThenDrop);
  ASSERT_EQ(client.Line(), "registered");
  ProgramStart s = StartProgram(program_);
  EXPECT_EQ(client.Line(), "request 1 " + program_ + "$$");
  EXPECT_EQ(client.Line(), "dropped");
  const StartResult r = Finish(s);
  EXPECT_TRUE(r.ran);
  EXPECT_LT(r.seconds, 10.0);
  // Nobody is registered any more: the next start goes at once.
  ProgramStart again = StartProgram(program_);
  EXPECT_TRUE(Finish(again).ran);
}

TEST_F(GuardEndToEnd, ClientsOwnChildStartsWithoutBeingAsked) {
  StartGuard();
  const std::string program = program_;
  ClientProcess client = ForkClient([this, program](int rep, int control) {
    SetGuardSocketPath(socket_);
    SetGuardRequestHandler([rep](uint32_t, std::string_view payload) {
      Report(rep, "request " + std::string(payload));
      return kStartBlocked;
    });
    if (!SetVevezoRezezad(true)) {
      Report(rep, "refused");
      return 1;
    }
    ProgramStart s = StartProgram(program);
    const StartResult r = Finish(s);
    Report(rep, r.ran ? "child ran" : "child failed " + std::to_string(r.error));
    return ServeLibraryClient(control);
  });
  EXPECT_EQ(client.Line(), "child ran");
  // The client still answers others: a start by the test itself is asked about.
  ProgramStart s = StartProgram(program_);
  EXPECT_EQ(client.Line(), "request " + program_ + "$$");
  EXPECT_EQ(Finish(s).error, EPERM);
}

TEST_F(GuardEndToEnd, SecondConnectionCanNeitherRegisterNorAnswer) {
  StartGuard();
  ClientProcess client = RawClient(socket_, RawMode::kTakeThenWait);
  ASSERT_EQ(client.Line(), "registered");
  ProgramStart s = StartProgram(program_);
  EXPECT_EQ(client.Line(), "request 1 " + program_ + "$$");

  const int intruder = ConnectUnix(socket_);
  ASSERT_GE(intruder, 0);
  GuardFrameReader reader;
  EXPECT_FALSE(RawRegister(intruder, reader)) << "a second program was registered";
  RawSend(intruder, EncodeGuardNumberFrame(GuardFrameType::kReply, 1, kStartBlocked));
  ::usleep(200000);
  EXPECT_TRUE(client.Tell('a')) << "client gone";  // the registered client allows it
  const StartResult r = Finish(s);
  EXPECT_TRUE(r.ran) << "error " << r.error;
  ::close(intruder);
}

TEST_F(GuardEndToEnd, RegistrationMustComeFromTheProcessItNames) {
  StartGuard({"--any-client"});
  const int fd = ConnectUnix(socket_);
  ASSERT_GE(fd, 0);
  GuardFrameReader reader;
  // Claiming to be another process (here: our parent) is refused...
  RawSend(fd, EncodeGuardNumberFrame(GuardFrameType::kRegister, 0, static_cast<uint32_t>(::getppid())));
  auto result = RawRead(fd, reader, 5000);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->payload, std::string(1, '\0'));
  // ...while the same connection naming itself is accepted.
  EXPECT_TRUE(RawRegister(fd, reader));
  ::close(fd);
}

TEST_F(GuardEndToEnd, OnlyTheConfiguredProgramMayRegister) {
  StartGuard({"--client-exe", "/bin/true"});
  ClientProcess client = LibraryClient(socket_, kStartBlocked);
  EXPECT_EQ(client.Line(), "refused");
  ProgramStart s = StartProgram(program_);
  EXPECT_TRUE(Finish(s).ran);
}

TEST_F(GuardEndToEnd, StoppingTheGuardReleasesAHeldStart) {
  StartGuard();
  ClientProcess client = RawClient(socket_, RawMode::kTakeThenWait);
  ASSERT_EQ(client.Line(), "registered");
  ProgramStart s = StartProgram(program_);
  EXPECT_EQ(client.Line(), "request 1 " + program_ + "$$");
  const int status = guard_.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(Finish(s).ran);
  EXPECT_FALSE(std::filesystem::exists(socket_)) << "the socket should go with the guard";
}

TEST_F(GuardEndToEnd, ScriptIsAskedAboutOnceNotAgainForItsInterpreter) {
  std::filesystem::copy_file("/bin/sh", watched_ + "/sh");
  const std::string script = watched_ + "/job";
  dir_.Write("watched/job", "#!" + watched_ + "/sh\nexit 0\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  for (const uint32_t answer : {kStartAllowed, kStartBlocked}) {
    SCOPED_TRACE(answer);
    StartGuard();
    ClientProcess client = LibraryClient(socket_, answer);
    ASSERT_EQ(client.Line(), "registered");
    ProgramStart s = StartProgram(script);
    EXPECT_EQ(client.Line(), "request " + script + "$$");
    const StartResult r = Finish(s);
    EXPECT_EQ(r.ran, answer == kStartAllowed) << r.error;
    EXPECT_EQ(client.Line(300), "") << "asked a second time";
    // The interpreter started on its own is asked about as usual.
    if (answer == kStartAllowed) {
      ProgramStart direct = StartProgram(watched_ + "/sh");
      EXPECT_EQ(client.Line(), "request " + watched_ + "/sh$$");
      Finish(direct);
    }
    client.Stop();
    guard_.Stop();
  }
}

// The "#!" line may name the interpreter through a link (as /bin/sh on a
// merged /usr, or /lib64 for the loader of every dynamic program); the start
// of the file it leads to still belongs to the script.
TEST_F(GuardEndToEnd, InterpreterNamedThroughALinkIsNotAskedAbout) {
  std::filesystem::copy_file("/bin/sh", watched_ + "/sh");
  std::filesystem::create_directory_symlink(watched_, dir_.Path("alias"));
  const std::string script = watched_ + "/job";
  dir_.Write("watched/job", "#!" + dir_.Path("alias") + "/sh\nexit 0\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  StartGuard();
  ClientProcess client = LibraryClient(socket_, kStartAllowed);
  ASSERT_EQ(client.Line(), "registered");
  ProgramStart s = StartProgram(script);
  EXPECT_EQ(client.Line(), "request " + script + "$$");
  const StartResult r = Finish(s);
  EXPECT_TRUE(r.ran) << r.error;
  EXPECT_EQ(client.Line(300), "") << "asked a second time";
}

TEST_F(GuardEndToEnd, ConnectionsThatNeverRegisterAreClosed) {
  StartGuard();
  // Enough idle connections to fill every place the guard keeps.
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) {
    const int fd = ConnectUnix(socket_);
    if (fd >= 0) idle.push_back(fd);
  }
  ASSERT_FALSE(idle.empty());
  const auto began = GuardClock::now();
  for (const int fd : idle) {
    pollfd p{fd, POLLIN, 0};
    char c;
    EXPECT_EQ(::poll(&p, 1, 15000), 1);
    EXPECT_EQ(::recv(fd, &c, 1, MSG_DONTWAIT), 0) << "still open";
    ::close(fd);
  }
  EXPECT_LT(SecondsSince(began), 15.0);
  // The program can register afterwards.
  ClientProcess client = LibraryClient(socket_, kStartAllowed);
  EXPECT_EQ(client.Line(), "registered");
}

}  // namespace
}  // namespace zq

namespace zq {
namespace {

// Any local user can connect. Processes that keep every place of the guard
// busy, reconnecting at once whenever they are dropped, must not keep the
// program from registering.
TEST_F(GuardEndToEnd, ConnectionsThatCouldNeverRegisterCannotHoldThePlaces) {
  StartGuard();
  // Another program (perl, which every Debian system has) floods the socket
  // for as long as the test runs, 40 connections at a time.
  const std::string flood =
      "use IO::Socket::UNIX; my $end = time + 20; my @s;"
      "while (time < $end) { @s = grep { defined $_->peername } @s;"
      "  while (@s < 40) { my $c = IO::Socket::UNIX->new(Peer => $ARGV[0]) or last; push @s, $c; }"
      "  select(undef, undef, undef, 0.001); }";
  const pid_t flooder = ::fork();
  ASSERT_GE(flooder, 0);
  if (flooder == 0) {
    ::execl("/usr/bin/perl", "perl", "-e", flood.c_str(), socket_.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int registered = 0;
  for (int i = 0; i < 5; ++i) {
    ClientProcess client = LibraryClient(socket_, kStartAllowed);
    registered += client.Line() == "registered";
  }
  ::kill(flooder, SIGKILL);
  ::waitpid(flooder, nullptr, 0);
  EXPECT_EQ(registered, 5);
}

TEST_F(GuardEndToEnd, DeferredRequestsAreAnsweredInAnyOrder) {
  const std::string second = watched_ + "/prog2";
  std::filesystem::copy_file("/bin/true", second);
  StartGuard();
  ClientProcess client = DeferringClient(socket_);
  ASSERT_EQ(client.Line(), "registered");
  ProgramStart first = StartProgram(program_);
  const std::string firstLine = client.Line();
  EXPECT_TRUE(firstLine.starts_with("request ") && firstLine.ends_with(" " + program_ + "$$")) << firstLine;
  ProgramStart later = StartProgram(second);
  const std::string laterLine = client.Line();
  EXPECT_TRUE(laterLine.ends_with(" " + second + "$$")) << laterLine;
  EXPECT_NE(firstLine.substr(0, firstLine.find(' ', 8)), laterLine.substr(0, laterLine.find(' ', 8)))
      << "two requests with one id";
  EXPECT_TRUE(client.Tell('r')) << "client gone";
  EXPECT_EQ(client.Line(), "answered 1 1");
  const StartResult laterResult = Finish(later);
  const StartResult firstResult = Finish(first);
  EXPECT_EQ(laterResult.error, EPERM);
  EXPECT_TRUE(firstResult.ran) << firstResult.error;
  EXPECT_LT(firstResult.seconds, 30.0) << "left to the decision limit";
}

TEST_F(GuardEndToEnd, AnswerAfterSwitchingOffIsRefusedAndTheStartGoesOn) {
  StartGuard();
  ClientProcess client = DeferringClient(socket_);
  ASSERT_EQ(client.Line(), "registered");
  ProgramStart s = StartProgram(program_);
  EXPECT_EQ(client.Line(), "request 1 " + program_ + "$$");
  EXPECT_TRUE(client.Tell('o')) << "client gone";
  EXPECT_EQ(client.Line(), "late answer refused");
  const StartResult r = Finish(s);
  EXPECT_TRUE(r.ran) << r.error;
  EXPECT_LT(r.seconds, 30.0) << "held after the program left";
}

TEST_F(GuardEndToEnd, RequestNeverAnsweredIsLeftToTheDecisionLimit) {
  StartGuard({"--client-exe", ExecutablePath(), "--decision-limit", "2"});
  ClientProcess client = DeferringClient(socket_);
  ASSERT_EQ(client.Line(), "registered");
  ProgramStart s = StartProgram(program_);
  EXPECT_EQ(client.Line(), "request 1 " + program_ + "$$");
  const StartResult r = Finish(s);
  EXPECT_TRUE(r.ran) << r.error;
  EXPECT_GE(r.seconds, 1.5) << "let go before the decision limit";
  EXPECT_LT(r.seconds, 10.0);
  // The program is told, so it answers no more; the connection stays and
  // the next start is asked about as usual.
  EXPECT_EQ(client.Line(), "expired 1");
  EXPECT_TRUE(client.Tell('l')) << "client gone";
  EXPECT_EQ(client.Line(), "late answer refused");
  ProgramStart again = StartProgram(program_);
  EXPECT_EQ(client.Line(), "request 2 " + program_ + "$$");
  client.Stop();
  EXPECT_TRUE(Finish(again).ran);
}

}  // namespace
}  // namespace zq

namespace zq {
namespace {

constexpr int kNobody = 65534;

// Each user registers a program of their own; a program hears only of its
// own user's starts, and only the program asked may answer.
class PerUserGuard : public GuardEndToEnd {
 protected:
  void SetUp() override {
    GuardEndToEnd::SetUp();
    if (IsSkipped()) return;
    // Other users must reach the socket and the watched program.
    for (const std::string& p : {dir_.path(), watched_}) ::chmod(p.c_str(), 0755);
    ::chmod(program_.c_str(), 0755);
  }
  // A client of user nobody that registered; skips when nobody cannot get there.
  ClientProcess NobodyClient(RawMode mode) {
    ClientProcess nobody = RawClient(socket_, mode, kNobody);
    const std::string line = nobody.Line();
    if (line == "unreachable" || line == "no user") {
      skipped_ = "user nobody cannot reach the guard's socket here (" + line + ")";
    } else {
      EXPECT_EQ(line, "registered");
    }
    return nobody;
  }
  std::string skipped_;
};

TEST_F(PerUserGuard, AnotherUsersProgramNeitherHearsOfNorHoldsOurStarts) {
  StartGuard();
  ClientProcess nobody = NobodyClient(RawMode::kNeverTake);
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;
  // Root's start is not nobody's business: it runs at once, unasked.
  ProgramStart s = StartProgram(program_);
  const StartResult r = Finish(s);
  EXPECT_TRUE(r.ran) << r.error;
  EXPECT_LT(r.seconds, 1.5) << "held for another user's program";
  EXPECT_EQ(nobody.Line(300), "") << "another user's program was asked about root's start";
  // Registered first, nobody's program does not keep root's from registering.
  ClientProcess root = LibraryClient(socket_, kStartBlocked);
  ASSERT_EQ(root.Line(), "registered");
  ProgramStart again = StartProgram(program_);
  EXPECT_EQ(root.Line(), "request " + program_ + "$$");
  EXPECT_EQ(Finish(again).error, EPERM);
  EXPECT_EQ(nobody.Line(300), "");
  // Nobody's own start goes to nobody's program (which never takes it).
  ProgramStart theirs = StartProgram(program_, kNobody);
  EXPECT_EQ(nobody.Line(), "request 2 " + program_ + "$$");
  EXPECT_EQ(root.Line(300), "") << "root's program was asked about another user's start";
  EXPECT_TRUE(Finish(theirs).ran);
}

TEST_F(PerUserGuard, OnlyTheProgramAskedMayAnswer) {
  StartGuard();
  ClientProcess nobody = NobodyClient(RawMode::kTakeThenWait);
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;
  ClientProcess root = RawClient(socket_, RawMode::kTakeThenWait);
  ASSERT_EQ(root.Line(), "registered");
  ProgramStart s = StartProgram(program_);
  EXPECT_EQ(root.Line(), "request 1 " + program_ + "$$");
  EXPECT_TRUE(nobody.Tell('a'));  // another user's program allows it...
  ::usleep(200000);
  EXPECT_TRUE(root.Tell('b'));  // ...but only root's answer counts
  EXPECT_EQ(Finish(s).error, EPERM);
}

TEST_F(PerUserGuard, EveryUsersStartsGoOnlyToAProgramRunningAsRoot) {
  StartGuard({"--client-exe", ExecutablePath(), "--all-users"});
  ClientProcess nobody = RawClient(socket_, RawMode::kNeverTake, kNobody);
  const std::string line = nobody.Line();
  if (line == "unreachable" || line == "no user") GTEST_SKIP() << "user nobody cannot reach the socket";
  EXPECT_EQ(line, "refused");
  ClientProcess root = LibraryClient(socket_, kStartBlocked);
  ASSERT_EQ(root.Line(), "registered");
  ProgramStart theirs = StartProgram(program_, kNobody);
  EXPECT_EQ(root.Line(), "request " + program_ + "$$");
  EXPECT_EQ(Finish(theirs).error, EPERM);
}

TEST_F(PerUserGuard, AUsersSecondProgramRegistersOnceTheFirstsConnectionIsGone) {
  StartGuard();
  ClientProcess first = RawClient(socket_, RawMode::kNeverTake);
  ASSERT_EQ(first.Line(), "registered");
  ClientProcess second = LibraryClient(socket_, kStartBlocked);
  EXPECT_EQ(second.Line(), "refused");
  first.Stop();
  second = LibraryClient(socket_, kStartBlocked);
  EXPECT_EQ(second.Line(), "registered");
  ProgramStart s = StartProgram(program_);
  EXPECT_EQ(second.Line(), "request " + program_ + "$$");
  EXPECT_EQ(Finish(s).error, EPERM);
}

}  // namespace
}  // namespace zq
