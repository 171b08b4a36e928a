#include "gui/DesktopApp.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include "defense/GuardClient.h"
#include "engine/SignatureDb.h"
#include "gui/FormRightClickScanResult.h"
#include "gui/FormScan.h"
#include "gui/FormUpdate.h"
#include "gui/TrayIcon.h"
#include "platform/Yield.h"
#include "scan/HandOff.h"
#include "shell/StateLines.h"
#include "shell/SystemIntegration.h"
#include "shell/TrayState.h"
#include "storage/Profile.h"
#include "storage/Settings.h"
#include "ui/FormRegistry.h"
#include "ui/Skins.h"

namespace zq {
namespace {

constexpr int kHandOffPollMs = 10;

// The maker's web site ([Server] WebSite) with `path`, in the user's browser.
void OpenSite(const std::string& path) {
  std::string site = ServerAddress(SettingKey::WebSite);
  while (!site.empty() && site.back() == '/') site.pop_back();
  QDesktopServices::openUrl(QUrl(QString::fromStdString(site + path)));
}

// Written to by the signal handler, read by the event loop.
int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  (void)!::write(g_signalPipe[1], &byte, 1);
}

void CentreOnScreen(QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  window.move(area.x() + (area.width() - window.width()) / 2,
              area.y() + (area.height() - window.height()) / 2);
}

// Each request's result window, newly loaded (see RightClickResultWindows).
RightClickResultWindows& ResultWindows() {
  static RightClickResultWindows windows;
  return windows;
}

}  // namespace

DesktopApp::DesktopApp() {
  main_ = new FormScan;
  menu_ = std::make_unique<TrayMenu>();
  tray_ = std::make_unique<TrayIcon>(menu_.get());
  poll_ = std::make_unique<HandOffPoll>(main_->Runner(), ResultWindows());

  menu_->SetCommand(TrayMenu::Item::Exit, [this] { Exit(); });
  menu_->SetCommand(TrayMenu::Item::About, [this] { OpenWindow("FormAbout"); });
  menu_->SetCommand(TrayMenu::Item::Homepage, [] { OpenSite("/"); });
  menu_->SetCommand(TrayMenu::Item::Update, [this] { FormUpdate::Instance()->Open(main_); });
  main_->SetExitItemHook([this](bool enabled) { menu_->EnableExit(enabled); });
  // What a finished update asks of the program: the versions shown again,
  // and for a new ZQ one orderly restart once the run is over.
  FormUpdate::Host().refreshVersions = [this] {
    if (main_) main_->RefreshVersionsLater();
  };
  FormUpdate::Host().requestRestart = [this] {
    restartRequested_ = true;
    Exit();
  };
  connect(tray_.get(), &TrayIcon::RestoreRequested, this, &DesktopApp::RestoreMainWindow);
  connect(main_, &SkinnedWindow::Hidden, this, &DesktopApp::MainWindowHidden);
  // Without a tray the menu is still at hand: a right click on the title strip.
  main_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(main_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (main_ && pos.y() < kTitleStripHeight) menu_->popup(main_->mapToGlobal(pos));
  });

  handOffTimer_.setInterval(kHandOffPollMs);
  connect(&handOffTimer_, &QTimer::timeout, this, [this] { poll_->Tick(); });
}

DesktopApp::~DesktopApp() {
  if (!exited_) {
    SwitchActiveDefenseOff();
    if (tray_) tray_->Remove();
  }
  delete main_;
}

FormScan* DesktopApp::MainWindow() const {
  return main_;
}

FormRightClickScanResult* DesktopApp::ResultWindow() const {
  return ResultWindows().Current();
}

bool DesktopApp::Start(const std::vector<std::string>& arguments) {
  return RunStartUp(*this, HandOffPaths(arguments));
}

void DesktopApp::Exit() {
  if (exited_) return;
  ExitProgram(*this);
  exited_ = true;
  QCoreApplication::quit();
}

void DesktopApp::EndOnTerminationSignals() {
  if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signalNotifier_ = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
  connect(signalNotifier_.get(), &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    Exit();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

void DesktopApp::RestoreMainWindow() {
  if (!main_) return;
  CentreOnScreen(*main_);
  main_->showNormal();
  main_->raise();
  main_->activateWindow();
}

void DesktopApp::MainWindowHidden() {
  if (!main_ || exiting_ || main_->isMinimized()) return;
  // Closing hides the window into the tray; with no tray it would be lost,
  // so it goes to the task bar instead.
  if (DecideMainWindowClose(tray_->Shown()) == MainWindowClose::Minimise) {
    QTimer::singleShot(0, main_, [window = main_] {
      if (window) window->showMinimized();
    });
  }
}

void DesktopApp::OpenWindow(const char* window) {
  if (SkinnedWindow* form = LoadForm(window)) form->ShowModal();
}

// The start-up steps.

void DesktopApp::EnableHandOffPolling(bool enabled) {
  if (enabled) {
    handOffTimer_.start();
  } else {
    handOffTimer_.stop();
  }
}

void DesktopApp::AcceptDrops(bool accept) {
  if (main_) main_->SetScanButtonsEnabled(accept);
}

void DesktopApp::HandOffPath(const std::string& path) {
  HandOffRequest(path);
}

bool DesktopApp::TakeInstanceLock() {
  // One instance per program folder, for the life of the process.
  return instanceLock_.TryLock(GetAppFilePath("ZQ.lock"));
}

void DesktopApp::ReSkinAllWindows() {
  LoadStartupSkinName();
  Yield();
  if (main_) main_->Load();
  ReSkinAllForms();
}

void DesktopApp::SwitchSelfProtectionOn() {
  SetVaroZevav(true);
}

void DesktopApp::WriteAutostartEntry(bool on) {
  if (on) {
    AddAutorun();
  } else {
    RemoveAutorun();
  }
}

void DesktopApp::HideUpdateWindow() {
  for (SkinnedWindow* window : LiveForms("FormUpdate")) window->hide();
}

void DesktopApp::AddTrayIcon() {
  tray_->Add();
}

void DesktopApp::TrimWorkingSet() {
  zq::TrimWorkingSet();
}

void DesktopApp::LayOutMainWindow() {
  if (main_) main_->ResetHover();
}

void DesktopApp::ShowLastScanHistory() {
  if (main_) main_->ShowLastScanHistory(ReadLastScanHistory());
}

void DesktopApp::ShowSettingIndicators() {
  if (main_) main_->ShowSettingIndicators();
}

void DesktopApp::ShowSecurityStatePage() {
  if (main_) main_->SelectPage(FormScan::Page::SecurityState);
}

void DesktopApp::InstallRequestDispatch() {
  // Start requests reach the program from here on; until the start decision
  // is plugged in, the guard client's own default lets every start go on.
}

void DesktopApp::StartHidden() {
  if (!main_) return;
  CentreOnScreen(*main_);
  // Hidden in the tray; with no tray, minimised, so it can be found again.
  if (tray_->Shown()) {
    main_->hide();
  } else {
    main_->showMinimized();
  }
}

void DesktopApp::ShowMainWindowCentred() {
  if (!main_) return;
  CentreOnScreen(*main_);
  main_->show();
}

void DesktopApp::EnableScanButtons(bool enabled) {
  if (main_) main_->SetScanButtonsEnabled(enabled);
  if (enabled) {
    QGuiApplication::restoreOverrideCursor();
  } else {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
  }
}

void DesktopApp::LoadSignatures() {
  zq::LoadSignatures();
}

void DesktopApp::SwitchActiveDefenseOn() {
  if (SetVevezoRezezad(true)) WatchGuardConnection();
}

void DesktopApp::WatchGuardConnection() {
  const int fd = GuardSocketFd();
  if (fd < 0) return;
  guardNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(guardNotifier_.get(), &QSocketNotifier::activated, this, [this] {
    ProcessGuardMessages();
    // A broken connection ends active defense: stop watching it.
    if (GuardSocketFd() < 0) QTimer::singleShot(0, this, [this] { guardNotifier_.reset(); });
  });
}

// The exit steps.

void DesktopApp::SwitchSelfProtectionOff() {
  SetVaroZevav(false);
}

void DesktopApp::SwitchActiveDefenseOff() {
  guardNotifier_.reset();
  SetVevezoRezezad(false);
}

void DesktopApp::RemoveRequestDispatch() {
  SetGuardRequestHandler({});
  handOffTimer_.stop();
}

void DesktopApp::RemoveTrayIcon() {
  tray_->Remove();
}

void DesktopApp::SetExiting() {
  exiting_ = true;
}

void DesktopApp::UnloadWindow(const std::string& window) {
  // A run of the update may still be under way below the exit item: stop it
  // before its window goes (it is freed from the event loop, never at once).
  if (window == "FormUpdate") {
    for (SkinnedWindow* form : LiveForms(window)) static_cast<FormUpdate*>(form)->Runner().Stop();
  }
  for (SkinnedWindow* form : LiveForms(window)) {
    form->hide();
    if (form == main_) continue;  // the main window goes with the program
    form->deleteLater();
  }
}

}  // namespace zq
