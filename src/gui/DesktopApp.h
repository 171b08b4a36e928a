#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "defense/GuardClient.h"
#include "defense/ShieldLog.h"
#include "platform/FileLock.h"
#include "scan/HandOffPoll.h"
#include "shell/StartUp.h"

namespace zq {

class DefenseWindows;
class FormRightClickScanResult;
class FormScan;
class ListMenus;
class ScanResultRows;
class StartDecider;
class TrayIcon;
class TrayMenu;

// The desktop program as a whole: its windows, the notification-area icon
// and menu, the hand-off poll, active defense and self-protection, from the
// start-up sequence to the exit. The composition root (app/ZQ) makes one.
class DesktopApp : public QObject, public StartUpHost, public ExitHost {
  Q_OBJECT

 public:
  // `instance`: the program folder's instance lock when the caller already
  // holds it (else the start-up takes it).
  explicit DesktopApp(FileLock instance = {});
  ~DesktopApp() override;

  // The start-up sequence. AnotherRuns: the caller ends the process at once
  // (the paths were handed over); FolderUnusable: the caller tells the user
  // FolderProblem() and ends with a failure.
  InstanceClaim Start(const std::vector<std::string>& arguments);
  const std::string& FolderProblem() const { return folderProblem_; }

  // The exit item: everything left in order, then the event loop ends.
  void Exit();

  FormScan* MainWindow() const;
  TrayMenu* Menu() const { return menu_.get(); }
  TrayIcon* Tray() const { return tray_.get(); }
  FormRightClickScanResult* ResultWindow() const;
  bool Exited() const { return exited_; }
  // An update replaced ZQ: the caller starts it again once this process has
  // left everything in order.
  bool RestartRequested() const { return restartRequested_; }

  // Ends the program as the exit item does when the process is told to
  // (SIGTERM, SIGINT, SIGHUP): installs the handlers; call once.
  void EndOnTerminationSignals();

  // StartUpHost
  void EnableHandOffPolling(bool enabled) override;
  void AcceptDrops(bool accept) override;
  void HandOffPath(const std::string& path) override;
  InstanceClaim TakeInstanceLock() override;
  void ReSkinAllWindows() override;
  void SwitchSelfProtectionOn() override;
  void WriteAutostartEntry(bool on) override;
  void HideUpdateWindow() override;
  void AddTrayIcon() override;
  void TrimWorkingSet() override;
  void LayOutMainWindow() override;
  void ShowLastScanHistory() override;
  void ShowSettingIndicators() override;
  void ShowSecurityStatePage() override;
  void InstallRequestDispatch() override;
  void StartHidden() override;
  void ShowMainWindowCentred() override;
  void EnableScanButtons(bool enabled) override;
  void LoadSignatures() override;
  void SwitchActiveDefenseOn() override;

  // ExitHost
  void SwitchSelfProtectionOff() override;
  void SwitchActiveDefenseOff() override;
  void RemoveRequestDispatch() override;
  void RemoveTrayIcon() override;
  void SetExiting() override;
  void UnloadWindow(const std::string& window) override;

 private:
  void RestoreMainWindow();
  void MainWindowHidden();
  // The hand-off file and the request to show the window, left by second starts.
  void PollSecondStarts();
  void WatchGuardConnection();
  // Registers with the guard (again); on failure, tries later.
  void ConnectToGuard();
  void GuardConnectionLost();
  void ShowActiveDefenseState();
  void OpenWindow(const char* window);

  QPointer<FormScan> main_;
  ShieldLog shieldLog_;
  std::unique_ptr<DefenseWindows> defenseWindows_;
  std::unique_ptr<StartDecider> decider_;
  std::unique_ptr<ScanResultRows> resultRows_;
  QPointer<ListMenus> listMenus_;
  bool signaturesIncomplete_ = false;
  std::unique_ptr<TrayMenu> menu_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<HandOffPoll> poll_;
  QTimer handOffTimer_;
  QFileSystemWatcher handOffWatcher_;
  FileLock instanceLock_;
  std::string folderProblem_;
  std::unique_ptr<QSocketNotifier> guardNotifier_;
  QTimer guardRetry_;
  GuardRetrySchedule guardSchedule_;
  std::string shownDefenseState_;
  std::unique_ptr<QSocketNotifier> signalNotifier_;
  bool exiting_ = false;
  bool exited_ = false;
  bool restartRequested_ = false;
};

}  // namespace zq
