#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"
#include "support/TempDir.h"
#include "support/http/LoopbackHttpServer.h"
#include "update/UpdateRun.h"
#include "update/UpdateViews.h"

namespace zq::test {

// The update window as the tests see it: every call written down.
class FakeUpdateWindow : public UpdateRunView, public AutoUpdateView {
 public:
  struct Row {
    std::string id;
    std::string name;
    std::vector<std::string> progress;  // every text shown, in order
    std::string Progress() const { return progress.empty() ? "" : progress.back(); }
  };

  bool IsWindowVisible() const override { return visible; }
  void ClearRows() override { rows.clear(); }
  void AddRow(const std::string& id, const std::string& name) override { rows.push_back({id, name, {}}); }
  void SetRowProgress(int row, const std::string& progress) override {
    rows.at(static_cast<size_t>(row)).progress.push_back(progress);
  }
  void EnableButtons(bool update, bool stop) override {
    updateEnabled = update;
    stopEnabled = stop;
  }
  void ShowMessageBox(const std::string& text) override { boxes.push_back(text); }
  void ShowMessageLine(const std::string& text) override { lines.push_back(text); }
  void ShowNotice(const std::string& text) override { notices.push_back(text); }
  void ShowAutoUpdateState(const std::string& text) override { autoState = text; }
  void ShowTimeLeft(const std::string& text) override { timeLeft.push_back(text); }

  std::vector<std::string> Progress() const {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.Progress());
    return out;
  }

  bool visible = true;
  std::vector<Row> rows;
  bool updateEnabled = true;
  bool stopEnabled = true;
  std::vector<std::string> boxes;
  std::vector<std::string> lines;
  std::vector<std::string> notices;
  std::string autoState;
  std::vector<std::string> timeLeft;
};

class FakeUpdateHost : public UpdateHost {
 public:
  void RefreshVersions() override { ++refreshes; }
  void ReloadSignatures() override { ++reloads; }
  void RequestRestart() override { ++restarts; }
  int refreshes = 0;
  int reloads = 0;
  int restarts = 0;
};

// A program folder "ZQ" inside a temporary folder (so that anything written
// beside it shows), Version.ini at WholeVersion 100, Settings.ini pointing
// the update server at a loopback server, and a run wired to a fake window.
class UpdateFixture {
 public:
  UpdateFixture() : run(window, host) {
    outer.Write("ZQ/Settings.ini", "[Server]\r\nUpdateServer=" + server.Url() + "/\r\n");
    outer.Write("ZQ/Version.ini", "[Version]\r\nWholeVersion=100\r\nSoftwareVersion=1.0.0\r\n");
    SetProgramFolder(outer.Path("ZQ"));
    using namespace std::chrono_literals;
    run.SetLimits({400ms, 400ms, 0ms});
    run.Load();
  }
  ~UpdateFixture() { SetProgramFolder(""); }

  // The update list the server hands out.
  void ServeList(const std::string& body) {
    HttpReply reply;
    reply.body = body;
    server.Serve("/update/update.txt", reply);
  }
  void ServeFile(const std::string& name, HttpReply reply) { server.Serve("/update/" + name, reply); }
  void ServeFile(const std::string& name, const std::string& body) {
    HttpReply reply;
    reply.body = body;
    ServeFile(name, reply);
  }

  std::string Installed(const std::string& name) const { return outer.Read("ZQ/" + name); }
  bool IsInstalled(const std::string& name) const { return outer.Exists("ZQ/" + name); }
  std::filesystem::perms Mode(const std::string& name) const {
    return std::filesystem::status(outer.Path("ZQ/" + name)).permissions();
  }
  // Request targets in the order the server saw them.
  std::vector<std::string> Targets() const {
    std::vector<std::string> out;
    for (const auto& r : server.Requests()) out.push_back(r.target);
    return out;
  }

  TempDir outer;
  LoopbackHttpServer server;
  FakeUpdateWindow window;
  FakeUpdateHost host;
  UpdateRun run;
};

}  // namespace zq::test
