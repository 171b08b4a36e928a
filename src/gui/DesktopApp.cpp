#include "gui/DesktopApp.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTreeView>
#include <QUrl>
#include <atomic>
#include <cstdio>

#include "defense/GuardClient.h"
#include "defense/StartDecision.h"
#include "engine/SignatureDb.h"
#include "gui/DefenseWindows.h"
#include "gui/FormAlertMessage.h"
#include "gui/FormBlackAndWhiteList.h"
#include "gui/FormQuarantine.h"
#include "gui/FormRightClickScanResult.h"
#include "gui/FormScan.h"
#include "gui/FormSetting.h"
#include "gui/FormUpdate.h"
#include "gui/ListMenus.h"
#include "gui/MakerPage.h"
#include "gui/ReportListModel.h"
#include "gui/ShieldLogModel.h"
#include "gui/TrayIcon.h"
#include "gui/WindowPlacement.h"
#include "platform/ProgramFolder.h"
#include "platform/Yield.h"
#include "scan/HandOff.h"
#include "scan/ListCommands.h"
#include "shell/ShowRequest.h"
#include "shell/StateLines.h"
#include "shell/SystemIntegration.h"
#include "shell/TrayState.h"
#include "storage/Profile.h"
#include "storage/Settings.h"
#include "ui/FormRegistry.h"
#include "ui/MessageBox.h"
#include "ui/Skins.h"

namespace zq {
namespace {

// The hand-off file is looked at as soon as the program folder changes (a
// second start writes it by replacing it) and, should that notice ever be
// missed, twice a second: an idle program then wakes up rarely instead of a
// hundred times a second.
constexpr int kHandOffPollMs = 500;

// Written to by the signal handler, read by the event loop.
int g_signalPipe[2] = {-1, -1};
// The scan's stop flag and the runner's closing flag: set in the handler
// itself, so a scan stops acting the moment the signal comes, not when the
// window thread gets round to it.
std::atomic<std::atomic<bool>*> g_scanStop{nullptr};
std::atomic<std::atomic<bool>*> g_scanClosing{nullptr};

void OnTerminationSignal(int) {
  if (std::atomic<bool>* stop = g_scanStop.load()) stop->store(true);
  if (std::atomic<bool>* closing = g_scanClosing.load()) closing->store(true);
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

// The main window's scan-result list as the list commands see it: the path
// in column 1, the outcome in column 3, the tick in column 0.
class MainWindowResultRows : public ScanResultRows {
 public:
  explicit MainWindowResultRows(FormScan* main) : main_(main) {}
  int RowCount() const override {
    if (!main_) return 0;
    main_->ScanResultModel()->Flush();
    return main_->ScanResultModel()->rowCount();
  }
  std::string RowPath(int row) const override { return Cell(row, 1); }
  std::string RowOutcome(int row) const override { return Cell(row, 3); }
  bool RowTicked(int row) const override { return main_ && InRange(row) && Row(row).checked; }
  void SetRowOutcome(int row, const std::string& outcome) override {
    if (main_ && InRange(row)) main_->ScanResultModel()->SetCell(row, 3, QString::fromStdString(outcome));
  }
  std::optional<int> SelectedRow() const override {
    if (!main_) return std::nullopt;
    const QModelIndex current = main_->ScanResultView()->currentIndex();
    if (!current.isValid() || !InRange(current.row())) return std::nullopt;
    return current.row();
  }

 private:
  bool InRange(int row) const { return row >= 0 && row < main_->ScanResultModel()->rowCount(); }
  const ReportListModel::Row& Row(int row) const { return main_->ScanResultModel()->RowAt(row); }
  std::string Cell(int row, int column) const {
    if (!main_ || !InRange(row) || Row(row).cells.size() <= column) return "";
    return Row(row).cells[column].toStdString();
  }
  QPointer<FormScan> main_;
};

// Each request's result window, newly loaded (see RightClickResultWindows).
RightClickResultWindows& ResultWindows() {
  static RightClickResultWindows windows;
  return windows;
}

}  // namespace

DesktopApp::DesktopApp(FileLock instance) : instanceLock_(std::move(instance)) {
  main_ = new FormScan;
  menu_ = std::make_unique<TrayMenu>();
  tray_ = std::make_unique<TrayIcon>(menu_.get());
  poll_ = std::make_unique<HandOffPoll>(main_->Runner(), ResultWindows());

  menu_->SetCommand(TrayMenu::Item::Exit, [this] { Exit(); });
  menu_->SetCommand(TrayMenu::Item::About, [this] { OpenWindow("FormAbout"); });
  // Through the one opener of the maker's pages, which opens nothing but a
  // web address, whatever Settings.ini says.
  menu_->SetCommand(TrayMenu::Item::Homepage, [] { OpenMakerPage(MakerPage::Home); });
  menu_->SetCommand(TrayMenu::Item::Update, [this] { FormUpdate::Instance()->Open(main_); });
  menu_->SetCommand(TrayMenu::Item::Setting, [this] { FormSetting::OpenLoaded(main_); });
  menu_->SetCommand(TrayMenu::Item::Quarantine, [this] { FormQuarantine::Open(main_); });
  menu_->SetCommand(TrayMenu::Item::BlackAndWhiteList, [this] { FormBlackAndWhiteList::Open(main_); });
  FormSetting::SetShowSettingIndicators([this] {
    if (main_) main_->ShowSettingIndicators();
  });
  FormUpdate::NoticeHook() = [](const QString& text) { FormAlertMessage::Show(text.toStdString()); };

  // Active defense's windows, and the shield page showing its log.
  defenseWindows_ = std::make_unique<DefenseWindows>(shieldLog_, [this] { BringToFront(main_); });
  main_->SetShieldLogModel(defenseWindows_->LogModel());

  // The pop-up menus of the two lists.
  resultRows_ = std::make_unique<MainWindowResultRows>(main_);
  listMenus_ = new ListMenus(main_);
  listMenus_->AttachScanResultList(main_->ScanResultView(), resultRows_.get());
  listMenus_->AttachShieldLog(
      main_->ShieldLogView(), shieldLog_,
      [this]() -> std::optional<int64_t> {
        const QModelIndex current = main_ ? main_->ShieldLogView()->currentIndex() : QModelIndex();
        const auto& rows = shieldLog_.Rows();
        if (!current.isValid() || current.row() >= static_cast<int>(rows.size())) return std::nullopt;
        return rows[static_cast<size_t>(current.row())].id;
      },
      [this] { defenseWindows_->LogModel()->Reload(shieldLog_); });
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
  // New signatures are loaded once a scan run in progress is over: its
  // checkers look keys up in the database a reload replaces.
  FormUpdate::Host().reloadSignatures = [this] {
    if (main_) main_->Runner().WhenIdle([this] { LoadSignatures(); });
  };
  // A scan run in progress is not cut short by an update: the restart waits.
  FormUpdate::Host().busy = [this] { return main_ && main_->Runner().Running(); };
  connect(tray_.get(), &TrayIcon::RestoreRequested, this, &DesktopApp::RestoreMainWindow);
  // A tray that appears later takes the menu over from the title strip.
  connect(tray_.get(), &TrayIcon::Appeared, this, [this] {
    if (main_) main_->ShowTrayMenuButton(nullptr);
  });
  connect(main_, &SkinnedWindow::Hidden, this, &DesktopApp::MainWindowHidden);
  // Without a tray the menu is still at hand: a right click on the title strip.
  main_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(main_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (main_ && pos.y() < kTitleStripHeight) menu_->popup(main_->mapToGlobal(pos));
  });

  guardRetry_.setSingleShot(true);
  connect(&guardRetry_, &QTimer::timeout, this, &DesktopApp::ConnectToGuard);

  handOffTimer_.setInterval(kHandOffPollMs);
  connect(&handOffTimer_, &QTimer::timeout, this, &DesktopApp::PollSecondStarts);
  connect(&handOffWatcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    if (!handOffTimer_.isActive()) return;
    // The change is seen while the writer may still hold the file for a
    // moment: look again shortly after, too.
    for (const int ms : {0, 10, 40}) QTimer::singleShot(ms, this, &DesktopApp::PollSecondStarts);
  });
}

DesktopApp::~DesktopApp() {
  g_scanStop = nullptr;
  g_scanClosing = nullptr;
  if (!exited_) {
    SwitchActiveDefenseOff();
    if (tray_) tray_->Remove();
  }
  RemoveRequestDispatch();
  delete main_;
}

FormScan* DesktopApp::MainWindow() const {
  return main_;
}

FormRightClickScanResult* DesktopApp::ResultWindow() const {
  return ResultWindows().Current();
}

InstanceClaim DesktopApp::Start(const std::vector<std::string>& arguments) {
  return RunStartUp(*this, HandOffPaths(arguments));
}

void DesktopApp::Exit() {
  if (exited_) return;
  // A run in progress stops first and its threads are waited for (briefly):
  // nothing is checked, acted on or written for it once the exit began.
  if (main_) main_->Runner().Close();
  poll_->Abandon();
  ExitProgram(*this);
  exited_ = true;
  // Queued: a signal that arrives during the start-up (from one of its
  // yields) must still end the event loop that has not begun yet.
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void DesktopApp::EndOnTerminationSignals() {
  if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  if (main_) {
    g_scanStop = &main_->Run().StopRequested;
    g_scanClosing = &main_->Runner().ClosingFlag();
  }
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

void DesktopApp::PollSecondStarts() {
  poll_->Tick();
  // A second start without a path wants to see this program.
  if (TakeShowWindowRequest()) RestoreMainWindow();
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
  if (enabled && !exiting_) {
    if (handOffWatcher_.directories().isEmpty()) {
      handOffWatcher_.addPath(QString::fromStdString(ProgramFolder()));
    }
    handOffTimer_.start();
    PollSecondStarts();  // requests made before the program was ready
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

InstanceClaim DesktopApp::TakeInstanceLock() {
  // One instance per program folder, for the life of the process.
  if (instanceLock_.IsLocked()) return InstanceClaim::First;
  return ClaimInstanceLock(instanceLock_, &folderProblem_);
}

void DesktopApp::ReSkinAllWindows() {
  LoadStartupSkinName();
  Yield();
  if (main_) main_->Load();
  ReSkinAllForms();
}

void DesktopApp::SwitchSelfProtectionOn() {
  if (exiting_) return;  // ended during the start-up (a signal from one of its yields)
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
  if (exiting_) return;  // ended during the start-up (a signal from one of its yields)
  tray_->Add();
  // No tray: the menu is offered on the title strip instead.
  if (main_) main_->ShowTrayMenuButton(tray_->Shown() ? nullptr : menu_.get());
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
  if (exiting_) return;  // ended during the start-up (a signal from one of its yields)
  // Start requests reach the decision from here on (active defense itself is
  // switched on last, after the signatures).
  decider_ = InstallStartDecision(shieldLog_, *defenseWindows_);
  defenseWindows_->SetDecider(decider_.get());
}

void DesktopApp::StartHidden() {
  if (exiting_) return;  // ended during the start-up (a signal from one of its yields)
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
  if (exiting_) return;  // ended during the start-up (a signal from one of its yields)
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
  // A signature file that cannot be read leaves viruses undetected: say so
  // now and keep saying it on the security-state page.
  signaturesIncomplete_ = !zq::LoadSignatures();
  if (main_) main_->ShowSignaturesIncomplete(signaturesIncomplete_);
  if (signaturesIncomplete_) {
    QTimer::singleShot(0, main_, [this] {
      ShowMessage(main_, QStringLiteral("病毒库不完整：有病毒库文件无法读取，部分病毒将无法查出。"),
                  MessageButtons::Ok, MessageIcon::Warning);
    });
  }
}

void DesktopApp::SwitchActiveDefenseOn() {
  if (exiting_) return;  // ended during the start-up (a signal from one of its yields)
  ConnectToGuard();
}

void DesktopApp::ConnectToGuard() {
  guardRetry_.stop();
  if (exiting_ || GuardSocketFd() >= 0) return;
  if (SetVevezoRezezad(true)) {
    guardSchedule_.Reset();
    WatchGuardConnection();
  } else {
    // No guard yet (it starts after the desktop, or is being restarted), or
    // another program of this user holds the place: try again, less and
    // less often.
    guardRetry_.start(guardSchedule_.NextDelayMs());
  }
  ShowActiveDefenseState();
}

void DesktopApp::WatchGuardConnection() {
  const int fd = GuardSocketFd();
  if (fd < 0) return;
  guardNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(guardNotifier_.get(), &QSocketNotifier::activated, this, [this] {
    ProcessGuardMessages();
    // A broken connection ends active defense until the guard is back.
    if (GuardSocketFd() < 0) QTimer::singleShot(0, this, [this] { GuardConnectionLost(); });
  });
}

void DesktopApp::GuardConnectionLost() {
  guardNotifier_.reset();
  if (exiting_ || GuardSocketFd() >= 0) return;
  ShowActiveDefenseState();
  FormAlertMessage::Show(kGuardLostNotice);
  guardSchedule_.Reset();
  guardRetry_.start(guardSchedule_.NextDelayMs());
}

void DesktopApp::ShowActiveDefenseState() {
  const ActiveDefenseTexts texts = ActiveDefenseState(CurrentGuardLink());
  // Each change goes to the program's output too (the session's journal).
  if (texts.line.text != shownDefenseState_) {
    shownDefenseState_ = texts.line.text;
    std::fprintf(stderr, "ZQ: %s\n", shownDefenseState_.c_str());
  }
  if (main_) main_->ShowActiveDefense(texts);
  if (tray_) tray_->SetToolTip(QString::fromStdString(texts.trayTip));
}

// The exit steps.

void DesktopApp::SwitchSelfProtectionOff() {
  SetVaroZevav(false);
}

void DesktopApp::SwitchActiveDefenseOff() {
  guardRetry_.stop();
  guardNotifier_.reset();
  SetVevezoRezezad(false);
  ShowActiveDefenseState();
}

void DesktopApp::RemoveRequestDispatch() {
  // The windows forget the decision before it goes: its end waits for the
  // cloud questions still under way, which report to those windows.
  if (defenseWindows_) defenseWindows_->SetDecider(nullptr);
  decider_.reset();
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
