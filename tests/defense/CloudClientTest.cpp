/*
 * Tests the cloud client against a loopback HTTP server that the fixture's temporary program
 * folder names in Settings.ini. The answer cases check that only a body starting with the Cloud
 * prefix, in any letter case, yields the text after that prefix, decoded from GBK where needed.
 * They also check that the status is ignored and that cut-short, oversized or non-matching bodies
 * give an empty string. The other tests check the request lines, the encoding of query values,
 * authentication over HTTPS only, the time limits together with the yielding, and the queueing of
 * questions beyond CloudQuestions::kMaxRunning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "defense/CloudClient.h"
#include "defense/CloudQuestions.h"
#include "platform/Encoding.h"
#include "support/TempDir.h"
#include "support/http/LoopbackHttpServer.h"
#include "support/http/YieldProbe.h"

namespace zq {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::QueryValue;
using Clock = std::chrono::steady_clock;

// The status defaults to 200, so a test only names it when an error page is wanted.
HttpReply Answer(std::string body, int status = 200) {
  HttpReply r;
  r.body = std::move(body);
  r.status = status;
  return r;
}

// A program folder whose Settings.ini points the cloud server at a loopback
// server; the limits are short unless a test wants the real ones.
class CloudClientTest : public testing::Test {
 protected:
  CloudClientTest() {
    // The trailing slash is written into the setting; ServerAddressComesFromSettings expects
    // CloudServerAddress to return server.Url() without it.
    folder.Write("Settings.ini", "[Server]\r\nCloudServer=" + server.Url() + "/\r\n");
    // The previous limits are kept so the destructor can restore them for the next test.
    previous = SetCloudLimits({300ms, 300ms, 1000ms});
  }
  ~CloudClientTest() override { SetCloudLimits(previous); }

  // A wrong request count becomes a marker such as "<2 requests>", so the comparison fails with a
  // readable value.
  std::string OnlyTarget() const {
    const auto requests = server.Requests();
    return requests.size() == 1 ? requests[0].target : "<" + std::to_string(requests.size()) + " requests>";
  }

  test::TempProgramFolder folder;
  test::LoopbackHttpServer server;
  HttpLimits previous;
};

struct AnswerCase {
  const char* name;
  HttpReply reply;
  const char* expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class CloudAnswerTest : public CloudClientTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(CloudAnswerTest, OnlyTheCloudPrefixMakesAnAnswer) {
  server.Serve("/cloudsafe/ask.asp", GetParam().reply);
  EXPECT_EQ(QueryCloudShield(CloudAskPath("0123456789ABCDEF0123456789ABCDEF")), GetParam().expected);
}

HttpReply Chunked(std::string body) {
  HttpReply r = Answer(std::move(body));
  r.framing = HttpReply::Framing::kChunked;
  // Three-byte pieces split even the "Cloud" prefix across several chunks.
  r.pieceSize = 3;
  return r;
}

HttpReply Truncated(std::string body, size_t sent) {
  HttpReply r = Answer(std::move(body));
  // Only the first `sent` bytes go out; the Truncated case sends 9 of 14 and expects no answer.
  r.sendBytes = sent;
  return r;
}

// StatusNotLookedAt shows a 500 with a Cloud body still answers, so ErrorPage gives nothing only
// because its body lacks the prefix; LeadingBlank shows the prefix must start the body.
INSTANTIATE_TEST_SUITE_P(
    Bodies, CloudAnswerTest,
    testing::Values(AnswerCase{"Trusted", Answer("Cloud$1$可信的程序"), "1$可信的程序"},
                    AnswerCase{"Virus", Answer("Cloud$0$Trojan.Win32"), "0$Trojan.Win32"},
                    AnswerCase{"LowerCasePrefix", Answer("cLOUD$0$x"), "0$x"},
                    AnswerCase{"PrefixOnly", Answer("Cloud$"), ""},
                    AnswerCase{"ShorterThanPrefix", Answer("Clou"), ""}, AnswerCase{"Empty", Answer(""), ""},
                    AnswerCase{"OtherText", Answer("Error$1$x"), ""},
                    AnswerCase{"LeadingBlank", Answer(" Cloud$1$x"), ""},
                    AnswerCase{"ErrorPage", Answer("<html>Not Found</html>", 404), ""},
                    AnswerCase{"StatusNotLookedAt", Answer("Cloud$1$ok", 500), "1$ok"},
                    AnswerCase{"GbkAnswer", Answer("Cloud$0$" + EncodeGbk("病毒").value()), "0$病毒"},
                    AnswerCase{"Chunked", Chunked("Cloud$1$pieces"), "1$pieces"},
                    AnswerCase{"Truncated", Truncated("Cloud$0$Trojan", 9), ""},
                    AnswerCase{"Oversize", Answer("Cloud$1$" + std::string(200000, 'x')), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudClientTest, AskRequestCarriesTheFingerprintAndTheAgentName) {
  server.Serve("/cloudsafe/ask.asp", Answer("Cloud$1$x"));
  QueryCloudShield(CloudAskPath("0123456789ABCDEF0123456789ABCDEF"));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The hash travels unchanged as the Hash query value of a plain HTTP/1.1 GET.
  EXPECT_EQ(requests[0].line, "GET /cloudsafe/ask.asp?Hash=0123456789ABCDEF0123456789ABCDEF HTTP/1.1");
  EXPECT_EQ(requests[0].userAgent, "Dovecrest");
}

TEST_F(CloudClientTest, EmptyFingerprintStillAsks) {
  QueryCloudShield(CloudAskPath(""));
  EXPECT_EQ(OnlyTarget(), "/cloudsafe/ask.asp?Hash=");
}

// The report names the file, never the folders it lies in (user and folder
// names are the user's own business).
TEST_F(CloudClientTest, DecisionReportArrivesWithTheFileNameExactlyAsShown) {
  // allowed selects Flag A or B, and remembered selects Value 10 or 1.
  struct Case {
    bool allowed;
    bool remembered;
    const char* flag;
    const char* value;
  } cases[] = {
      {true, false, "A", "1"}, {true, true, "A", "10"}, {false, false, "B", "1"}, {false, true, "B", "10"}};
  // Blank, &, #, ?, =, + and % must all survive encoding so that QueryValue returns the bare file
  // name, while the folders above it must not appear.
  const std::string path = "/home/用户/R&D #1/a b?c=d+e%20.exe";
  for (const auto& c : cases) {
    // Each case gets its own server, so its single request is counted on its own.
    test::LoopbackHttpServer own;
    folder.Write("Settings.ini", "[Server]\r\nCloudServer=" + own.Url() + "\r\n");
    // own serves no path, so no answer is expected; only the request is checked.
    EXPECT_EQ(QueryCloudShield(CloudAnswerPath("ABC", path, c.allowed, c.remembered)), "");
    const auto requests = own.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& target = requests[0].target;
    // rfind at position 0 is a starts-with test, which also fixes Hash before File.
    EXPECT_EQ(target.rfind("/cloudsafe/answer.asp?Hash=ABC&File=", 0), 0u) << target;
    EXPECT_EQ(QueryValue(target, "Hash"), "ABC");
    EXPECT_EQ(QueryValue(target, "File"), "a b?c=d+e%20.exe");
    EXPECT_EQ(QueryValue(target, "Flag"), c.flag);
    EXPECT_EQ(QueryValue(target, "Value"), c.value);
  }
}

TEST(CloudAuthenticationTest, OnlyAnAnswerOverHttpsIsAuthenticated) {
  struct Case {
    const char* url;
    bool authenticated;
  } cases[] = {{"https://cloud.example/cloudsafe/ask.asp?Hash=A", true},
               {"HTTPS://cloud.example/", true},
               {"http://cloud.example/cloudsafe/ask.asp?Hash=A", false},
               {"http://https.example/", false},
               {"ftp://cloud.example/", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(CloudAnswerAuthenticated(c.url), c.authenticated) << c.url;
}

TEST_F(CloudClientTest, AnAnswerOverPlainHttpIsNotAuthenticated) {
  server.Serve("/cloudsafe/ask.asp", Answer("Cloud$1$x"));
  // The flag starts true so the test can see the query set it to false.
  bool authenticated = true;
  EXPECT_EQ(QueryCloudShield(CloudAskPath("A"), &authenticated), "1$x");
  EXPECT_FALSE(authenticated);
}

TEST_F(CloudClientTest, MonitorReportCarriesTheVirusName) {
  HttpReply r = Answer("thanks");
  server.Serve("/monitor/", r);
  SendMonitorReport(MonitorReportPath("Worm.病毒 #2"));
  const std::string target = OnlyTarget();
  EXPECT_EQ(target.rfind("/monitor/?virus=", 0), 0u) << target;
  EXPECT_EQ(QueryValue(target, "virus"), "Worm.病毒 #2");
}

TEST_F(CloudClientTest, RawPathWithBlanksStillGoesOut) {
  server.Serve("/cloudsafe/ask.asp", Answer("Cloud$1$x"));
  EXPECT_EQ(QueryCloudShield("/cloudsafe/ask.asp?Hash=a b"), "1$x");
  // The blank in the raw path is sent as %20.
  EXPECT_EQ(OnlyTarget(), "/cloudsafe/ask.asp?Hash=a%20b");
}

TEST_F(CloudClientTest, WholeAddressIsUsedAsItIs) {
  test::LoopbackHttpServer other;
  other.Serve("/cloudsafe/ask.asp", Answer("Cloud$1$other"));
  // A whole URL bypasses the configured server, so the fixture's server receives nothing.
  EXPECT_EQ(QueryCloudShield(other.Url("/cloudsafe/ask.asp?Hash=1")), "1$other");
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(CloudClientTest, ServerAddressComesFromSettings) {
  EXPECT_EQ(CloudServerAddress(), server.Url());
  folder.Write("Settings.ini", "[Server]\r\nUpdateServer=http://elsewhere\r\n");
  // Without CloudServer the address falls back to a fixed loopback default, and UpdateServer is
  // never used for it.
  EXPECT_EQ(CloudServerAddress(), "http://127.0.0.1:8080");
}

TEST_F(CloudClientTest, UnreachableServerGivesNoAnswer) {
  folder.Write("Settings.ini",
               "[Server]\r\nCloudServer=http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "\r\n");
  EXPECT_EQ(QueryCloudShield(CloudAskPath("ABC")), "");
  // SendMonitorReport returns nothing; returning at all is what this checks.
  SendMonitorReport(MonitorReportPath("X"));
}

TEST_F(CloudClientTest, AnswerThatKeepsTricklingIsCutAtTheTotalLimit) {
  // 2008 bytes in 10-byte pieces every 20 ms would take about four seconds; the fixture's short
  // limits must cut the answer off well before two seconds.
  HttpReply r = Answer("Cloud$1$" + std::string(2000, 'x'));
  r.pieceSize = 10;
  r.pieceDelay = 20ms;
  server.Serve("/cloudsafe/ask.asp", r);
  const auto start = Clock::now();
  EXPECT_EQ(QueryCloudShield(CloudAskPath("ABC")), "");
  EXPECT_LT(Clock::now() - start, 2s);
}

// With the shipped limits: a server that takes the question and never answers
// holds the caller five seconds at most, and the event loop keeps its turns.
TEST_F(CloudClientTest, SilentServerIsGivenUpAfterFiveSecondsWhileYielding) {
  // Restores the shipped limits that the fixture had replaced.
  SetCloudLimits(previous);
  HttpReply r;
  r.neverReply = true;
  server.Serve("/cloudsafe/ask.asp", r);
  server.Serve("/monitor/", r);
  test::YieldProbe probe;
  const auto start = Clock::now();
  EXPECT_EQ(QueryCloudShield(CloudAskPath("ABC")), "");
  const auto took = Clock::now() - start;
  // Bounds the five-second give-up from both sides: 4.9 s at least, under 6 s.
  EXPECT_GE(took, 4900ms);
  EXPECT_LT(took, 6000ms);
  // The event loop must have had more than 20 turns, none of them more than 250 ms apart, during
  // the wait.
  EXPECT_LT(probe.longestGap(), 250ms);
  EXPECT_GT(probe.count(), 20);
}

// More questions than may run at once wait their turn, none refused; those
// not started yet can be taken back, and then never answer.
TEST_F(CloudClientTest, QuestionsBeyondTheRunningLimitWaitTheirTurn) {
  HttpReply slow;
  slow.body = "Cloud$1$ok";
  slow.delay = 200ms;
  server.Serve("/cloudsafe/ask.asp", slow);
  // Many connections at once overflow the test server's short backlog; a
  // refused first try is retried after a second.
  SetCloudLimits({3000ms, 3000ms, 5000ms});
  // Six questions beyond the running limit, so exactly six have to wait.
  const uint64_t total = CloudQuestions::kMaxRunning + 6;
  std::vector<uint64_t> answered;
  {
    CloudQuestions questions;
    for (uint64_t token = 1; token <= total; ++token) EXPECT_TRUE(questions.Ask(token, CloudAskPath("AB")));
    // Running counts waiting questions as well as started ones.
    EXPECT_EQ(questions.Running(), total);
    const std::vector<uint64_t> takenBack = questions.TakeBackWaitingQuestions();
    // The six newest tokens, those beyond kMaxRunning, are the ones taken back, in the order they
    // were asked.
    EXPECT_EQ(takenBack,
              (std::vector<uint64_t>{total - 5, total - 4, total - 3, total - 2, total - 1, total}));
    EXPECT_TRUE(questions.Report(MonitorReportPath("V"), false));  // waits too; never taken back
    // Collects answers until kMaxRunning have arrived or a three-second wait ends without one.
    while (answered.size() < CloudQuestions::kMaxRunning && questions.WaitForAnswer(3s)) {
      for (const auto& a : questions.TakeAnswers()) {
        EXPECT_EQ(a.reply, "1$ok");
        answered.push_back(a.token);
      }
    }
    // Waits up to three seconds (300 × 10 ms) for everything, the queued report included, to
    // finish.
    for (int i = 0; i < 300 && questions.Running() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(questions.Running(), 0u);
  }
  std::sort(answered.begin(), answered.end());
  std::vector<uint64_t> first(CloudQuestions::kMaxRunning);
  std::iota(first.begin(), first.end(), 1);
  // The answered tokens must be exactly 1 to kMaxRunning, the questions that started first.
  EXPECT_EQ(answered, first);
  int reports = 0;
  for (const auto& r : server.Requests()) reports += r.target.rfind("/monitor/", 0) == 0;
  // Exactly one monitor request reached the server, so the queued report ran even though the
  // questions were taken back.
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace zq
