#pragma once

#include <string>
#include <vector>

#include "platform/FileLock.h"

namespace zq {

// Whose the program folder is when the program starts.
enum class InstanceClaim {
  First,           // this process holds the instance lock: it is the program
  AnotherRuns,     // another instance holds it: hand the paths over and end
  FolderUnusable,  // the folder or its lock file cannot be made or opened
};

// Takes the program folder's instance lock (ZQ.lock) into `lock` without
// waiting. FolderUnusable, with `problem` saying why in a line for the user,
// when the folder is missing or the lock file cannot be created or opened:
// that is never taken for another instance, which would end the program in
// silence.
InstanceClaim ClaimInstanceLock(FileLock& lock, std::string* problem);

// The desktop program as its start-up and exit see it. The main window's
// composition root implements it; tests record the order of the calls.
class StartUpHost {
 public:
  virtual ~StartUpHost() = default;

  // Step 1 and 21: the hand-off poll and the drops on the custom-scan button.
  virtual void EnableHandOffPolling(bool enabled) = 0;
  virtual void AcceptDrops(bool accept) = 0;
  // Step 2: one request per path of the command line (absolute, existing).
  virtual void HandOffPath(const std::string& path) = 0;
  // Step 3: First when this process holds the program folder's instance lock
  // (taken here, held for the life of the process).
  virtual InstanceClaim TakeInstanceLock() = 0;
  // Steps 4 and 5: the current skin on every window.
  virtual void ReSkinAllWindows() = 0;
  // Step 6 (when VaroZevav is 1) and step 7.
  virtual void SwitchSelfProtectionOn() = 0;
  virtual void WriteAutostartEntry(bool on) = 0;
  // Step 9: the update window stays loaded but hidden.
  virtual void HideUpdateWindow() = 0;
  // Steps 11 and 12: the notification-area icon, now and whenever a tray
  // appears later.
  virtual void AddTrayIcon() = 0;
  // Step 13.
  virtual void TrimWorkingSet() = 0;
  // Steps 14 to 17: the main window's title strip and tabs, the last-scan
  // line, the indicator lines, the security-state page.
  virtual void LayOutMainWindow() = 0;
  virtual void ShowLastScanHistory() = 0;
  virtual void ShowSettingIndicators() = 0;
  virtual void ShowSecurityStatePage() = 0;
  // Step 18: start requests of the guard reach the window's dispatch.
  virtual void InstallRequestDispatch() = 0;
  // Step 19: AutoTray hides the main window (to the tray, or minimised when
  // there is no tray); otherwise it is centred and shown.
  virtual void StartHidden() = 0;
  virtual void ShowMainWindowCentred() = 0;
  // Step 20: the signature database, loaded with the scan buttons disabled.
  virtual void EnableScanButtons(bool enabled) = 0;
  virtual void LoadSignatures() = 0;
  // Step 21: active defense.
  virtual void SwitchActiveDefenseOn() = 0;
};

// Runs the start-up sequence in its order, with its yields. `arguments` are
// the command line's paths (not the program's own name). Returns First when
// the sequence ran; otherwise (another instance runs, or the program folder
// is unusable) nothing after the instance lock is done and the process
// should end at once.
InstanceClaim RunStartUp(StartUpHost& host, const std::vector<std::string>& arguments);

// The program's end as its exit item (and a logout, SIGTERM, SIGINT or SIGHUP)
// brings it about.
class ExitHost {
 public:
  virtual ~ExitHost() = default;
  virtual void SwitchSelfProtectionOff() = 0;
  virtual void SwitchActiveDefenseOff() = 0;
  virtual void RemoveRequestDispatch() = 0;
  virtual void RemoveTrayIcon() = 0;
  // Sets the program-wide exiting flag: from now on windows are unloaded
  // when closed instead of hidden.
  virtual void SetExiting() = 0;
  // Unloads one window; the order is that of ExitWindowOrder().
  virtual void UnloadWindow(const std::string& window) = 0;
};

// The windows in the order the exit unloads them.
const std::vector<std::string>& ExitWindowOrder();

// Self-protection off, active defense off, dispatch removed, tray icon
// removed, the exiting flag set, every window unloaded in order.
void ExitProgram(ExitHost& host);

// The paths of a command line as requests: each made absolute against the
// working folder (a relative path from a shell names a file there, not in
// the program's folder), those naming no existing file or folder left out.
std::vector<std::string> HandOffPaths(const std::vector<std::string>& arguments);

}  // namespace zq
