#pragma once

#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "scan/FolderTree.h"
#include "scan/RunState.h"
#include "scan/ScanRunView.h"
#include "scan/ScanRunner.h"
#include "shell/StateLines.h"
#include "ui/SkinnedWindow.h"

class QAbstractItemModel;
class QLabel;
class QMenu;
class QToolButton;
class QTreeView;

namespace zq {

class FormAlertVirus;
class ImageArray;
class ReportListModel;
class SkinButton;
class SkinProgressBar;

// The main window: title strip, page tabs, links, the three pages on one
// spot, and the bottom strip with either the last-scan line and the three
// scan buttons or, during a run, the scan-state panel with Stop. It is the
// view of every scan run it starts.
class FormScan : public SkinnedWindow, public ScanRunView {
  Q_OBJECT

 public:
  enum class Page { SecurityState, ScanResult, Shield };

  // `services` reach the machine for the runs (tests pass fakes).
  explicit FormScan(ScanRunServices services = {}, QWidget* parent = nullptr);
  ~FormScan() override;

  // Page tabs and hover looks.
  void SelectPage(Page page);
  Page CurrentPage() const { return page_; }
  void HoverScanButton(ImageArray* button);
  void ResetHover();

  // The lines of the security-state page.
  void ShowSettingIndicators();
  // Shows the installed versions at the next tick of TimerUpdateRefresh
  // (once after start-up and after every update).
  void RefreshVersionsLater();
  // Whether some signature file could not be loaded: the security-state page
  // says so beside the signature version, so a clean scan is not mistaken for
  // a fully protected one.
  void ShowSignaturesIncomplete(bool incomplete);
  // Where active defense stands: the security page's line, the header's
  // tagline and the shield page's note. Until told, it is not on.
  void ShowActiveDefense(const ActiveDefenseTexts& texts);

  // The scan buttons (and the drop target) while the signatures load.
  void SetScanButtonsEnabled(bool enabled);

  // The runs the scan buttons and drops start; false when refused or not run.
  bool StartMemoryScan();
  bool StartFullDiskScan();
  bool StartCustomScan();
  bool StartDropScan(const std::vector<std::string>& paths);
  void StopScan();
  ScanRunner& Runner() { return runner_; }
  RunState& Run() { return run_; }
  FolderQueue& Folders() { return folders_; }
  FolderTree& Tree() { return tree_; }

  // The folder dialog of the custom scan (FormSelectFolders unless a test
  // puts its own here), and the tray menu's exit item, which the tray fills.
  void SetFolderDialog(std::function<bool(FolderTree&)> dialog) { folderDialog_ = std::move(dialog); }
  void SetExitItemHook(std::function<void(bool)> hook) { exitItemHook_ = std::move(hook); }
  bool ExitItemEnabled() const { return exitItemEnabled_; }

  // Shows the shield log through `model` (the program's log, with its icons).
  void SetShieldLogModel(QAbstractItemModel* model);

  // Without a tray the title strip offers the tray menu through a button of
  // its own; nullptr takes the button away (a tray is there).
  void ShowTrayMenuButton(QMenu* menu);
  QToolButton* TrayMenuButton() const { return menuButton_; }

  // Repaints the scan-state labels with the latest texts now.
  void RefreshPanelLabels();

  // Controls, for the composition root, the screenshots and the tests.
  ImageArray* Image(const char* control) const { return Images(QString::fromUtf8(control)); }
  QWidget* PagePanel(Page page) const { return pages_[static_cast<size_t>(page)]; }
  QWidget* ScanBottoms() const { return scanBottoms_; }
  QWidget* ScanStatePanel() const { return scanState_; }
  QTreeView* ScanResultView() const { return resultView_; }
  QTreeView* ShieldLogView() const { return shieldView_; }
  ReportListModel* ScanResultModel() const { return resultModel_; }
  SkinButton* CommandStop() const { return commandStop_; }
  SkinProgressBar* ProgressBar() const { return progressBar_; }
  QLabel* Label(const char* name) const;

  // ScanRunView
  void ShowScannedCount(const std::string& text) override;
  void ShowVirusCount(const std::string& text) override;
  void ShowTimeUsed(const std::string& text) override;
  void ShowCurrentFile(const std::string& text) override;
  void ShowProgress(int permille) override;
  int ResultRowCount() const override;
  void AddResultRow(const std::string& id, const std::string& path, const std::string& name,
                    const std::string& outcome) override;
  AlertChoice AskAlert(const std::string& path, const std::string& name) override;
  void AskAlertLater(const std::string& path, const std::string& name,
                     std::function<void(AlertChoice)> answer) override;
  void WithdrawAlert() override;
  void EnableExitItem(bool enabled) override;
  void ShowResultPage() override { SelectPage(Page::ScanResult); }
  void ShowScanState(bool scanning) override;
  void ClearResultRows() override;
  void TickAllResultRows() override;
  ScanPanelTexts CurrentPanelTexts() const override { return panelTexts_; }
  void ShowLastScanHistory(const LastScanHistory& history) override;
  void ShowScanSummary(const std::string& title, const std::string& message) override;
  void ShowInformation(const std::string& text) override;
  bool SelectFolders(FolderTree& tree) override;

 protected:
  void BackgroundMouseMove() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildSecurityStatePage();
  void BuildScanResultPage();
  void BuildShieldPage();
  void BuildBottomStrip();
  void BuildScanStatePanel();
  void LayOutLastScanLine();
  void WireTitleStrip();
  void WireTabsAndLinks();
  void WireScanButtons();
  void OnTimerUpdateRefresh();
  void OpenIfRegistered(const char* window);
  QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int width = 0);
  void PanelTextsChanged();
  void ApplyProgress();

  RunState run_;
  FolderQueue folders_;
  FolderTree tree_;
  ScanRunner runner_;
  Page page_ = Page::SecurityState;
  std::array<QWidget*, 3> pages_{};
  QWidget* scanBottoms_ = nullptr;
  QWidget* scanState_ = nullptr;
  QTreeView* resultView_ = nullptr;
  QTreeView* shieldView_ = nullptr;
  ReportListModel* resultModel_ = nullptr;
  SkinButton* commandStop_ = nullptr;
  SkinProgressBar* progressBar_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QPointer<QMenu> trayMenu_;
  std::vector<ImageArray*> scanButtons_;
  QTimer timerUpdateRefresh_;
  // The scan-state labels show the latest texts a few dozen times a second.
  ScanPanelTexts panelTexts_;
  std::string currentFile_;
  int progress_ = 0;  // thousandths done, -1 unknown
  bool panelDirty_ = false;
  QTimer panelRefresh_;
  QTimer runPump_;
  QPointer<FormAlertVirus> alert_;
  std::function<bool(FolderTree&)> folderDialog_;
  std::function<void(bool)> exitItemHook_;
  bool exitItemEnabled_ = true;
  bool signaturesIncomplete_ = false;
};

}  // namespace zq
