/*
 * Decides which process owns the program folder, then runs the desktop program's start-up and exit
 * steps through host interfaces that the window code or tests implement. RunStartUp first hands
 * off the command-line paths and takes the instance lock. Only the first instance goes on to the
 * UI steps, and the poll and drops stay off until the end. HandOffPaths turns raw arguments into
 * the absolute, existing paths that are handed over.
 */
#include "shell/StartUp.h"

#include <cstring>

#include "platform/AbsolutePath.h"
#include "platform/Directory.h"
#include "platform/ProgramFolder.h"
#include "platform/Yield.h"
#include "storage/Profile.h"
#include "storage/Settings.h"

namespace zq {

InstanceClaim ClaimInstanceLock(FileLock& lock, std::string* problem) {
  const std::string folder = ProgramFolder();
  // The folder is checked first, so a missing folder is reported as such rather than as a
  // lock-file error.
  if (TargetKind(folder) != EntryKind::Directory) {
    if (problem) *problem = "the program folder " + folder + " does not exist and could not be made";
    return InstanceClaim::FolderUnusable;
  }
  const std::string path = GetAppFilePath("ZQ.lock");
  int error = 0;
  // An error from the lock attempt is written into error, which the message below reads.
  switch (lock.TryTake(path, &error)) {
    case FileLock::Attempt::Taken:
      return InstanceClaim::First;
    case FileLock::Attempt::HeldElsewhere:
      return InstanceClaim::AnotherRuns;
    case FileLock::Attempt::Unusable:
      break;
  }
  if (problem) *problem = "cannot create the lock file " + path + ": " + std::strerror(error);
  return InstanceClaim::FolderUnusable;
}

InstanceClaim RunStartUp(StartUpHost& host, const std::vector<std::string>& arguments) {
  // Hand-offs and drops stay off until the last step, so none is handled against a half-built
  // window.
  host.EnableHandOffPolling(false);
  host.AcceptDrops(false);
  // Even the first instance hands its path over: its own poll scans it once
  // the start-up is done.
  for (const auto& path : arguments) host.HandOffPath(path);
  // When this is not the first instance, the process returns at once with polling and drops still
  // off.
  if (const InstanceClaim claim = host.TakeInstanceLock(); claim != InstanceClaim::First) return claim;

  Yield();
  host.ReSkinAllWindows();
  // The settings are read once, and every later switch in the sequence uses this snapshot.
  const Settings settings = Settings::Live();
  const bool selfProtection = settings.SwitchValue(SettingKey::VaroZevav) == 1;
  Yield();
  if (selfProtection) host.SwitchSelfProtectionOn();
  Yield();
  host.WriteAutostartEntry(settings.SwitchValue(SettingKey::AutoRun) == 1);
  Yield();
  host.HideUpdateWindow();
  Yield();
  host.AddTrayIcon();
  Yield();
  host.TrimWorkingSet();
  Yield();
  host.LayOutMainWindow();
  host.ShowLastScanHistory();
  host.ShowSettingIndicators();
  host.ShowSecurityStatePage();
  host.InstallRequestDispatch();
  if (settings.SwitchValue(SettingKey::AutoTray) == 1) {
    host.StartHidden();
  } else {
    host.ShowMainWindowCentred();
  }
  // The scan buttons are disabled only while the signatures load.
  host.EnableScanButtons(false);
  host.LoadSignatures();
  host.EnableScanButtons(true);
  Yield();
  host.SwitchActiveDefenseOn();
  Yield();
  host.EnableHandOffPolling(true);
  host.AcceptDrops(true);
  return InstanceClaim::First;
}

const std::vector<std::string>& ExitWindowOrder() {
  static const std::vector<std::string> kOrder = {
      "FormSetting",
      "FormUpdate",
      "FormSelectFolders",
      "FormMenu",
      "FormScan",
      "FormQuarantine",
      "FormRightClickScanResult",
      "FormSkin",
      "FormVevezoRezezad",
      "FormAlertMessage",
      "FormBlackAndWhiteList",
      "FormScanFinish",
      "FormAlertVirus",
      "FormAbout",
      "FormSoftware",
  };
  return kOrder;
}

void ExitProgram(ExitHost& host) {
  host.SwitchSelfProtectionOff();
  host.SwitchActiveDefenseOff();
  host.RemoveRequestDispatch();
  host.RemoveTrayIcon();
  host.SetExiting();
  // Windows are unloaded after SetExiting, so closing them unloads instead of hiding them.
  for (const auto& window : ExitWindowOrder()) host.UnloadWindow(window);
}

std::vector<std::string> HandOffPaths(const std::vector<std::string>& arguments) {
  std::vector<std::string> paths;
  for (const auto& arg : arguments) {
    if (arg.empty()) continue;
    std::string path = AbsolutePath(arg);
    // Turns "/home/u/dir/" into "/home/u/dir". The size check keeps the root "/" intact.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    const EntryKind kind = TargetKind(path);
    // Anything that is neither a folder nor a regular file is dropped, including names that do not
    // exist.
    if (kind == EntryKind::Directory || kind == EntryKind::Regular) paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace zq
