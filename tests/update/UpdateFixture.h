#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"
#include "support/TempDir.h"
#include "support/http/LoopbackHttpServer.h"
#include "support/update/SignedUpdateSet.h"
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

// Every file below `folder` with its content ("<link>" / "<dir>" for others),
// by its path relative to `folder`. The update lock file, made by the first
// run and kept (removing a lock file races with its next holder), is left out.
inline std::map<std::string, std::string> FolderSnapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), folder).string();
    if (it->path().filename() == "Update.lock") continue;
    if (it->is_symlink()) {
      out[rel] = "<link>";
    } else if (it->is_directory()) {
      out[rel] = "<dir>";
    } else if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      out[rel] = bytes.str();
    }
  }
  return out;
}

// A program folder "ZQ" inside a temporary folder (so that anything written
// beside it shows), Version.ini at WholeVersion 100, Settings.ini pointing
// the update server at a loopback server and trusting its key, and a run
// wired to a fake window.
class UpdateFixture {
 public:
  UpdateFixture() : set(server), run(window, host) {
    outer.Write("ZQ/Settings.ini",
                "[Server]\r\nUpdateServer=" + server.Url() + "/\r\nUpdateKey=" + set.PublicKey() + "\r\n");
    outer.Write("ZQ/Version.ini", "[Version]\r\nWholeVersion=100\r\nSoftwareVersion=1.0.0\r\n");
    SetProgramFolder(outer.Path("ZQ"));
    using namespace std::chrono_literals;
    run.SetLimits({400ms, 400ms, 0ms});
    run.Load();
  }
  ~UpdateFixture() { SetProgramFolder(""); }

  std::string Installed(const std::string& name) const { return outer.Read("ZQ/" + name); }
  bool IsInstalled(const std::string& name) const { return outer.Exists("ZQ/" + name); }
  std::filesystem::perms Mode(const std::string& name) const {
    return std::filesystem::status(outer.Path("ZQ/" + name)).permissions();
  }
  std::map<std::string, std::string> Snapshot() const { return FolderSnapshot(outer.path()); }
  // Request targets in the order the server saw them.
  std::vector<std::string> Targets() const {
    std::vector<std::string> out;
    for (const auto& r : server.Requests()) out.push_back(r.target);
    return out;
  }
  // The requests for files of the set (not the list or the manifest).
  std::vector<std::string> FileTargets() const {
    std::vector<std::string> out;
    for (const auto& t : Targets()) {
      if (t != "/update/update.txt" && t != "/update/update.manifest" && t != "/update/update.manifest.sig") {
        out.push_back(t);
      }
    }
    return out;
  }

  TempDir outer;
  LoopbackHttpServer server;
  SignedUpdateSet set;
  FakeUpdateWindow window;
  FakeUpdateHost host;
  UpdateRun run;
};

}  // namespace zq::test
