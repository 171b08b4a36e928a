/*
 * Starts a PeerServer on a loopback port over a fresh store of each kind and drives it over HTTP:
 * cloud lookups, client reports, refusal of malformed queries, and which files under the update
 * and page folders can be fetched. SetUp seeds a temporary folder and the store, binds the server
 * and runs it on its own thread. TearDown calls Stop before joining that thread. Each request
 * opens its own httplib client on the bound port. A second suite puts the server on a PostgreSQL
 * hot-standby replica and checks that it answers lookups but records nothing.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <thread>

#include "ServerFixture.h"
#include "defense/CloudClient.h"
#include "server/PeerServer.h"
#include "support/PostgresCluster.h"

namespace zq::server {
namespace {

// Stored in upper case; the lookup test asks for it in lower case and still expects the verdict,
// so the server must fold the hex before the lookup.
constexpr char kVirus[] = "0123456789ABCDEF0123456789ABCDEF";
constexpr char kTrusted[] = "FEDCBA9876543210FEDCBA9876543210";

class PeerServerTest : public test::StoreFixture {
 protected:
  void SetUp() override {
    test::StoreFixture::SetUp();
    // The base fixture skips when no PostgreSQL cluster can run here, and then store_ is never
    // opened; going on would build the server over a null store.
    if (IsSkipped() || HasFatalFailure()) return;
    // A plain text file, a 13-byte body holding NUL and 0xff bytes that must come back byte for
    // byte, and a file two folders deep.
    dir_.Write("updates/update.txt", "Update000002Version.ini$0.sig$");
    dir_.Write("updates/0.sig", std::string("\0\x01\x02 binary \xff", 13));
    dir_.Write("updates/Skin/blue/About.bmp", "BM");
    // The dot file, secret.txt outside the served folder and the link-out symlink to it are all in
    // the refused list, which expects a 404 for each.
    dir_.Write("updates/.hidden", "not served");
    dir_.Write("secret.txt", "outside");
    ::symlink(dir_.Path("secret.txt").c_str(), dir_.Path("updates/link-out").c_str());
    dir_.Write("pages/index.html", "<p>home</p>");
    dir_.Write("pages/bbs/index.html", "<p>help</p>");
    // The non-ASCII description checks that UTF-8 text reaches the answer unchanged.
    ASSERT_TRUE(store_->PutVerdicts({{kVirus, 0, "Win.Test 病毒"}, {kTrusted, 1, "Trusted"}}));

    ServeOptions options;
    // Port 0 lets the system pick a free port; Port() then reports the one bound, which base_ and
    // Get use.
    options.port = 0;
    options.threads = 4;
    options.updates = dir_.Path("updates");
    options.pages = dir_.Path("pages");
    // The server keeps a reference to the store. store_ belongs to the base fixture, so it is
    // destroyed after server_.
    server_ = std::make_unique<PeerServer>(*store_, options);
    std::string error;
    // Binding on the test thread, before Run, makes a failure stop the test here and makes the
    // port known before the first request.
    ASSERT_TRUE(server_->Bind(error)) << error;
    // Run serves on this thread until TearDown calls Stop.
    thread_ = std::thread([this] { server_->Run(); });
    base_ = "http://127.0.0.1:" + std::to_string(server_->Port());
  }
  void TearDown() override {
    // Both guards cover a SetUp that skipped or failed before the server or thread existed; Stop
    // must come first or the join would wait on Run.
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Result Get(const std::string& target) {
    httplib::Client client("127.0.0.1", server_->Port());
    return client.Get(target.c_str());
  }

  std::unique_ptr<PeerServer> server_;
  std::thread thread_;
  std::string base_;
};

// The lower-case question finds the upper-case key, each answer has the form flag$description, and
// a hash never stored gets an empty answer.
TEST_P(PeerServerTest, TheProgramsCloudClientGetsTheStoredVerdicts) {
  EXPECT_EQ(QueryCloudShield(base_ + CloudAskPath("0123456789abcdef0123456789abcdef")), "0$Win.Test 病毒");
  EXPECT_EQ(QueryCloudShield(base_ + CloudAskPath(kTrusted)), "1$Trusted");
  EXPECT_EQ(QueryCloudShield(base_ + CloudAskPath("00000000000000000000000000000000")), "");
}

// The four reports come back in the order sent. A 32-hex virus name sent in lower case is stored
// as kVirus, in upper case. The answer report keeps only "a b&c.exe" from its path. The flags
// true, true give flag A and value 10; false, false give flag B and value 1, and the empty hash
// stays empty.
TEST_P(PeerServerTest, ReportsAreRecordedWithTheFileNameAlone) {
  SendMonitorReport(base_ + MonitorReportPath("Win.Test"));
  SendMonitorReport(base_ + MonitorReportPath("0123456789abcdef0123456789abcdef"));
  SendMonitorReport(base_ + CloudAnswerPath(kTrusted, "/home/u/下载/a b&c.exe", true, true));
  SendMonitorReport(base_ + CloudAnswerPath("", "setup.exe", false, false));
  const auto reports = store_->Reports();
  ASSERT_TRUE(reports);
  ASSERT_EQ(reports->size(), 4u);
  EXPECT_EQ((*reports)[0].virus, "Win.Test");
  EXPECT_EQ((*reports)[1].virus, kVirus);
  EXPECT_EQ((*reports)[2].file, "a b&c.exe");
  EXPECT_EQ((*reports)[2].hash, kTrusted);
  EXPECT_EQ((*reports)[2].flag, "A");
  EXPECT_EQ((*reports)[2].value, "10");
  EXPECT_EQ((*reports)[3].hash, "");
  EXPECT_EQ((*reports)[3].flag, "B");
  EXPECT_EQ((*reports)[3].value, "1");
}

// Requests out of form are refused, recorded nowhere, and never repeated back.
TEST_P(PeerServerTest, MalformedRequestsAreRefused) {
  const std::string longName(1025, 'a');
  const char* cases[] = {
      "/cloudsafe/ask.asp",
      "/cloudsafe/ask.asp?Hash=%3Cscript%3Ealert(1)%3C/script%3E",
      "/cloudsafe/ask.asp?Hash=0123456789ABCDEF0123456789ABCDE",
      "/cloudsafe/ask.asp?Hash=0123456789ABCDEF0123456789ABCDEF&Hash=FEDCBA9876543210FEDCBA9876543210",
      "/cloudsafe/answer.asp?Hash=&File=a.exe&Flag=C&Value=1",
      "/cloudsafe/answer.asp?Hash=&File=a.exe&Flag=A&Value=5",
      "/cloudsafe/answer.asp?Hash=&File=a.exe&Flag=A",
      "/cloudsafe/answer.asp?Hash=xyz&File=a.exe&Flag=A&Value=1",
      "/cloudsafe/answer.asp?Hash=&File=a%0D%0Ab.exe&Flag=A&Value=1",
      "/cloudsafe/answer.asp?Hash=&File=%FF%FE.exe&Flag=A&Value=1",
      "/monitor/",
      "/monitor/?virus=",
      "/monitor/?virus=Win%1B%5B31mRed",
  };
  // Each case must get 400, and the body must not contain "script", which the second case sends in
  // its encoded hash.
  for (const char* target : cases) {
    const auto res = Get(target);
    ASSERT_TRUE(res) << target;
    EXPECT_EQ(res->status, 400) << target;
    EXPECT_EQ(res->body.find("script"), std::string::npos) << target;
  }
  // A file name of 1025 characters is refused.
  const auto tooLong = Get("/cloudsafe/answer.asp?Hash=&File=" + longName + "&Flag=A&Value=1");
  ASSERT_TRUE(tooLong);
  EXPECT_EQ(tooLong->status, 400);
  // A virus name of 65 characters is refused.
  const auto longVirus = Get("/monitor/?virus=" + std::string(65, 'v'));
  ASSERT_TRUE(longVirus);
  EXPECT_EQ(longVirus->status, 400);
  // None of the refused requests, the monitor ones included, left a report behind.
  EXPECT_EQ(store_->Reports()->size(), 0u);
}

TEST_P(PeerServerTest, UpdateFolderAndPagesAreServedAndNothingElse) {
  struct Served {
    const char* target;
    std::string body;
  } served[] = {
      {"/update/update.txt", "Update000002Version.ini$0.sig$"},
      {"/update/0.sig", std::string("\0\x01\x02 binary \xff", 13)},
      {"/update/Skin/blue/About.bmp", "BM"},
      {"/", "<p>home</p>"},
      {"/bbs/", "<p>help</p>"},
  };
  for (const auto& s : served) {
    const auto res = Get(s.target);
    ASSERT_TRUE(res) << s.target;
    EXPECT_EQ(res->status, 200) << s.target;
    EXPECT_EQ(res->body, s.body) << s.target;
  }
  // Folders, raw and encoded dot-dot steps, a dot file, a symlink leading out, an encoded or
  // doubled slash, a missing file, and dot-dot paths under the pages root.
  const char* refused[] = {
      "/update/",
      "/update/Skin",
      "/update/Skin/",
      "/update/../secret.txt",
      "/update/%2e%2e/secret.txt",
      "/update/Skin/../../secret.txt",
      "/update/.hidden",
      "/update/link-out",
      "/update/%2Fetc%2Fpasswd",
      "/update//etc/passwd",
      "/update/missing",
      "/../secret.txt",
      "/bbs/../../secret.txt",
  };
  for (const char* target : refused) {
    const auto res = Get(target);
    ASSERT_TRUE(res) << target;
    // Every refusal looks like a missing file.
    EXPECT_EQ(res->status, 404) << target;
    // "outside" is the whole content of secret.txt, so finding it in a body would mean the file
    // was read.
    EXPECT_EQ(res->body.find("outside"), std::string::npos) << target;
  }
}

// Runs each TEST_P of this suite once for sqlite and once for postgresql, named by StoreKindName.
ZQ_FOR_EACH_STORE(PeerServerTest);

}  // namespace
}  // namespace zq::server

namespace zq::server {
namespace {

// Servers on a hot-standby replica take the lookups off the primary; the
// reports they cannot write are refused, never reported as recorded.
TEST(PostgresReplicaTest, AServerOnAReplicaAnswersQuestionsAndRefusesReports) {
  auto& cluster = test::PostgresCluster::Shared();
  // Skips when no cluster can run here.
  if (!cluster.Ok()) GTEST_SKIP() << cluster.Why();
  const std::string primarySpec = cluster.FreshDatabase("zq_replica");
  ASSERT_FALSE(primarySpec.empty());
  std::string error;
  auto primary = OpenStore(primarySpec, error);
  ASSERT_TRUE(primary) << error;
  // Written through the primary; the replica has to receive it by replication.
  ASSERT_TRUE(primary->PutVerdicts({{kVirus, 0, "Win.Test"}}));
  const std::string replicaSpec = cluster.ReplicaOf("zq_replica");
  ASSERT_FALSE(replicaSpec.empty()) << "cannot start a replica";
  auto replica = OpenStore(replicaSpec, error);
  ASSERT_TRUE(replica) << error;

  ServeOptions options;
  options.port = 0;
  options.threads = 2;
  // The server reads and writes only through the replica's store.
  PeerServer server(*replica, options);
  ASSERT_TRUE(server.Bind(error)) << error;
  std::thread thread([&server] { server.Run(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  std::string answer;
  // Streaming replication: the row arrives shortly after its commit.
  for (int i = 0; i < 100 && answer.empty(); ++i) {
    // Up to 100 tries, 100 ms apart, so the row has about ten seconds to arrive.
    answer = QueryCloudShield(base + CloudAskPath(kVirus));
    if (answer.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(answer, "0$Win.Test");
  httplib::Client client("127.0.0.1", server.Port());
  const auto report = client.Get("/monitor/?virus=Win.Test");
  ASSERT_TRUE(report);
  // The report is well formed, so it gets 503 rather than 400: the store could not record it.
  EXPECT_EQ(report->status, 503);
  // The replica's store itself refuses writes, outside any server.
  EXPECT_FALSE(replica->PutVerdicts({{kTrusted, 1, "Trusted"}}));
  server.Stop();
  thread.join();
  // The refused report did not reach the primary either.
  EXPECT_EQ(primary->Reports()->size(), 0u);
}

}  // namespace
}  // namespace zq::server
