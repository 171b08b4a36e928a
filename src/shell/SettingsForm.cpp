/*
 * Backs the settings dialog with a plain struct. Three switch lookups map each SettingKey to a
 * check box, an option button or a drop-down field. LoadSettingsForm fills the form from Settings
 * in the load order. ConfirmSettingsForm turns it back into text and writes it in the write order
 * through injected effects, collecting the failures as messages. The option-button groups are
 * static vectors whose addresses identify them, so the Choose methods compare pointers to tell
 * which group a key is in.
 */
#include "shell/SettingsForm.h"

#include <algorithm>

#include "platform/Yield.h"
#include "shell/SystemIntegration.h"

namespace zq {
namespace {

using K = SettingKey;

// Each vector is one group of option buttons in which only one button should be ticked. The order
// matters when loading: a later true button clears the earlier ones.
const std::vector<K> kScanTargets = {K::ScanAllFiles, K::ScanPeFiles};
const std::vector<K> kVirusActions = {K::ClearVirus, K::AlertVirus, K::IgnoreVirus, K::QuarantineVirus};
const std::vector<K> kLevels = {K::NormalLevel, K::HighLevel};

// nullptr means the key is not an option button. Callers use the three lookups in turn to classify
// a key, so no key may appear in more than one of them.
bool* OptionOf(SettingsForm& form, K key) {
  switch (key) {
    case K::ScanAllFiles:
      return &form.ScanAllFiles;
    case K::ScanPeFiles:
      return &form.ScanPeFiles;
    case K::ClearVirus:
      return &form.ClearVirus;
    case K::AlertVirus:
      return &form.AlertVirus;
    case K::IgnoreVirus:
      return &form.IgnoreVirus;
    case K::QuarantineVirus:
      return &form.QuarantineVirus;
    case K::NormalLevel:
      return &form.NormalLevel;
    case K::HighLevel:
      return &form.HighLevel;
    default:
      return nullptr;
  }
}

int* CheckOf(SettingsForm& form, K key) {
  switch (key) {
    case K::VaroZevav:
      return &form.VaroZevav;
    case K::AutoRun:
      return &form.AutoRun;
    case K::AutoTray:
      return &form.AutoTray;
    case K::RightClickMenu:
      return &form.RightClickMenu;
    case K::CheckLowCPU:
      return &form.CheckLowCPU;
    case K::CloudSecurity:
      return &form.CloudSecurity;
    case K::EnableAlertMessage:
      return &form.EnableAlertMessage;
    case K::AutoCloseAlertMessage:
      return &form.AutoCloseAlertMessage;
    case K::AutoUpdate:
      return &form.AutoUpdate;
    default:
      return nullptr;
  }
}

std::string* ComboOf(SettingsForm& form, K key) {
  switch (key) {
    case K::AutoCloseAlertMessageInterval:
      return &form.AutoCloseAlertMessageInterval;
    case K::AutoUpdateInterval:
      return &form.AutoUpdateInterval;
    default:
      return nullptr;
  }
}

// Returns the group's own static vector, letting callers compare its address with &kScanTargets
// and the others. It returns nullptr for keys that are in no group.
const std::vector<K>* GroupOf(K key) {
  for (const auto* group : {&kScanTargets, &kVirusActions, &kLevels}) {
    for (K k : *group) {
      if (k == key) return group;
    }
  }
  return nullptr;
}

// Ticks `key` and clears the other buttons of its group (all of them, or only
// those before it when the group is being read from the file).
void Tick(SettingsForm& form, K key, bool onlyEarlier) {
  // A key outside every group does nothing. Every key inside a group has an OptionOf case, so the
  // dereferences below are not null.
  const auto* group = GroupOf(key);
  if (!group) return;
  // Used while loading. If ClearVirus and then AlertVirus read true, the second Tick clears
  // ClearVirus. IgnoreVirus read false later never calls Tick, so AlertVirus stays.
  for (K other : *group) {
    if (other == key) break;
    *OptionOf(form, other) = false;
  }
  // Used for a click: every other button of the group is cleared, whatever its position.
  if (!onlyEarlier) {
    for (K other : *group) {
      if (other != key) *OptionOf(form, other) = false;
    }
  }
  *OptionOf(form, key) = true;
}

}  // namespace

void SettingsForm::ChooseScanTarget(SettingKey key) {
  // A key of another group is ignored. ChooseScanTarget(K::HighLevel) changes nothing.
  if (GroupOf(key) == &kScanTargets) Tick(*this, key, false);
}
void SettingsForm::ChooseVirusAction(SettingKey key) {
  if (GroupOf(key) == &kVirusActions) Tick(*this, key, false);
}
void SettingsForm::ChooseLevel(SettingKey key) {
  if (GroupOf(key) == &kLevels) Tick(*this, key, false);
}

const std::vector<std::string>& AlertIntervalChoices() {
  // The static list is built once. Matching against the file text is exact, so "05" is not listed.
  static const std::vector<std::string> choices = {"3", "5", "10", "15"};
  return choices;
}

const std::vector<std::string>& UpdateIntervalChoices() {
  static const std::vector<std::string> choices = {"1", "3", "5"};
  return choices;
}

const std::vector<SettingKey>& SettingsLoadOrder() {
  // Within each option group the keys keep the order of its group vector, so the "last true wins"
  // rule follows this list.
  static const std::vector<K> order = {K::VaroZevav,
                                       K::RightClickMenu,
                                       K::AutoRun,
                                       K::AutoTray,
                                       K::CheckLowCPU,
                                       K::ScanAllFiles,
                                       K::ScanPeFiles,
                                       K::ClearVirus,
                                       K::AlertVirus,
                                       K::IgnoreVirus,
                                       K::QuarantineVirus,
                                       K::NormalLevel,
                                       K::HighLevel,
                                       K::CloudSecurity,
                                       K::EnableAlertMessage,
                                       K::AutoCloseAlertMessage,
                                       K::AutoCloseAlertMessageInterval,
                                       K::AutoUpdate,
                                       K::AutoUpdateInterval};
  return order;
}

const std::vector<SettingKey>& SettingsWriteOrder() {
  // RightClickMenu is placed last, so the file-manager actions and the single yield of the
  // confirmation come after every other key is written.
  static const std::vector<K> order = {K::VaroZevav,
                                       K::AutoRun,
                                       K::AutoTray,
                                       K::CheckLowCPU,
                                       K::ScanAllFiles,
                                       K::ScanPeFiles,
                                       K::ClearVirus,
                                       K::AlertVirus,
                                       K::IgnoreVirus,
                                       K::QuarantineVirus,
                                       K::NormalLevel,
                                       K::HighLevel,
                                       K::CloudSecurity,
                                       K::EnableAlertMessage,
                                       K::AutoCloseAlertMessage,
                                       K::AutoCloseAlertMessageInterval,
                                       K::AutoUpdate,
                                       K::AutoUpdateInterval,
                                       K::RightClickMenu};
  return order;
}

SettingsForm LoadSettingsForm(const Settings& settings) {
  // Fields start at 0, false or empty. A group whose buttons all read false stays with none
  // ticked.
  SettingsForm form;
  for (K key : SettingsLoadOrder()) {
    // Check boxes take the raw switch value, so a 2 from the file shows as a greyed box.
    if (int* check = CheckOf(form, key)) {
      *check = settings.SwitchValue(key);
    } else if (OptionOf(form, key)) {
      // A button read as false leaves the group as it is.
      if (settings.Choice(key)) Tick(form, key, true);
    } else if (std::string* combo = ComboOf(form, key)) {
      // The box offers its entries only: any other value shows the shipped
      // one, which the next confirmation writes back.
      const std::vector<std::string>& choices =
          key == K::AutoUpdateInterval ? UpdateIntervalChoices() : AlertIntervalChoices();
      // AutoUpdateInterval "7" is not in {"1","3","5"}, so the form shows the shipped value
      // instead.
      const std::string text = settings.Text(key);
      const bool listed = std::find(choices.begin(), choices.end(), text) != choices.end();
      *combo = listed ? text : DescribeSetting(key).shipped;
    }
  }
  return form;
}

std::string SettingsFormValue(const SettingsForm& form, SettingKey key) {
  // The lookups take a non-const form, and the pointers they return are only read here.
  auto& f = const_cast<SettingsForm&>(form);
  // Only 1 writes "1". A greyed 2 is written as "0".
  if (const int* check = CheckOf(f, key)) return *check == 1 ? "1" : "0";
  if (const bool* option = OptionOf(f, key)) return *option ? "True" : "False";
  if (const std::string* combo = ComboOf(f, key)) return *combo;
  // A key in none of the three lookups yields an empty string.
  return "";
}

SettingsEffects SettingsEffects::System(std::function<void()> showIndicators) {
  SettingsEffects effects;
  effects.write = [](const std::string& value, SettingKey key) { return WriteSetting(key, value); };
  effects.autorun = [](bool on) { return on ? AddAutorun() : RemoveAutorun(); };
  // Both registrations run before their results are combined, so a failed file verb does not skip
  // the folder verb.
  effects.verbs = [](bool on) {
    if (!on) return UnregisterVerbs();
    const bool files = RegisterFileVerb();
    const bool folders = RegisterFolderVerb();
    return files && folders;
  };
  effects.showIndicators = std::move(showIndicators);
  return effects;
}

std::string SettingsConfirmResult::Message() const {
  // The failures are joined one per line under a heading.
  if (failed.empty()) return "设置已保存。";
  std::string text = "以下设置未能保存：";
  for (const std::string& what : failed) text += "\n" + what;
  return text;
}

SettingsConfirmResult ConfirmSettingsForm(const SettingsForm& form, const SettingsEffects& effects) {
  SettingsConfirmResult result;
  std::vector<std::string> keysNotWritten;
  for (K key : SettingsWriteOrder()) {
    // An empty write function skips the ini writes altogether, with no failure recorded. The same
    // goes for the other effects.
    if (effects.write && !effects.write(SettingsFormValue(form, key), key)) {
      const SettingInfo& info = DescribeSetting(key);
      keysNotWritten.push_back(std::string("[") + info.section + "] " + info.name);
    }
    // The start-up entry follows the AutoRun switch even when writing that key to the ini failed.
    if (key == K::AutoRun && effects.autorun && !effects.autorun(form.AutoRun == 1)) {
      result.failed.push_back(form.AutoRun == 1 ? "开机自启动项未能写入" : "开机自启动项未能删除");
    }
    if (key == K::RightClickMenu) {
      if (effects.verbs && !effects.verbs(form.RightClickMenu == 1)) {
        result.failed.push_back(form.RightClickMenu == 1 ? "右键菜单项未能写入" : "右键菜单项未能删除");
      }
      Yield();
    }
  }
  // All ini failures become one entry listing "[section] name" pairs joined by "、". It is put
  // first, ahead of the start-up and file-manager failures.
  if (!keysNotWritten.empty()) {
    std::string keys = "Settings.ini 未能写入：";
    for (size_t i = 0; i < keysNotWritten.size(); ++i) keys += (i ? "、" : "") + keysNotWritten[i];
    result.failed.insert(result.failed.begin(), keys);
  }
  // The indicators are refreshed even after failures, so they show whatever the file now holds.
  if (effects.showIndicators) effects.showIndicators();
  return result;
}

}  // namespace zq
