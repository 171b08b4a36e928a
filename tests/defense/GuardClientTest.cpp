// The program's side of the guard against a fake guard on a socket of a
// temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "defense/GuardClient.h"
#include "platform/GuardProtocol.h"
#include "platform/Yield.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

namespace zq {
namespace {

// One connection of a fake guard, with bounded reads.
class FakeGuard {
 public:
  // Binds a Unix stream socket at path with a backlog of 4. Because addr starts zeroed and strncpy
  // copies at most one byte less than sun_path, the name always ends in a zero byte.
  explicit FakeGuard(const std::string& path) : path_(path) {
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listen_, 4), 0);
  }
  // The accepted connection is closed only if one was made, or if Close has not already released
  // it; the listening socket is always closed.
  ~FakeGuard() {
    if (conn_ >= 0) ::close(conn_);
    ::close(listen_);
  }

  // Accepts the program and answers its registration.
  std::thread AcceptAndRegister(bool accept) {
    // Runs on its own thread because the test's thread sits in SetVevezoRezezad(true) until the
    // registration is answered. The thread waits up to five seconds for a connection and answers
    // only a register frame, with a one-byte payload of 1 or 0. On a timeout or any other frame it
    // returns without answering, so registeredPid stays 0 and the test's pid check fails.
    return std::thread([this, accept] {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) return;
      conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      const auto f = Read();
      if (!f || f->type != GuardFrameType::kRegister) return;
      // The register frame carries the program's pid as a number; value_or(0) leaves 0 when the
      // payload is not one.
      registeredPid = GuardFrameNumber(*f).value_or(0);
      Write(EncodeGuardFrame({GuardFrameType::kRegisterResult, 0, std::string(1, accept ? '\1' : '\0')}));
    });
  }

  // A frame already buffered is returned before the socket is touched, since one recv may bring
  // several frames. Otherwise it polls up to timeoutMs and appends at most 512 bytes per round. A
  // timeout, end of stream or error yields nullopt, which the tests use with a short timeout to
  // show that nothing more was sent.
  std::optional<GuardFrame> Read(int timeoutMs = 5000) {
    for (;;) {
      if (auto f = reader_.Next()) return f;
      pollfd p{conn_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) != 1) return std::nullopt;
      char buffer[512];
      const ssize_t n = ::recv(conn_, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      reader_.Append(std::string_view(buffer, static_cast<size_t>(n)));
    }
  }

  // Closing only the accepted connection looks to the client like a guard that went away, while
  // the path stays bound for the fixture's lifetime.
  void Close() {
    ::close(conn_);
    conn_ = -1;
  }

  // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE. The assertion
  // requires the whole buffer to go out in one send, so frames written together arrive as one
  // stream.
  void Write(const std::string& bytes) {
    ASSERT_EQ(::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  uint32_t registeredPid = 0;

 private:
  std::string path_;
  int listen_ = -1;
  int conn_ = -1;
  GuardFrameReader reader_;
};

// Tests call this before ProcessGuardMessages so that the call has bytes or an end of stream to
// handle.
bool WaitReadable(int fd, int timeoutMs = 5000) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) == 1;
}

class GuardClientTest : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder, and nothing listens at this path unless the test
  // binds a FakeGuard there.
  void SetUp() override { SetGuardSocketPath(dir_.Path("guard.sock")); }
  // Switches off and clears every handler and the path, because the client's state is global and
  // would otherwise carry into the next test.
  void TearDown() override {
    SetVevezoRezezad(false);
    SetGuardRequestHandler({});
    SetYieldHandler({});
    SetGuardSocketPath("");
  }
  test::TempDir dir_;
};

// With nothing bound at the path, switching on fails, no socket is kept and the link reports
// kNoGuard.
TEST_F(GuardClientTest, MissingGuardMeansNoActiveDefense) {
  EXPECT_FALSE(SetVevezoRezezad(true));
  EXPECT_EQ(GuardSocketFd(), -1);
  EXPECT_EQ(CurrentGuardLink(), GuardLink::kNoGuard);
  ProcessGuardMessages();  // harmless without a connection
}

TEST_F(GuardClientTest, RegistrationResultIsPassedOn) {
  // Both outcomes run in one test, each on its own socket path, because the first guard's bound
  // file still exists when the second binds.
  for (const bool accepted : {true, false}) {
    FakeGuard guard(dir_.Path(accepted ? "a.sock" : "r.sock"));
    SetGuardSocketPath(dir_.Path(accepted ? "a.sock" : "r.sock"));
    std::thread server = guard.AcceptAndRegister(accepted);
    EXPECT_EQ(SetVevezoRezezad(true), accepted);
    server.join();
    EXPECT_EQ(guard.registeredPid, static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(GuardSocketFd() >= 0, accepted);
    EXPECT_EQ(CurrentGuardLink(), accepted ? GuardLink::kConnected : GuardLink::kRefused);
    if (accepted) {
      // Switching off returns false, puts the link in kOff and sends a deregister frame before the
      // client closes its socket.
      EXPECT_FALSE(SetVevezoRezezad(false));
      EXPECT_EQ(CurrentGuardLink(), GuardLink::kOff);
      const auto f = guard.Read();
      ASSERT_TRUE(f);
      EXPECT_EQ(f->type, GuardFrameType::kDeregister);
      EXPECT_EQ(GuardSocketFd(), -1);
    }
  }
}

TEST_F(GuardClientTest, AConnectionThatBreaksIsReportedLost) {
  FakeGuard guard(dir_.Path("guard.sock"));
  std::thread server = guard.AcceptAndRegister(true);
  ASSERT_TRUE(SetVevezoRezezad(true));
  server.join();
  guard.Close();  // the guard restarts
  // Closing the guard's end makes the client's socket readable with an end of stream.
  // ProcessGuardMessages then drops it and reports kLost, not the kOff of a deliberate switch-off.
  ASSERT_TRUE(WaitReadable(GuardSocketFd()));
  ProcessGuardMessages();
  EXPECT_EQ(GuardSocketFd(), -1);
  EXPECT_EQ(CurrentGuardLink(), GuardLink::kLost);
}

TEST(GuardRetryScheduleTest, QuickAtFirstThenBackingOffToThirtySeconds) {
  GuardRetrySchedule schedule;
  std::vector<int> delays;
  // Eighteen delays: ten at 1000 ms, then doubling from 2000 to 16000, then capped at 30000 ms.
  // Reset returns to the first stage.
  for (int i = 0; i < 18; ++i) delays.push_back(schedule.NextDelayMs());
  // A guard restarted by a package upgrade is back in a second or two.
  EXPECT_EQ(std::vector<int>(delays.begin(), delays.begin() + 10), std::vector<int>(10, 1000));
  EXPECT_EQ(std::vector<int>(delays.begin() + 10, delays.end()),
            (std::vector<int>{2000, 4000, 8000, 16000, 30000, 30000, 30000, 30000}));
  schedule.Reset();
  EXPECT_EQ(schedule.NextDelayMs(), 1000);
}

TEST_F(GuardClientTest, DefaultDispatchAllowsAndIsTakenFirst) {
  FakeGuard guard(dir_.Path("guard.sock"));
  std::thread server = guard.AcceptAndRegister(true);
  ASSERT_TRUE(SetVevezoRezezad(true));
  server.join();
  // The payload holds the path and an empty command line between "$" separators. With no handler
  // set, the default dispatch allows.
  guard.Write(EncodeGuardFrame({GuardFrameType::kRequest, 9, "/bin/x$$"}));
  ASSERT_TRUE(WaitReadable(GuardSocketFd()));
  ProcessGuardMessages();
  // The taken frame for id 9 goes out before the reply for the same id.
  const auto taken = guard.Read();
  const auto reply = guard.Read();
  ASSERT_TRUE(taken && reply);
  EXPECT_EQ(taken->type, GuardFrameType::kTaken);
  EXPECT_EQ(taken->id, 9u);
  EXPECT_EQ(reply->type, GuardFrameType::kReply);
  EXPECT_EQ(reply->id, 9u);
  EXPECT_EQ(GuardFrameNumber(*reply), kStartAllowed);
}

TEST_F(GuardClientTest, NestedRequestInsideAYieldIsAnsweredFirst) {
  FakeGuard guard(dir_.Path("guard.sock"));
  std::thread server = guard.AcceptAndRegister(true);
  ASSERT_TRUE(SetVevezoRezezad(true));
  server.join();

  std::vector<std::string> seen;
  // The first request's handler yields. The yield handler processes the socket again, so the
  // second request is taken and answered inside the first one's dispatch.
  SetGuardRequestHandler([&seen](uint32_t, std::string_view payload) -> std::optional<uint32_t> {
    seen.emplace_back(payload);
    if (payload == "/first$$") {
      Yield();  // the event loop gets a turn and finds the second request
      return kStartBlocked;
    }
    return kStartAllowed;
  });
  SetYieldHandler([] {
    if (WaitReadable(GuardSocketFd(), 1000)) ProcessGuardMessages();
  });
  // Both requests in one write: the client must leave the second in the socket.
  guard.Write(EncodeGuardFrame({GuardFrameType::kRequest, 1, "/first$$"}) +
              EncodeGuardFrame({GuardFrameType::kRequest, 2, "/second$$"}));
  ASSERT_TRUE(WaitReadable(GuardSocketFd()));
  ProcessGuardMessages();

  EXPECT_EQ(seen, (std::vector<std::string>{"/first$$", "/second$$"}));
  std::vector<std::pair<GuardFrameType, uint32_t>> frames;
  std::vector<uint32_t> answers;
  for (int i = 0; i < 4; ++i) {
    const auto f = guard.Read();
    ASSERT_TRUE(f);
    frames.emplace_back(f->type, f->id);
    if (f->type == GuardFrameType::kReply) answers.push_back(GuardFrameNumber(*f).value_or(99));
  }
  // Each taken frame goes out before its handler runs and each reply only after the handler
  // returns, so the nested request 2 is answered before request 1.
  const std::vector<std::pair<GuardFrameType, uint32_t>> expected = {{GuardFrameType::kTaken, 1},
                                                                     {GuardFrameType::kTaken, 2},
                                                                     {GuardFrameType::kReply, 2},
                                                                     {GuardFrameType::kReply, 1}};
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(answers, (std::vector<uint32_t>{kStartAllowed, kStartBlocked}));
}

// Requests whose dispatch deferred them, answered later in any order.
TEST_F(GuardClientTest, DeferredRequestsAreAnsweredWhenTheProgramDecides) {
  FakeGuard guard(dir_.Path("guard.sock"));
  std::thread server = guard.AcceptAndRegister(true);
  ASSERT_TRUE(SetVevezoRezezad(true));
  server.join();
  std::vector<std::pair<uint32_t, std::string>> seen;
  SetGuardRequestHandler([&seen](uint32_t id, std::string_view payload) -> std::optional<uint32_t> {
    seen.emplace_back(id, payload);
    return std::nullopt;
  });
  guard.Write(EncodeGuardFrame({GuardFrameType::kRequest, 4, "/a$$"}) +
              EncodeGuardFrame({GuardFrameType::kRequest, 5, "/b$$"}));
  // The two frames may arrive in one read or two, so up to two rounds run until both have been
  // seen.
  for (int i = 0; i < 2 && seen.size() < 2; ++i) {
    ASSERT_TRUE(WaitReadable(GuardSocketFd()));
    ProcessGuardMessages();
  }
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, std::string>>{{4, "/a$$"}, {5, "/b$$"}}));
  const auto taken4 = guard.Read();
  const auto taken5 = guard.Read();
  ASSERT_TRUE(taken4 && taken5);
  EXPECT_EQ(taken4->type, GuardFrameType::kTaken);
  EXPECT_EQ(taken5->type, GuardFrameType::kTaken);
  // A handler that returns nullopt leaves both requests taken but unanswered.
  EXPECT_FALSE(guard.Read(200)) << "a deferred request was answered on its own";

  // AnswerGuardRequest succeeds only for an id taken and not yet answered: 6 never arrived, and 4
  // is forgotten once answered. A number other than kStartAllowed goes out as kStartBlocked.
  EXPECT_FALSE(AnswerGuardRequest(6, kStartAllowed)) << "never asked";
  EXPECT_TRUE(AnswerGuardRequest(5, 1234));  // anything but 915 blocks
  EXPECT_TRUE(AnswerGuardRequest(4, kStartAllowed));
  EXPECT_FALSE(AnswerGuardRequest(4, kStartBlocked)) << "answered twice";
  std::vector<std::tuple<GuardFrameType, uint32_t, uint32_t>> replies;
  for (int i = 0; i < 2; ++i) {
    const auto f = guard.Read();
    ASSERT_TRUE(f);
    replies.emplace_back(f->type, f->id, GuardFrameNumber(*f).value_or(99));
  }
  // Replies follow the order of the answers, 5 before 4, not the order in which the requests
  // arrived.
  const std::vector<std::tuple<GuardFrameType, uint32_t, uint32_t>> expected = {
      {GuardFrameType::kReply, 5, kStartBlocked}, {GuardFrameType::kReply, 4, kStartAllowed}};
  EXPECT_EQ(replies, expected);
  EXPECT_FALSE(guard.Read(200)) << "a second reply went out";
  // Deferring and answering later leave the connection up.
  EXPECT_GE(GuardSocketFd(), 0);
}

TEST_F(GuardClientTest, AnExpiredRequestIsClosedAndReportedOnce) {
  FakeGuard guard(dir_.Path("guard.sock"));
  std::thread server = guard.AcceptAndRegister(true);
  ASSERT_TRUE(SetVevezoRezezad(true));
  server.join();
  SetGuardRequestHandler([](uint32_t, std::string_view) -> std::optional<uint32_t> { return std::nullopt; });
  std::vector<uint32_t> expired;
  SetGuardExpiryHandler([&expired](uint32_t id) { expired.push_back(id); });
  // 7 is deferred; 8 was never asked; 7 expires twice.
  guard.Write(EncodeGuardFrame({GuardFrameType::kRequest, 7, "/a$$"}));
  ASSERT_TRUE(WaitReadable(GuardSocketFd()));
  ProcessGuardMessages();
  // An expiry for id 8, which was never held, is ignored, and the second expiry of 7 finds it
  // already gone, so the handler sees 7 exactly once.
  guard.Write(EncodeGuardFrame({GuardFrameType::kExpired, 8, {}}) +
              EncodeGuardFrame({GuardFrameType::kExpired, 7, {}}) +
              EncodeGuardFrame({GuardFrameType::kExpired, 7, {}}));
  for (int i = 0; i < 4 && expired.empty(); ++i) {
    ASSERT_TRUE(WaitReadable(GuardSocketFd()));
    ProcessGuardMessages();
  }
  // One more pass drains anything left in the socket, so a second report or a late reply would
  // show below.
  ProcessGuardMessages();
  SetGuardExpiryHandler({});
  EXPECT_EQ(expired, (std::vector<uint32_t>{7}));
  // After its expiry, 7 can no longer be answered, and only its taken frame was ever sent.
  EXPECT_FALSE(AnswerGuardRequest(7, kStartBlocked)) << "the guard no longer waits for it";
  const auto taken = guard.Read();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->type, GuardFrameType::kTaken);
  EXPECT_FALSE(guard.Read(200)) << "an expired request was answered";
  EXPECT_GE(GuardSocketFd(), 0);
}

// When request 3 and its expiry are read in the same batch, 3 is dropped before dispatch. The
// handler sees only 4, and neither a taken nor a reply goes out for 3.
TEST_F(GuardClientTest, ARequestThatExpiredBeforeItWasReadIsPassedOver) {
  FakeGuard guard(dir_.Path("guard.sock"));
  std::thread server = guard.AcceptAndRegister(true);
  ASSERT_TRUE(SetVevezoRezezad(true));
  server.join();
  std::vector<uint32_t> seen;
  SetGuardRequestHandler([&seen](uint32_t id, std::string_view) -> std::optional<uint32_t> {
    seen.push_back(id);
    return kStartBlocked;
  });
  // The program was busy: 3 and its expiry wait together, 4 is still held.
  guard.Write(EncodeGuardFrame({GuardFrameType::kRequest, 3, "/a$$"}) +
              EncodeGuardFrame({GuardFrameType::kRequest, 4, "/b$$"}) +
              EncodeGuardFrame({GuardFrameType::kExpired, 3, {}}));
  for (int i = 0; i < 4 && seen.empty(); ++i) {
    ASSERT_TRUE(WaitReadable(GuardSocketFd()));
    ProcessGuardMessages();
  }
  ProcessGuardMessages();
  EXPECT_EQ(seen, (std::vector<uint32_t>{4}));
  std::vector<std::pair<GuardFrameType, uint32_t>> sent;
  while (const auto f = guard.Read(200)) sent.emplace_back(f->type, f->id);
  EXPECT_EQ(sent, (std::vector<std::pair<GuardFrameType, uint32_t>>{{GuardFrameType::kTaken, 4},
                                                                    {GuardFrameType::kReply, 4}}));
}

TEST_F(GuardClientTest, AnswerGivenDuringItsOwnDispatchIsTheOnlyReply) {
  FakeGuard guard(dir_.Path("guard.sock"));
  std::thread server = guard.AcceptAndRegister(true);
  ASSERT_TRUE(SetVevezoRezezad(true));
  server.join();
  bool answered = false;
  // An answer given inside the handler closes the request, so the handler's own return value is
  // never sent and the one reply is the blocked one.
  SetGuardRequestHandler([&answered](uint32_t id, std::string_view) -> std::optional<uint32_t> {
    answered = AnswerGuardRequest(id, kStartBlocked);
    return kStartAllowed;  // too late: the request is answered
  });
  guard.Write(EncodeGuardFrame({GuardFrameType::kRequest, 8, "/x$$"}));
  ASSERT_TRUE(WaitReadable(GuardSocketFd()));
  ProcessGuardMessages();
  EXPECT_TRUE(answered);
  const auto taken = guard.Read();
  const auto reply = guard.Read();
  ASSERT_TRUE(taken && reply);
  EXPECT_EQ(reply->type, GuardFrameType::kReply);
  EXPECT_EQ(GuardFrameNumber(*reply), kStartBlocked);
  EXPECT_FALSE(guard.Read(200)) << "a second reply went out";
}

TEST_F(GuardClientTest, DeferredRequestsAreForgottenWithTheConnection) {
  struct Case {
    const char* name;
    std::function<void(FakeGuard&)> end;
  };
  // Two ways to end a connection that holds deferred request 1. Both must forget it, so it cannot
  // be answered afterwards, not even on a new connection where the guard could use id 1 again.
  const Case cases[] = {
      {"switched off", [](FakeGuard&) { SetVevezoRezezad(false); }},
      {"guard gone",
       [](FakeGuard& guard) {
         guard.Close();
         ASSERT_TRUE(WaitReadable(GuardSocketFd()));
         ProcessGuardMessages();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case and each second guard gets its own path, because a bound path stays in use while
    // its socket file exists.
    FakeGuard guard(dir_.Path(std::string(c.name) + ".sock"));
    SetGuardSocketPath(dir_.Path(std::string(c.name) + ".sock"));
    std::thread server = guard.AcceptAndRegister(true);
    ASSERT_TRUE(SetVevezoRezezad(true));
    server.join();
    SetGuardRequestHandler(
        [](uint32_t, std::string_view) -> std::optional<uint32_t> { return std::nullopt; });
    guard.Write(EncodeGuardFrame({GuardFrameType::kRequest, 1, "/x$$"}));
    ASSERT_TRUE(WaitReadable(GuardSocketFd()));
    ProcessGuardMessages();
    c.end(guard);
    EXPECT_EQ(GuardSocketFd(), -1);
    EXPECT_FALSE(AnswerGuardRequest(1, kStartAllowed));
    // A new connection starts without the old connection's requests.
    FakeGuard again(dir_.Path(std::string(c.name) + "2.sock"));
    SetGuardSocketPath(dir_.Path(std::string(c.name) + "2.sock"));
    std::thread second = again.AcceptAndRegister(true);
    ASSERT_TRUE(SetVevezoRezezad(true));
    second.join();
    EXPECT_FALSE(AnswerGuardRequest(1, kStartAllowed));
    // Switching off ends the case so that the next one starts unconnected.
    SetVevezoRezezad(false);
  }
}

TEST_F(GuardClientTest, SwitchingOffInsideADispatchDoesNotAnswerOnAStaleSocket) {
  FakeGuard guard(dir_.Path("guard.sock"));
  std::thread server = guard.AcceptAndRegister(true);
  ASSERT_TRUE(SetVevezoRezezad(true));
  server.join();
  // Switching off inside the handler closes the socket first. The allowed result it returns must
  // not be written afterwards: the guard sees taken, then deregister, then nothing more.
  SetGuardRequestHandler([](uint32_t, std::string_view) -> std::optional<uint32_t> {
    SetVevezoRezezad(false);
    return kStartAllowed;
  });
  guard.Write(EncodeGuardFrame({GuardFrameType::kRequest, 3, "/x$$"}));
  ASSERT_TRUE(WaitReadable(GuardSocketFd()));
  ProcessGuardMessages();
  EXPECT_EQ(GuardSocketFd(), -1);
  const auto taken = guard.Read();
  const auto next = guard.Read();
  ASSERT_TRUE(taken && next);
  EXPECT_EQ(taken->type, GuardFrameType::kTaken);
  EXPECT_EQ(next->type, GuardFrameType::kDeregister);
  EXPECT_FALSE(guard.Read(200)) << "nothing may follow the deregistration";
}

TEST_F(GuardClientTest, GarbageFromTheGuardEndsActiveDefense) {
  FakeGuard guard(dir_.Path("guard.sock"));
  std::thread server = guard.AcceptAndRegister(true);
  ASSERT_TRUE(SetVevezoRezezad(true));
  server.join();
  int calls = 0;
  SetGuardRequestHandler([&calls](uint32_t, std::string_view) -> std::optional<uint32_t> {
    ++calls;
    return kStartAllowed;
  });
  // These bytes do not form a frame the client accepts. It drops the connection and never calls
  // the handler.
  guard.Write(std::string("\xff\xff\xff\x7f\x04", 5));
  ASSERT_TRUE(WaitReadable(GuardSocketFd()));
  ProcessGuardMessages();
  EXPECT_EQ(GuardSocketFd(), -1);
  EXPECT_EQ(calls, 0);
}

// Runs `body` in a child process as an unprivileged user; returns its exit status.
int InChildAsUser(uid_t uid, const std::function<int()>& body) {
  // The body runs in a forked child whose return value becomes its exit status. Under root the
  // child first becomes uid, exiting 90 if it cannot; a non-root caller runs as itself. A child
  // killed by a signal is reported as 99.
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && !test::BecomeUser(uid)) ::_exit(90);
    // Changing the user makes a process non-dumpable; start from the usual state.
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(SelfProtection, AnotherProcessOfTheSameUserCannotReadOurMemory) {
  // Under root the test runs as test::kNobody, otherwise as the current user, so that target and
  // reader are processes of the same user.
  const uid_t user = ::geteuid() == 0 ? test::kNobody : ::geteuid();
  const int status = InChildAsUser(user, [] {
    int go[2], done[2];
    if (::pipe(go) != 0 || ::pipe(done) != 0) return 80;
    // The target waits on go before each step and signals done once protection is on. Its exit
    // codes 1 to 4 mark the step that failed, and 5 means it was not dumpable again after
    // SetVaroZevav(false).
    const pid_t target = ::fork();
    if (target == 0) {
      ::close(go[1]);
      ::close(done[0]);
      char c;
      if (::read(go[0], &c, 1) != 1) ::_exit(1);
      if (!SetVaroZevav(true)) ::_exit(2);
      if (::write(done[1], "x", 1) != 1) ::_exit(3);
      if (::read(go[0], &c, 1) != 1) ::_exit(4);
      SetVaroZevav(false);
      ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1 ? 0 : 5);
    }
    ::close(go[0]);
    ::close(done[1]);
    const std::string mem = "/proc/" + std::to_string(target) + "/mem";
    // The first open, made before any protection, is the baseline. If even that fails, the system
    // forbids it for every process, and 77 turns into a skip instead of a pass.
    const int before = ::open(mem.c_str(), O_RDONLY | O_CLOEXEC);
    if (before < 0) {
      ::kill(target, SIGKILL);
      ::waitpid(target, nullptr, 0);
      return 77;  // the system forbids it anyway (ptrace scope)
    }
    ::close(before);
    char c;
    // The first byte on go lets the target switch protection on, and reading done waits until it
    // has; only then is the second open tried, and that open must fail.
    if (::write(go[1], "x", 1) != 1 || ::read(done[0], &c, 1) != 1) return 81;
    const int after = ::open(mem.c_str(), O_RDONLY | O_CLOEXEC);
    const bool blocked = after < 0;
    if (after >= 0) ::close(after);
    // The second byte on go lets the target switch protection off and report through its exit
    // status. Codes 80 to 84 each mark a failure in this process.
    if (::write(go[1], "x", 1) != 1) return 82;
    int st = 0;
    ::waitpid(target, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return 83;
    return blocked ? 0 : 84;
  });
  // Exit status 77 comes only from the baseline check, which could not read the memory either.
  if (status == 77) GTEST_SKIP() << "reading another process's memory is forbidden here in any case";
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace zq
