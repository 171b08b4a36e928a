/*
 * Records what a scan run shows on the main window. Each override stores the latest text or state
 * in a public field, and calls that mark a step of the run also append a short string to events,
 * so a test can check both the final panel and the order of steps. An alert asked with AskAlert
 * always returns Ignore. AskAlertLater keeps its answer callback in heldAnswers when holdAlerts is
 * set, so the test can answer it later. The hooks onRow, onAlert and onSelectFolders let a test
 * act at the moment a row is added, an alert is asked or the folder dialog opens.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scan/FolderTree.h"
#include "scan/ScanRunView.h"
#include "scan/ScanRunner.h"

namespace zq::test {

// The main window as a scan run drives it. The panel labels keep their texts
// as real labels do; every call that is a step of a run is logged in order.
class FakeRunView : public ScanRunView {
 public:
  struct Row {
    std::string id, path, name, outcome;
    bool ticked = false;
  };

  void ShowScannedCount(const std::string& text) override {
    scanned = text;
    // Only the text "0" goes to events; other counts just update the field, which keeps the event
    // log short while files are counted.
    if (text == "0") events.push_back("files 0");
  }
  void ShowVirusCount(const std::string& text) override {
    viruses = text;
    if (text == "0") events.push_back("viruses 0");
  }
  void ShowTimeUsed(const std::string& text) override { timeUsed = text; }
  void ShowProgress(int permille) override { progress.push_back(permille); }
  void ShowCurrentFile(const std::string& text) override {
    nowScanning = text;
    // The end text is logged as an event. Any other text is taken as a file being examined and
    // goes to examined instead.
    if (text == kScanEndedText) {
      events.push_back("now " + text);
    } else {
      examined.push_back(text);
    }
  }

  int ResultRowCount() const override { return static_cast<int>(rows.size()); }
  void AddResultRow(const std::string& id, const std::string& path, const std::string& name,
                    const std::string& outcome) override {
    rows.push_back({id, path, name, outcome});
    // The hook runs after the row is stored, so it already sees the row in rows.
    if (onRow) onRow();
  }
  AlertChoice AskAlert(const std::string&, const std::string&) override {
    if (onAlert) onAlert();
    // Returns Ignore regardless of path or name, after onAlert has run.
    return AlertChoice::Ignore;
  }

  // With `holdAlerts` a question waits until the test answers it through
  // heldAnswers, as a person would at the window.
  void AskAlertLater(const std::string& path, const std::string& name,
                     std::function<void(AlertChoice)> answer) override {
    // Without holdAlerts the call goes to ScanRunView's own AskAlertLater.
    if (!holdAlerts) return ScanRunView::AskAlertLater(path, name, std::move(answer));
    events.push_back("alert " + path);
    heldAnswers.push_back(std::move(answer));
  }
  void WithdrawAlert() override { events.push_back("alert withdrawn"); }
  void EnableExitItem(bool enabled) override {
    exitEnabled = enabled;
    events.push_back(enabled ? "exit on" : "exit off");
  }
  void ShowResultPage() override { events.push_back("result page"); }
  void ShowScanState(bool scanning) override {
    scanState = scanning;
    events.push_back(scanning ? "state panel" : "scan buttons");
  }
  void ClearResultRows() override {
    rows.clear();
    events.push_back("clear rows");
  }
  void TickAllResultRows() override {
    for (auto& row : rows) row.ticked = true;
    events.push_back("tick rows");
  }
  // The order is time used, files, viruses, the same order the history event prints.
  ScanPanelTexts CurrentPanelTexts() const override { return {timeUsed, scanned, viruses}; }
  void ShowLastScanHistory(const LastScanHistory& h) override {
    history = h;
    events.push_back("history " + h.timeUsed + " " + h.files + " " + h.viruses);
  }
  void ShowScanSummary(const std::string& title, const std::string& message) override {
    summaryTitle = title;
    summaryMessage = message;
    events.push_back("summary " + title);
  }
  void ShowInformation(const std::string& text) override { events.push_back("info " + text); }
  bool SelectFolders(FolderTree& tree) override {
    events.push_back("folder dialog");
    // With no hook set, the dialog counts as confirmed.
    return onSelectFolders ? onSelectFolders(tree) : true;
  }

  // The texts the labels hold before a run writes to them.
  std::string scanned = "design", viruses = "design", timeUsed = "0:00:00", nowScanning = "扫描未开始";
  bool exitEnabled = true, scanState = false;
  std::vector<std::string> examined;
  std::vector<int> progress;
  std::vector<Row> rows;
  std::vector<std::string> events;
  LastScanHistory history;
  std::string summaryTitle, summaryMessage;
  std::function<bool(FolderTree&)> onSelectFolders;
  std::function<void()> onRow;
  std::function<void()> onAlert;
  bool holdAlerts = false;
  // Answer callbacks kept by AskAlertLater while holdAlerts is set, in the order the alerts were
  // asked.
  std::vector<std::function<void(AlertChoice)>> heldAnswers;
};

}  // namespace zq::test
