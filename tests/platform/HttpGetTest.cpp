/*
 * Tests HttpGet against local servers: each test calls Open on a URL, reads the body with Read in
 * fixed blocks, then checks Status, RawHeaders, FinalUrl or End, which tells how the body ended
 * (framed, unframed, failed, timed out or cancelled). LoopbackHttpServer answers with HttpReply
 * values whose framing, piece size, delays, truncation or silence lead to each outcome, and
 * RawOnceServer sends exact bytes for replies that HttpReply cannot describe. Timing tests compare
 * steady-clock spans with the connect, stall and total limits and use YieldProbe to see that waits
 * keep yielding. Cancel and Close are called from a probe callback or from another thread.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Http.h"
#include "support/http/LoopbackHttpServer.h"
#include "support/http/YieldProbe.h"

namespace zq {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::LoopbackHttpServer;
using test::PatternBody;
using test::YieldProbe;
using Clock = std::chrono::steady_clock;

// Short 400 ms limits keep the timeout tests quick; a test that wants only one limit to fire
// raises the others well above it.
HttpRequestOptions FastOptions() {
  HttpRequestOptions o;
  o.userAgent = "Tester";
  o.limits.connect = 400ms;
  o.limits.stall = 400ms;
  return o;
}

// Reads the body in pieces of `block` until a short read.
std::string ReadAll(HttpGet& get, size_t block = 1024) {
  // A body that is an exact multiple of the block needs one more read that returns 0 to end:
  // "TwoBlocks" (2048 bytes) reads 1024, 1024, then 0.
  std::string body;
  std::string piece(block, '\0');
  while (true) {
    const size_t n = get.Read(piece.data(), block);
    // Only the n bytes actually delivered are kept; the rest of piece is left over from earlier
    // reads.
    body.append(piece, 0, n);
    if (n < block) return body;
  }
}

std::chrono::milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

struct BodyCase {
  const char* name;
  HttpReply reply;
  // The number of bytes the reader gets before the body ends, which is less than the reply body
  // when the server cuts it short.
  size_t expectBytes;
  // How End() must report the finish once the short read has been seen.
  HttpEnd expectEnd;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BodyCase& c, std::ostream* os) {
  *os << c.name;
}

HttpReply Reply(size_t size, HttpReply::Framing framing = HttpReply::Framing::kLength) {
  HttpReply r;
  r.body = PatternBody(size);
  r.framing = framing;
  r.pieceSize = 700;  // pieces that straddle the reader's blocks
  return r;
}

class HttpGetBodyTest : public testing::TestWithParam<BodyCase> {};

// The body must be an exact prefix of what the server meant to send, so truncation may lose bytes
// but never change them.
TEST_P(HttpGetBodyTest, DeliversTheBytesAndTellsHowTheBodyEnded) {
  const BodyCase& c = GetParam();
  LoopbackHttpServer server;
  server.Serve("/f", c.reply);
  HttpGet get;
  ASSERT_TRUE(get.Open(server.Url("/f"), FastOptions()));
  const std::string body = ReadAll(get);
  EXPECT_EQ(body.size(), c.expectBytes);
  EXPECT_EQ(body, c.reply.body.substr(0, c.expectBytes));
  EXPECT_EQ(get.End(), c.expectEnd);
}

HttpReply Declared(size_t size, long long declared) {
  HttpReply r = Reply(size);
  r.declaredLength = declared;
  return r;
}

HttpReply Cut(size_t size, size_t sent, HttpReply::Framing framing) {
  HttpReply r = Reply(size, framing);
  r.sendBytes = sent;
  return r;
}

// Length, chunked and close framing each end as kFramed or kUnframed; a body shorter than its
// declared length, or a connection dropped partway through, keeps the bytes that arrived (3000 or
// 2100) and ends as kFailed.
INSTANTIATE_TEST_SUITE_P(
    Bodies, HttpGetBodyTest,
    testing::Values(
        BodyCase{"Empty", Reply(0), 0, HttpEnd::kFramed},
        BodyCase{"TenBytes", Reply(10), 10, HttpEnd::kFramed},
        BodyCase{"TwoBlocks", Reply(2048), 2048, HttpEnd::kFramed},
        BodyCase{"Large", Reply(3'500'000), 3'500'000, HttpEnd::kFramed},
        BodyCase{"Chunked", Reply(5000, HttpReply::Framing::kChunked), 5000, HttpEnd::kFramed},
        BodyCase{"UntilClose", Reply(5000, HttpReply::Framing::kClose), 5000, HttpEnd::kUnframed},
        BodyCase{"ShorterThanDeclared", Declared(3000, 5000), 3000, HttpEnd::kFailed},
        BodyCase{"DroppedWithLength", Cut(5000, 2100, HttpReply::Framing::kLength), 2100, HttpEnd::kFailed},
        BodyCase{"DroppedChunked", Cut(5000, 2100, HttpReply::Framing::kChunked), 2100, HttpEnd::kFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// The first request gets a 302 pointing at /there; Open follows it, so the headers, status, URL
// and body all belong to the second response.
TEST(HttpGetTest, RawHeadersAreNulEndedLinesOfTheFinalResponse) {
  LoopbackHttpServer server;
  HttpReply moved;
  moved.status = 302;
  moved.headers = {{"Location", "/there"}, {"X-First", "1"}};
  server.Serve("/here", moved);
  HttpReply there = Reply(10);
  there.headers = {{"X-Test", "yes"}};
  server.Serve("/there", there);

  HttpGet get;
  ASSERT_TRUE(get.Open(server.Url("/here"), FastOptions()));
  const std::string& raw = get.RawHeaders();
  // The buffer must start with the status line, with the CR LF of each line replaced by a single
  // NUL.
  EXPECT_EQ(raw.rfind(std::string("HTTP/1.1 200 OK\0", 16), 0), 0u) << raw;
  EXPECT_NE(raw.find(std::string("\0X-Test: yes\0", 13)), std::string::npos);
  EXPECT_NE(raw.find(std::string("\0Content-Length: 10\0", 20)), std::string::npos);
  // X-First was sent only on the redirect, so finding it would mean headers from the two responses
  // had been mixed.
  EXPECT_EQ(raw.find("X-First"), std::string::npos);
  EXPECT_EQ(raw.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(raw.back(), '\0');
  EXPECT_EQ(get.Status(), 200);
  EXPECT_EQ(get.FinalUrl(), server.Url("/there"));  // where the answer came from
  EXPECT_EQ(ReadAll(get), there.body);
}

// A 404 is not a failure to open: Open returns true and the error page is readable as the body.
TEST(HttpGetTest, ErrorStatusStillOpensAndShowsItsPage) {
  LoopbackHttpServer server;
  HttpGet get;
  ASSERT_TRUE(get.Open(server.Url("/missing"), FastOptions()));
  EXPECT_EQ(get.Status(), 404);
  EXPECT_NE(ReadAll(get).find("404"), std::string::npos);
}

TEST(HttpGetTest, SendsTheAgentNameAndEscapesUnsafeBytes) {
  LoopbackHttpServer server;
  server.Serve("/a b", Reply(1));
  HttpGet get;
  // The space and each UTF-8 byte of the non-ASCII character are escaped on the request line,
  // while '/', '?' and '=' stay raw.
  ASSERT_TRUE(get.Open(server.Url("/a b?x=中"), FastOptions()));
  const auto requests = server.Requests();
  // Exactly one request reached the server, which is where the user agent and request line are
  // read from.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].line, "GET /a%20b?x=%E4%B8%AD HTTP/1.1");
  EXPECT_EQ(requests[0].userAgent, "Tester");
  EXPECT_EQ(get.Status(), 200);
}

// 2500 bytes arrive in 100-byte pieces 1 ms apart, yet each Read waits until its block is full:
// 1024 + 1024 + 452 = 2500, and the next read returns 0.
TEST(HttpGetTest, ReadFillsTheWholeBlockFromASlowTrickle) {
  LoopbackHttpServer server;
  HttpReply r = Reply(2500);
  r.pieceSize = 100;
  r.pieceDelay = 1ms;
  server.Serve("/slow", r);
  HttpGet get;
  ASSERT_TRUE(get.Open(server.Url("/slow"), FastOptions()));
  std::string block(1024, '\0');
  EXPECT_EQ(get.Read(block.data(), 1024), 1024u);
  EXPECT_EQ(get.Read(block.data(), 1024), 1024u);
  EXPECT_EQ(get.Read(block.data(), 1024), 452u);
  EXPECT_EQ(get.Read(block.data(), 1024), 0u);
}

// With nothing listening the connection is refused; End reports kFailed and Read returns 0 without
// blocking.
TEST(HttpGetTest, RefusedConnectionFailsToOpen) {
  HttpGet get;
  EXPECT_FALSE(get.Open("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/x", FastOptions()));
  EXPECT_EQ(get.End(), HttpEnd::kFailed);
  char c;
  EXPECT_EQ(get.Read(&c, 1), 0u);
}

TEST(HttpGetTest, MalformedAddressFailsToOpen) {
  // Covers an empty string, text with no scheme, a scheme other than http, and an http URL with no
  // host; each uses a new HttpGet.
  for (const char* url : {"", "nonsense", "ftp://127.0.0.1/x", "http://"}) {
    HttpGet get;
    EXPECT_FALSE(get.Open(url, FastOptions())) << url;
  }
}

TEST(HttpGetTest, OversizeHeadersFailToOpen) {
  LoopbackHttpServer server;
  HttpReply r = Reply(10);
  // 200 headers of about 415 bytes each, roughly 83 KB in all, are enough for Open to refuse the
  // response.
  for (int i = 0; i < 200; ++i)
    r.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(400, 'x'));
  server.Serve("/big", r);
  HttpGet get;
  EXPECT_FALSE(get.Open(server.Url("/big"), FastOptions()));
}

// A server that takes the request and never answers: the call gives up at the
// silence limit and the event loop kept its turns meanwhile.
TEST(HttpGetTest, UnansweredRequestGivesUpAtTheSilenceLimitWhileYielding) {
  LoopbackHttpServer server;
  HttpReply r;
  r.neverReply = true;
  server.Serve("/never", r);
  YieldProbe probe;
  HttpGet get;
  const auto start = Clock::now();
  EXPECT_FALSE(get.Open(server.Url("/never"), FastOptions()));
  const auto took = Since(start);
  // A lower bound of 350 ms leaves timer slack below the 400 ms stall limit, and the upper bound
  // shows the wait did not run far past it.
  EXPECT_GE(took, 350ms);
  EXPECT_LT(took, 1500ms);
  EXPECT_EQ(get.End(), HttpEnd::kTimedOut);
  // Several callbacks during the wait, none more than 250 ms apart, show that Open kept yielding
  // the whole time it waited.
  EXPECT_GT(probe.count(), 5);
  EXPECT_LT(probe.longestGap(), 250ms);
}

TEST(HttpGetTest, BodyThatFallsSilentEndsAtTheSilenceLimit) {
  LoopbackHttpServer server;
  HttpReply r = Reply(5000);
  // The server sends 1500 of 5000 bytes and then keeps the connection open without writing, so
  // only the stall limit can end the read.
  r.sendBytes = 1500;
  r.then = HttpReply::Then::kHang;
  server.Serve("/stall", r);
  HttpGet get;
  ASSERT_TRUE(get.Open(server.Url("/stall"), FastOptions()));
  const auto start = Clock::now();
  EXPECT_EQ(ReadAll(get).size(), 1500u);
  EXPECT_LT(Since(start), 1500ms);
  EXPECT_EQ(get.End(), HttpEnd::kTimedOut);
}

TEST(HttpGetTest, TotalLimitStopsATransferThatKeepsTrickling) {
  LoopbackHttpServer server;
  HttpReply r = Reply(100000);
  r.pieceSize = 10;
  // 100000 bytes at 10 bytes per 20 ms would take about 200 s, and each 20 ms gap is far under the
  // 400 ms stall limit, so only the 500 ms total limit can stop it.
  r.pieceDelay = 20ms;  // never silent for long, never done in time
  server.Serve("/trickle", r);
  HttpRequestOptions o = FastOptions();
  o.limits.total = 500ms;
  HttpGet get;
  const auto start = Clock::now();
  // The total limit may already fire during Open; either way End must be kTimedOut.
  if (get.Open(server.Url("/trickle"), o)) ReadAll(get);
  EXPECT_LT(Since(start), 1500ms);
  EXPECT_EQ(get.End(), HttpEnd::kTimedOut);
}

TEST(HttpGetTest, ConnectLimitHoldsAgainstAPortThatNeverAccepts) {
  test::UnansweredPort port;
  // UnansweredPort reports ok() only when a connection to it really stays pending; otherwise the
  // test cannot run here.
  if (!port.ok()) GTEST_SKIP() << "this system completes connections beyond a full accept queue";
  HttpRequestOptions o = FastOptions();
  o.limits.connect = 300ms;
  // The stall limit is set to 5 s so that ending within 2 s proves the 300 ms connect limit fired.
  o.limits.stall = 5s;
  YieldProbe probe;
  HttpGet get;
  const auto start = Clock::now();
  EXPECT_FALSE(get.Open(port.Url("/x"), o));
  EXPECT_LT(Since(start), 2s);
  EXPECT_EQ(get.End(), HttpEnd::kTimedOut);
  EXPECT_LT(probe.longestGap(), 250ms);
}

TEST(HttpGetTest, CancelFromAYieldStopsTheWaitForHeaders) {
  LoopbackHttpServer server;
  HttpReply r;
  r.neverReply = true;
  server.Serve("/never", r);
  HttpGet get;
  int yields = 0;
  // Cancel is called from inside Open's own wait, on the fifth call of the probe's callback.
  YieldProbe probe([&] {
    if (++yields == 5) get.Cancel();
  });
  HttpRequestOptions o = FastOptions();
  // With a 10 s stall limit, only the cancel can end the wait before 500 ms.
  o.limits.stall = 10s;
  const auto start = Clock::now();
  EXPECT_FALSE(get.Open(server.Url("/never"), o));
  EXPECT_LT(Since(start), 500ms);
  EXPECT_EQ(get.End(), HttpEnd::kCancelled);
}

TEST(HttpGetTest, CloseFromAYieldDuringReadEndsTheReadSafely) {
  LoopbackHttpServer server;
  HttpReply r = Reply(50000);
  r.pieceSize = 1000;
  r.pieceDelay = 5ms;
  server.Serve("/slow", r);
  HttpGet get;
  ASSERT_TRUE(get.Open(server.Url("/slow"), FastOptions()));
  // The flag stays false during Open, so the callback can close the request only during the Read
  // below.
  bool closeNow = false;
  YieldProbe probe([&] {
    if (closeNow) get.Close();
  });
  std::string block(20000, '\0');
  closeNow = true;
  // 50000 bytes at 1000 bytes per 5 ms cannot fill 20000 bytes before the first yield closes the
  // request, so the read returns short, End is kCancelled, and a later Read returns 0.
  EXPECT_LT(get.Read(block.data(), block.size()), block.size());
  EXPECT_EQ(get.End(), HttpEnd::kCancelled);
  EXPECT_EQ(get.Read(block.data(), block.size()), 0u);
}

TEST(HttpGetTest, CancelFromAnotherThreadStopsAWait) {
  LoopbackHttpServer server;
  HttpReply r;
  r.neverReply = true;
  server.Serve("/never", r);
  HttpGet get;
  HttpRequestOptions o = FastOptions();
  o.limits.stall = 10s;
  // Cancel is called 100 ms into the wait from a second thread; the 10 s stall limit means only
  // that call can end Open within 1 s.
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    get.Cancel();
  });
  const auto start = Clock::now();
  EXPECT_FALSE(get.Open(server.Url("/never"), o));
  // Joined before the check and before get goes out of scope, so the thread never touches a
  // destroyed request.
  canceller.join();
  EXPECT_LT(Since(start), 1s);
}

TEST(HttpGetTest, OnlyOneOpenPerRequest) {
  LoopbackHttpServer server;
  server.Serve("/f", Reply(10));
  HttpGet get;
  ASSERT_TRUE(get.Open(server.Url("/f"), FastOptions()));
  // A second Open on the same object fails and leaves the first response in place; its 10 bytes
  // are still readable.
  EXPECT_FALSE(get.Open(server.Url("/f"), FastOptions()));
  EXPECT_EQ(ReadAll(get).size(), 10u);
}

}  // namespace
}  // namespace zq

namespace zq {
namespace {

// A trickle whose pieces each come well within the silence limit while the
// whole body takes longer than it: silence is counted from the last byte, not
// from the start of the wait.
TEST(HttpGetTest, SilenceIsCountedFromTheLastByteNotFromTheStartOfTheWait) {
  LoopbackHttpServer server;
  HttpReply r = Reply(800);
  r.pieceSize = 100;
  // No gap reaches 400 ms, but the wait for the whole 800 bytes does, so the single Read below
  // succeeds only if each byte resets the silence clock.
  r.pieceDelay = 120ms;  // 8 pieces: about 1 s in all, against a 400 ms limit
  server.Serve("/trickle", r);
  HttpGet get;
  ASSERT_TRUE(get.Open(server.Url("/trickle"), FastOptions()));
  std::string body(800, '\0');
  EXPECT_EQ(get.Read(body.data(), body.size()), 800u);
  EXPECT_EQ(body, PatternBody(800));
}

// Answers one connection with raw bytes, whatever was asked: the parts in
// turn, with a pause between them.
class RawOnceServer {
 public:
  // Binds to loopback with port 0, so the system picks a free port, which getsockname then
  // reports; if any step fails, port_ stays 0 and no thread starts.
  explicit RawOnceServer(std::vector<std::string> parts) : parts_(std::move(parts)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      // Serves only one connection, then ends.
      const int conn = ::accept(listener_, nullptr, nullptr);
      if (conn < 0) return;
      std::string request;
      char buf[1024];
      // The request is read up to the blank line that ends its headers, so the reply is sent only
      // after the client has finished asking.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(conn, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      for (size_t i = 0; i < parts_.size(); ++i) {
        // The 150 ms pauses are below the 400 ms stall limit of FastOptions, so they test
        // piecewise arrival without timing out.
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(150));
        (void)!::write(conn, parts_[i].data(), parts_[i].size());
      }
      ::shutdown(conn, SHUT_WR);
      // After shutting down its own side, the thread reads until the client closes, so the
      // connection does not close while the client still holds it.
      while (::read(conn, buf, sizeof buf) > 0) {
      }
      ::close(conn);
    });
  }
  ~RawOnceServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // The listener is shut down first, so a thread still blocked in accept gets conn < 0 and can
    // be joined.
    if (thread_.joinable()) thread_.join();
  }
  std::string Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }

 private:
  std::vector<std::string> parts_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// The 103 and 100 replies are interim responses: Open must skip them and return only the 200,
// whose Link-free headers, length and 5-byte body are checked below.
TEST(HttpGetTest, InterimAnswersAreNotTheResponse) {
  // The final answer comes a little later, as from a server that sends its
  // hints while it still works on the response.
  RawOnceServer server({"HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n",
                        "HTTP/1.1 100 Continue\r\n\r\n",
                        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Final: yes\r\n\r\nhello"});
  HttpGet get;
  ASSERT_TRUE(get.Open(server.Url("/hints"), FastOptions()));
  EXPECT_EQ(get.Status(), 200);
  EXPECT_EQ(FindRawHeader(get.RawHeaders(), "Content-Length"), "5");
  EXPECT_EQ(FindRawHeader(get.RawHeaders(), "X-Final"), "yes");
  // Link appears only in the 103 reply, so finding it would mean interim headers leaked into
  // RawHeaders.
  EXPECT_EQ(FindRawHeader(get.RawHeaders(), "Link"), std::nullopt);
  EXPECT_EQ(ReadAll(get), "hello");
  EXPECT_EQ(get.End(), HttpEnd::kFramed);
}

}  // namespace
}  // namespace zq
