// ZQ: the desktop program. Creates the windows, wires them together and runs
// the event loop.
#include <QApplication>
#include <QCursor>

#include "engine/SignatureDb.h"
#include "gui/EventLoopYield.h"
#include "gui/FormScan.h"
#include "gui/GuiWindows.h"
#include "gui/WindowPlacement.h"
#include "platform/Yield.h"
#include "shell/StateLines.h"
#include "ui/FormRegistry.h"
#include "ui/Skins.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("ZQ"));
  // The main window is hidden, never closed; the program's end is explicit.
  app.setQuitOnLastWindowClosed(false);
  zq::InstallEventLoopYield();
  zq::RegisterGuiWindows();

  zq::FormScan main;
  // Until the notification-area icon exists, closing the main window ends
  // the program (a run still going stops first).
  QObject::connect(&main, &zq::SkinnedWindow::Hidden, &app, [&main] {
    main.StopScan();
    QCoreApplication::quit();
  });

  zq::Yield();
  zq::LoadStartupSkinName();
  zq::Yield();
  main.Load();
  zq::ReSkinAllForms();
  main.ShowLastScanHistory(zq::ReadLastScanHistory());
  main.ShowSettingIndicators();
  main.SelectPage(zq::FormScan::Page::SecurityState);
  zq::CentreWindow(&main, nullptr);
  main.show();

  // The signatures load with the scan buttons (and the drop target) off.
  main.SetScanButtonsEnabled(false);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  QCoreApplication::processEvents();
  zq::LoadSignatures();
  QGuiApplication::restoreOverrideCursor();
  main.SetScanButtonsEnabled(true);

  return app.exec();
}
