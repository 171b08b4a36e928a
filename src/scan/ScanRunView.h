#pragma once

#include <functional>
#include <string>

#include "scan/ScanHistory.h"
#include "scan/ScanViews.h"

namespace zq {

class FolderTree;

// The main window as a scan run sees it: the progress panel, the result list
// and the alert, plus what the start and end steps of a run change.
class ScanRunView : public ScanProgressView, public ScanResultList, public AlertQuestion {
 public:
  // The virus alert, without waiting: `answer` is called once, on this
  // thread, with the user's choice. The default asks through AskAlert.
  virtual void AskAlertLater(const std::string& path, const std::string& name,
                             std::function<void(AlertChoice)> answer) {
    answer(AskAlert(path, name));
  }
  // The run stopped: a question still open is taken away unanswered.
  virtual void WithdrawAlert() {}
  // The tray menu's exit item: disabled for the length of a run.
  virtual void EnableExitItem(bool enabled) = 0;
  // Switches the main window to its scan-result page.
  virtual void ShowResultPage() = 0;
  // The bottom strip: true shows the scan-state panel (counts and Stop) in
  // place of the scan buttons, false the scan buttons again.
  virtual void ShowScanState(bool scanning) = 0;
  // Removes every row of the result list.
  virtual void ClearResultRows() = 0;
  // Ticks the check box of every row of the result list.
  virtual void TickAllResultRows() = 0;
  // What the scan-state panel's three figure labels show now.
  virtual ScanPanelTexts CurrentPanelTexts() const = 0;
  // Shows (and lays out) the last-scan line.
  virtual void ShowLastScanHistory(const LastScanHistory& history) = 0;
  // The summary dialog, modal for the user; returns once it is closed.
  virtual void ShowScanSummary(const std::string& title, const std::string& message) = 0;
  // An information message box; returns once it is closed.
  virtual void ShowInformation(const std::string& text) = 0;
  // The folder dialog, modal for the user, showing `tree` (already loaded).
  // True when it was left with OK; false when the close image was pressed.
  virtual bool SelectFolders(FolderTree& tree) = 0;
};

}  // namespace zq
