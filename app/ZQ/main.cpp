// ZQ: the desktop program. Chooses the display platform, creates the
// application and the program's windows, runs the start-up sequence and the
// event loop.
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/DesktopApp.h"
#include "gui/EventLoopYield.h"
#include "gui/GuiWindows.h"
#include "platform/FileLock.h"
#include "platform/ProgramFolder.h"
#include "platform/TextLocale.h"
#include "scan/HandOff.h"
#include "shell/DisplayPlatform.h"
#include "shell/ShowRequest.h"
#include "shell/StartUp.h"
#include "storage/Profile.h"
#include "ui/QtTranslations.h"
#include "ui/MessageBox.h"

namespace {

// A program folder the program cannot use ends the start with status 1 and
// says why: on stderr always, in a message box too when there is a display.
int TellFolderUnusable(int argc, char** argv, const std::string& problem, bool display) {
  std::fprintf(stderr, "ZQ: %s\n", problem.c_str());
  if (display) {
    const auto show = [&problem] {
      zq::ShowMessage(
          nullptr, QStringLiteral("程序文件夹无法使用，程序未能启动：\n") + QString::fromStdString(problem));
    };
    if (QApplication::instance()) {
      show();
    } else {
      QApplication app(argc, argv);
      show();
    }
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  zq::UseUtf8Locale();
  // Taken before anything can replace the file: a restart after an update
  // runs the new program at this path.
  const std::string executable = zq::ExecutablePath();
  const auto env = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  // Decided before Qt picks a platform of its own.
  if (const auto plugin = zq::ChooseDisplayPlatform(env)) ::setenv("QT_QPA_PLATFORM", plugin->c_str(), 1);
  // A second start (the file manager's context menu) hands its paths over
  // and ends before it ever talks to the display: that is most of its time.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string folderError;
  const bool folderReady = zq::PrepareProgramFolder(&folderError);
  zq::FileLock instance;
  std::string folderProblem;
  switch (zq::ClaimInstanceLock(instance, &folderProblem)) {
    case zq::InstanceClaim::First:
      break;
    case zq::InstanceClaim::AnotherRuns: {
      // A request the hand-off file did not take (a full batch, a file that
      // cannot be written) is said, and the status says it too.
      int status = 0;
      for (const auto& path : zq::HandOffPaths(arguments)) {
        if (zq::HandOffRequest(path)) continue;
        std::fprintf(stderr, "ZQ: %s could not be handed over to the running program\n", path.c_str());
        status = 1;
      }
      // Started again from the menu: the user wants to see the running program.
      if (arguments.empty()) zq::RequestShowWindow();
      return status;
    }
    case zq::InstanceClaim::FolderUnusable:
      if (!folderReady) folderProblem += " (" + folderError + ")";
      return TellFolderUnusable(argc, argv, folderProblem, zq::HasDisplay(env));
  }
  if (!zq::HasDisplay(env)) {
    std::fprintf(stderr,
                 "ZQ: no display to show the program on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
    return 1;
  }
  bool restart = false;
  int status = 0;
  {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("ZQ"));
    zq::InstallQtTranslations();
    // An installed program keeps its files in a folder of the user's own.
    if (!folderReady) {
      std::fprintf(stderr, "ZQ: program folder %s: %s\n", zq::ProgramFolder().c_str(), folderError.c_str());
    }
    app.setWindowIcon(QIcon(QString::fromStdString(zq::GetAppFilePath("zq.ico"))));
    // The main window is hidden, never closed; the program's end is explicit.
    app.setQuitOnLastWindowClosed(false);
    zq::InstallEventLoopYield();
    zq::RegisterGuiWindows();

    // Every argument is a path from the file manager (several when several
    // files were chosen), handed over to the running instance: this one.
    zq::DesktopApp desktop(std::move(instance));
    desktop.EndOnTerminationSignals();
    switch (desktop.Start(arguments)) {
      case zq::InstanceClaim::First:
        break;
      case zq::InstanceClaim::AnotherRuns:
        return 0;
      case zq::InstanceClaim::FolderUnusable:
        return TellFolderUnusable(argc, argv, desktop.FolderProblem(), true);
    }
    if (desktop.Exited()) return 0;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &desktop, [&desktop] { desktop.Exit(); });
    status = app.exec();
    restart = desktop.RestartRequested();
  }
  if (restart) {
    // The new program starts as a process of its own once this one has ended
    // and with it the instance lock, so it is the first instance; every
    // state is in files.
    if (!zq::StartAfterExit(executable)) {
      std::fprintf(stderr, "ZQ: cannot start the updated program %s\n", executable.c_str());
      return 1;
    }
  }
  return status;
}
