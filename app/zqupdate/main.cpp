// zqupdate: the update run of the update window on the command line, without
// a window (for scripts, timers and machines without a display).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/AbsolutePath.h"
#include "platform/Directory.h"
#include "platform/Interrupt.h"
#include "platform/ProgramFolder.h"
#include "platform/Yield.h"
#include "update/UpdateRun.h"
#include "update/UpdateViews.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUnreachable = 2;

constexpr const char* kUsage =
    "usage: zqupdate [--home DIR]\n"
    "  --home DIR   program folder to update; by default the folder of zqupdate, or\n"
    "               for an installed program the user's own ($XDG_DATA_HOME/zq)\n"
    "Fetches the update set from Settings.ini [Server] UpdateServer, checks its signed\n"
    "manifest and installs it whole. Exit status: 0 installed or up to date, 1 the set\n"
    "was refused or a file failed (nothing changed), 2 the server could not be reached.\n";

// The window's rows and messages as lines of text: one line per file once its
// fate is known, then the final message.
class ConsoleUpdateView : public zq::UpdateRunView {
 public:
  bool IsWindowVisible() const override { return false; }
  void ClearRows() override { rows_.clear(); }
  void AddRow(const std::string& id, const std::string& name) override { rows_.push_back({id, name}); }
  void SetRowProgress(int row, const std::string& progress) override {
    // Progress in per cent or KB is for a window; the end of a row is for us.
    const bool percent = !progress.empty() && progress.back() == '%' && progress != "100%";
    const bool kilobytes = progress.size() > 3 && progress.compare(progress.size() - 3, 3, " KB") == 0;
    if (progress.empty() || percent || kilobytes) return;
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
    std::printf("%s\t%s\t%s\n", rows_[static_cast<size_t>(row)].id.c_str(),
                rows_[static_cast<size_t>(row)].name.c_str(), progress.c_str());
    std::fflush(stdout);
  }
  void EnableButtons(bool, bool) override {}
  void ShowMessageBox(const std::string& text) override { ShowMessageLine(text); }
  void ShowMessageLine(const std::string& text) override {
    if (text == last_) return;
    last_ = text;
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  }
  void ShowNotice(const std::string&) override {}  // the message line said it

 private:
  struct Row {
    std::string id;
    std::string name;
  };
  std::vector<Row> rows_;
  std::string last_;
};

class ConsoleUpdateHost : public zq::UpdateHost {
 public:
  void RefreshVersions() override {}
  // A running ZQ loads signatures at its next start.
  void ReloadSignatures() override {}
  void RequestRestart() override { std::printf("ZQ 已更新，请重新启动程序后生效。\n"); }
};

}  // namespace

int main(int argc, char** argv) {
  zq::ExecutablePath();
  std::string home;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--home" && i + 1 < argc && argv[i + 1][0] != '\0') {
      home = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return kExitDone;
    } else {
      std::fputs(kUsage, stderr);
      return kExitRefused;
    }
  }
  std::string error;
  if (!home.empty()) {
    if (zq::TargetKind(home) != zq::EntryKind::Directory) {
      std::fprintf(stderr, "zqupdate: %s: not a folder\n", home.c_str());
      return kExitRefused;
    }
    zq::SetProgramFolder(zq::AbsolutePath(home));
  } else if (!zq::PrepareProgramFolder(&error)) {
    std::fprintf(stderr, "zqupdate: program folder %s: %s\n", zq::ProgramFolder().c_str(), error.c_str());
    return kExitRefused;
  }

  ConsoleUpdateView view;
  ConsoleUpdateHost host;
  zq::UpdateRun run(view, host);
  // Ctrl-C stops the run at its next step, with nothing installed.
  zq::CatchFirstInterrupt();
  zq::SetYieldHandler([&run] {
    if (zq::InterruptCaught()) run.Stop();
  });
  switch (run.Run()) {
    case zq::UpdateOutcome::Installed:
    case zq::UpdateOutcome::UpToDate:
      return kExitDone;
    case zq::UpdateOutcome::Unreachable:
      return kExitUnreachable;
    case zq::UpdateOutcome::Stopped:
      std::printf("升级已停止，未更改任何文件。\n");
      return kExitRefused;
    case zq::UpdateOutcome::Refused:
    case zq::UpdateOutcome::Failed:
      break;
  }
  return kExitRefused;
}
