// zqupdate and zqsig as a maker and a user run them: a set published with
// `zqsig publish`, served as plain files, installed by `zqupdate`.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempDir.h"
#include "support/http/LoopbackHttpServer.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string output;
};

Result RunCommand(const std::string& command) {
  Result result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Quote(const std::string& s) {
  return "'" + s + "'";
}

class ZqupdateTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("ZQ_PROGRAM_DIR");
    if (!dir || !fs::exists(std::string(dir) + "/zqupdate")) GTEST_SKIP() << "zqupdate is not built";
    programs = dir;
    home = temp.Path("home");
    site = temp.Path("site");
    fs::create_directories(site);
    temp.Write("home/Version.ini", "[Version]\r\nWholeVersion=100\r\n");
    temp.Write("home/0.sig", "old");
  }

  void Trust(const std::string& key, const std::string& server) {
    temp.Write("home/Settings.ini", "[Server]\r\nUpdateServer=" + server + "\r\n" +
                                        (key.empty() ? "" : "UpdateKey=" + key + "\r\n"));
  }
  std::string KeyGen(const std::string& name) {
    const auto r = RunCommand(Quote(programs + "/zqsig") + " keygen " + Quote(temp.Path(name + ".secret")) +
                              " " + Quote(temp.Path(name + ".public")));
    EXPECT_EQ(r.status, 0) << r.output;
    std::string key = temp.Read(name + ".public");
    while (!key.empty() && key.back() == '\n') key.pop_back();
    return key;
  }
  Result Publish(const std::string& secret, const std::string& version) {
    return RunCommand(Quote(programs + "/zqsig") + " publish " + Quote(secret) + " " + version + " " +
                      Quote(site));
  }
  // What a static web server does: every file of the folder under /update/.
  void ServeSite() {
    for (const auto& entry : fs::recursive_directory_iterator(site)) {
      if (!entry.is_regular_file()) continue;
      test::HttpReply reply;
      reply.body = Bytes(entry.path());
      server.Serve("/update/" + fs::relative(entry.path(), site).string(), reply);
    }
  }
  Result Update() { return RunCommand(Quote(programs + "/zqupdate") + " --home " + Quote(home)); }

  test::TempDir temp;
  test::LoopbackHttpServer server;
  std::string programs;
  std::string home;
  std::string site;
};

TEST_F(ZqupdateTest, PublishedSetInstallsAndEachRefusalHasItsStatus) {
  const std::string key = KeyGen("maker");
  Trust(key, server.Url());
  temp.Write("site/0.sig", "new signatures");
  temp.Write("site/Version.ini", "[Version]\r\nWholeVersion=101\r\n");
  temp.Write("site/Skin/经典蓝/a.bmp", "BM");
  const auto published = Publish(temp.Path("maker.secret"), "101");
  ASSERT_EQ(published.status, 0) << published.output;
  EXPECT_EQ(temp.Read("site/update.txt").substr(0, 12), "Update000101");
  ServeSite();

  // A file changed on the server after publishing: refused, nothing changed.
  test::HttpReply tampered;
  tampered.body = "new signaturez";
  server.Serve("/update/0.sig", tampered);
  auto r = Update();
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("「0.sig」的 SHA-256 与升级清单不符"), std::string::npos) << r.output;
  EXPECT_EQ(temp.Read("home/0.sig"), "old");

  ServeSite();
  r = Update();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("升级完成。"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("0.sig\t100%"), std::string::npos) << r.output;
  EXPECT_EQ(temp.Read("home/0.sig"), "new signatures");
  EXPECT_EQ(temp.Read("home/Skin/经典蓝/a.bmp"), "BM");
  r = Update();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("已是最新版本，无需升级。"), std::string::npos) << r.output;

  // A newer set signed by another key.
  KeyGen("stranger");
  temp.Write("site/Version.ini", "[Version]\r\nWholeVersion=102\r\n");
  ASSERT_EQ(Publish(temp.Path("stranger.secret"), "102").status, 0);
  ServeSite();
  r = Update();
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("签名无效"), std::string::npos) << r.output;
  EXPECT_EQ(temp.Read("home/Version.ini"), "[Version]\r\nWholeVersion=101\r\n");

  // No server.
  Trust(key, "http://127.0.0.1:" + std::to_string(test::ClosedPort()));
  r = Update();
  EXPECT_EQ(r.status, 2) << r.output;
}

TEST_F(ZqupdateTest, PublishRefusesWhatNoUpdateMayWrite) {
  KeyGen("maker");
  temp.Write("site/Settings.ini", "[Scan]\r\nClearVirus=True\r\n");
  const auto r = Publish(temp.Path("maker.secret"), "101");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Settings.ini"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(site + "/update.txt"));
  EXPECT_EQ(Publish(temp.Path("maker.secret"), "1000000").status, 1);
  // keygen never overwrites a key.
  EXPECT_EQ(RunCommand(Quote(programs + "/zqsig") + " keygen " + Quote(temp.Path("maker.secret")) + " " +
                       Quote(temp.Path("x.public")))
                .status,
            1);
}

// Without [Server] UpdateKey the key built into the program is trusted; the
// build made a demo pair for it unless the maker gave a key of its own.
TEST_F(ZqupdateTest, BuiltInKeyIsTrustedWithoutASetting) {
  const std::string secret = ZQ_DEMO_UPDATE_SECRET;
  if (secret.empty()) GTEST_SKIP() << "built with a maker's key";
  Trust("", server.Url());
  temp.Write("site/0.sig", "from the demo server");
  ASSERT_EQ(Publish(secret, "101").status, 0);
  ServeSite();
  const auto r = Update();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(temp.Read("home/0.sig"), "from the demo server");
}

}  // namespace
}  // namespace zq
