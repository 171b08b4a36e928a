#pragma once

#include <functional>
#include <string>
#include <vector>

#include "storage/Settings.h"

namespace zq {

// What the settings dialog's controls hold: check boxes as their value (0, 1,
// or 2 for a greyed box), option buttons as ticked or not, the two drop-down
// boxes as their text. The dialog keeps one of these from its load for the
// whole run, so changes that were not confirmed are shown again.
struct SettingsForm {
  // General page.
  int VaroZevav = 0;
  int AutoRun = 0;
  int AutoTray = 0;
  int RightClickMenu = 0;
  // Scan page.
  int CheckLowCPU = 0;
  bool ScanAllFiles = false;
  bool ScanPeFiles = false;
  bool ClearVirus = false;
  bool AlertVirus = false;
  bool IgnoreVirus = false;
  bool QuarantineVirus = false;
  // Shield page.
  bool NormalLevel = false;
  bool HighLevel = false;
  int CloudSecurity = 0;
  int EnableAlertMessage = 0;
  int AutoCloseAlertMessage = 0;
  std::string AutoCloseAlertMessageInterval;
  // Update page.
  int AutoUpdate = 0;
  std::string AutoUpdateInterval;

  // Ticks one option button and clears the others of its group, as a click does.
  void ChooseScanTarget(SettingKey key);
  void ChooseVirusAction(SettingKey key);
  void ChooseLevel(SettingKey key);
};

// The entries of the two drop-down boxes, in order.
const std::vector<std::string>& AlertIntervalChoices();
const std::vector<std::string>& UpdateIntervalChoices();

// The keys in the order the dialog reads them into its controls.
const std::vector<SettingKey>& SettingsLoadOrder();

// Reads the controls' values from the settings in the load order. Within an
// option group a button read as true clears the buttons of the group read
// before it, so the last true one wins; a malformed value reads as the
// shipped one.
SettingsForm LoadSettingsForm(const Settings& settings = Settings::Live());

// The text the dialog writes for one key: check boxes "1" or "0", option
// buttons "True" or "False", drop-down boxes their text.
std::string SettingsFormValue(const SettingsForm& form, SettingKey key);

// The keys in the order the confirmation writes them (the start-up entry
// follows AutoRun, the file-manager actions follow RightClickMenu).
const std::vector<SettingKey>& SettingsWriteOrder();

// What the confirmation changes outside Settings.ini; the desktop program
// uses SystemIntegration, tests record the calls.
struct SettingsEffects {
  std::function<bool(const std::string& value, SettingKey key)> write;
  std::function<bool(bool on)> autorun;  // AddAutorun / RemoveAutorun
  std::function<bool(bool on)> verbs;    // both verbs / UnregisterVerbs
  std::function<void()> showIndicators;  // the main window's indicator lines
  static SettingsEffects System(std::function<void()> showIndicators);
};

// What did not take effect; empty when every write succeeded.
struct SettingsConfirmResult {
  std::vector<std::string> failed;  // Chinese phrases, one per failure
  bool Ok() const { return failed.empty(); }
  // "设置已保存。" or the list of what failed.
  std::string Message() const;
};

// Writes every key in the write order, applies the start-up entry and the
// file-manager actions as their switches say, yields once, then has the
// indicator lines shown from the file as now written. Every write is tried
// even after one failed, so one read-only key does not hold back the rest.
SettingsConfirmResult ConfirmSettingsForm(const SettingsForm& form, const SettingsEffects& effects);

}  // namespace zq
