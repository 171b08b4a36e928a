// ZQ: the desktop program. Creates the windows, wires them together and runs
// the event loop.
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QScreen>
#include <QUrl>

#include "engine/SignatureDb.h"
#include "gui/EventLoopYield.h"
#include "gui/FormScan.h"
#include "gui/GuiWindows.h"
#include "platform/Yield.h"
#include "shell/StateLines.h"
#include "storage/Settings.h"
#include "ui/FormRegistry.h"
#include "ui/Skins.h"

namespace {

void CentreOnScreen(QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  window.move(area.x() + (area.width() - window.width()) / 2,
              area.y() + (area.height() - window.height()) / 2);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("ZQ"));
  // The main window is hidden, never closed; the program's end is explicit.
  app.setQuitOnLastWindowClosed(false);
  zq::InstallEventLoopYield();
  zq::RegisterGuiWindows();

  zq::FormScan main;
  main.SetMakerPageHook([](const std::string& path) {
    std::string site = zq::ServerAddress(zq::SettingKey::WebSite);
    while (!site.empty() && site.back() == '/') site.pop_back();
    QDesktopServices::openUrl(QUrl(QString::fromStdString(site + path)));
  });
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
  CentreOnScreen(main);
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
