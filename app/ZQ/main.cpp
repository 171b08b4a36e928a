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
#include "scan/HandOff.h"
#include "shell/DisplayPlatform.h"
#include "shell/ShowRequest.h"
#include "shell/StartUp.h"
#include "storage/Profile.h"
#include "ui/QtTranslations.h"

int main(int argc, char** argv) {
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
  if (!instance.TryLock(zq::GetAppFilePath("ZQ.lock"))) {
    for (const auto& path : zq::HandOffPaths(arguments)) zq::HandOffRequest(path);
    // Started again from the menu: the user wants to see the running program.
    if (arguments.empty()) zq::RequestShowWindow();
    return 0;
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
    if (!desktop.Start(arguments) || desktop.Exited()) return 0;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &desktop, [&desktop] { desktop.Exit(); });
    status = app.exec();
    restart = desktop.RestartRequested();
  }
  if (restart) {
    // The new program replaces this process: the instance lock is closed on
    // exec, so the new instance is the first one, and every state is in files.
    const std::string exe = zq::ExecutablePath();
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
  }
  return status;
}
