/*
 * Runs the zq-server program as a child process and checks its commands by exit status, output and
 * the resulting store. verdict checks each field before writing, import-hashes loads MD5 lines
 * from hash lists and containers all or nothing, and reports prints one line per report. A forked
 * serve is found through the port it prints first, is queried over HTTP and is stopped with
 * SIGTERM. The tests that write take a fresh store of each kind from the shared fixture.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "ServerFixture.h"
#include "support/ChildProcess.h"
#include "support/ContainerBuilder.h"

namespace zq::server {
namespace {

// ZQ_PROGRAM_DIR, when set and not empty, takes precedence over the compile-time default folder.
std::string ZqServer() {
  const char* dir = std::getenv("ZQ_PROGRAM_DIR");
  return std::string(dir && *dir ? dir : ZQ_DEFAULT_PROGRAM_DIR) + "/zq-server";
}

test::CommandOutput Cli(const std::vector<std::string>& args) {
  return test::RunCommand(ZqServer(), args);
}

using ZqServerTest = test::StoreFixture;

// Lower case; the checks fold it with UpperHex because keys are stored in upper case.
constexpr char kHash[] = "0123456789abcdef0123456789abcdef";

// Each bad argument list must exit with 1 and name its fault. 99999999999 is too large for a
// 32-bit int, and 256 characters is one over the limit given.
TEST_P(ZqServerTest, VerdictAddsOrReplacesOneVerdictAndRefusesBadInput) {
  struct Bad {
    std::vector<std::string> args;
    const char* says;
  } bad[] = {
      {{"0123", "0", "Short"}, "32 hex digits"},
      {{kHash, "zero", "Name"}, "whole number"},
      {{kHash, "99999999999", "Name"}, "whole number"},
      {{kHash, "0", "two\nlines"}, "control characters"},
      {{kHash, "0", std::string(256, 'x')}, "at most 255"},
      {{kHash, "0", "\xff\xfe"}, "UTF-8"},
  };
  for (const auto& b : bad) {
    std::vector<std::string> args = {"verdict", "--store", spec_};
    args.insert(args.end(), b.args.begin(), b.args.end());
    const test::CommandOutput run = Cli(args);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(b.says), std::string::npos) << run.output;
  }
  Verdict v;
  // None of the refused runs wrote a verdict.
  EXPECT_EQ(store_->Lookup(UpperHex(kHash), v), LookupResult::kUnknown);

  ASSERT_EQ(Cli({"verdict", "--store", spec_, kHash, "0", "Win.Test"}).status, 0);
  // The second run replaces the first, so flag 2 and its description are what remain.
  ASSERT_EQ(Cli({"verdict", "--store", spec_, kHash, "2", "可信的程序"}).status, 0);
  ASSERT_EQ(store_->Lookup(UpperHex(kHash), v), LookupResult::kFound);
  EXPECT_EQ(v.flag, 2);
  EXPECT_EQ(v.description, "可信的程序");
}

TEST_P(ZqServerTest, ImportHashesTakesTheMd5LinesAllOrNothing) {
  const std::string hdb =
      "44d88612fea8a8f36de82e1278abb02f:68:Eicar-Test-Signature\n"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA:*:Win.AnySize:73\n"
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:10:Win.Later.Duplicate\n"
      "0123:10:Win.Broken\n";
  const std::string hsb =
      std::string(64, 'c') + ":100:Win.Sha256\n" + std::string(40, 'd') + ":100:Win.Sha1\n";
  const std::string cvd = dir_.Write(
      "daily.cvd", test::Container(test::Gzip(test::TarArchive(
                       {{"daily.hdb", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb:20:Win.From.Container\n"},
                        {"daily.hsb", hsb},
                        {"daily.mdb", "512:cccccccccccccccccccccccccccccccc:Win.Section.Not.File\n"}}))));
  const test::CommandOutput run = Cli({"import-hashes", "--store", spec_, dir_.Write("local.hdb", hdb), cvd});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("imported 3 virus verdict(s) from 7 line(s); skipped: 2 with a non-MD5 hash, "
                            "1 malformed, 1 duplicate(s)"),
            std::string::npos)
      << run.output;
  struct Expected {
    const char* hash;
    const char* description;
  } found[] = {{"44D88612FEA8A8F36DE82E1278ABB02F", "Eicar-Test-Signature"},
               {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "Win.AnySize"},
               {"BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", "Win.From.Container"}};
  for (const auto& e : found) {
    Verdict v;
    ASSERT_EQ(store_->Lookup(e.hash, v), LookupResult::kFound) << e.hash;
    EXPECT_EQ(v.flag, 0);
    EXPECT_EQ(v.description, e.description);
  }
  Verdict v;
  // The c-hash came only from the mdb line, which is not imported.
  EXPECT_EQ(store_->Lookup("CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC", v), LookupResult::kUnknown);

  // A damaged container spoils the whole run: the good file beside it is not imported either.
  const std::string good = dir_.Write("new.hdb", "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee:5:Win.New\n");
  const std::string damaged = dir_.Write(
      "bad.cvd", test::Container(test::Gzip(test::TarArchive({{"x.hdb", "x"}})), std::string(32, '0')));
  const test::CommandOutput refused = Cli({"import-hashes", "--store", spec_, good, damaged});
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("nothing imported"), std::string::npos) << refused.output;
  EXPECT_EQ(store_->Lookup("EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE", v), LookupResult::kUnknown);
}

TEST_P(ZqServerTest, ReportsArePrintedOneALine) {
  Report answer;
  answer.kind = "answer";
  answer.hash = UpperHex(kHash);
  answer.file = "a b.exe";
  answer.flag = "A";
  answer.value = "10";
  Report virus;
  virus.kind = "virus";
  virus.virus = "Win.Test";
  ASSERT_TRUE(store_->AddReport(answer));
  ASSERT_TRUE(store_->AddReport(virus));
  const test::CommandOutput run = Cli({"reports", "--store", spec_});
  ASSERT_EQ(run.status, 0) << run.output;
  // Expected output for the answer report: hash, then "allowed, remembered" for flag A with value
  // 10, then the file, split by tabs.
  const size_t first = run.output.find(UpperHex(kHash) + "\tallowed, remembered\ta b.exe\n");
  const size_t second = run.output.find("\tvirus\tWin.Test\n");
  EXPECT_NE(first, std::string::npos) << run.output;
  EXPECT_NE(second, std::string::npos) << run.output;
  // Oldest first: the answer report was added before the virus report.
  EXPECT_LT(first, second);
}

ZQ_FOR_EACH_STORE(ZqServerTest);

TEST(ZqServerCommandTest, ServeAnswersUntilTerminated) {
  test::TempDir dir;
  const std::string location = "sqlite:" + dir.Path("s.db");
  ASSERT_EQ(Cli({"verdict", "--store", location, kHash, "0", "Win.Test"}).status, 0);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  // The child writes its stdout into the pipe and replaces itself with serve on port 0; if execl
  // fails, it exits with 127.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    const std::string program = ZqServer();
    ::execl(program.c_str(), "zq-server", "serve", "--listen", "127.0.0.1:0", "--store", location.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) line += c;
  // The port is the number after the line's last colon.
  const size_t colon = line.rfind(':');
  ASSERT_NE(colon, std::string::npos) << line;
  const int port = std::atoi(line.c_str() + colon + 1);
  ASSERT_GT(port, 0) << line;

  httplib::Client client("127.0.0.1", port);
  const auto res = client.Get((std::string("/cloudsafe/ask.asp?Hash=") + kHash).c_str());
  ASSERT_TRUE(res);
  // The raw body carries the "Cloud$" prefix before flag and description.
  EXPECT_EQ(res->body, "Cloud$0$Win.Test");

  // SIGTERM must make serve exit normally with status 0.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(out[0]);

  // 99999 is above the largest TCP port, so serve cannot listen and must exit with 2.
  const test::CommandOutput busy = Cli({"serve", "--listen", "127.0.0.1:99999", "--store", location});
  EXPECT_EQ(busy.status, 2) << busy.output;
}

}  // namespace
}  // namespace zq::server
