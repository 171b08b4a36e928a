/*
 * Holds one table of every Settings.ini key with its section, file name, shipped value and form,
 * indexed by SettingKey, and the readers built on it. Settings reads text either from the file on
 * each call (Live) or from an index loaded once (Snapshot). Switch, Choice and Number parse that
 * text and fall back to the shipped value when it is missing or malformed. WriteSetting writes one
 * key through the table, and ServerAddress uses the shipped address when the stored one is empty.
 */
#include "storage/Settings.h"

#include <charconv>
#include <climits>

#include "storage/Profile.h"

namespace zq {
namespace {

// DescribeSetting indexes this array by the enum value, so entries must stay in SettingKey order.
// File names such as CloudSecurty and AutoUpdateIntervel are the stored spellings.
constexpr SettingInfo kSettings[] = {
    {SettingKey::VaroZevav, "Normal", "VaroZevav", "0", SettingForm::Switch},
    {SettingKey::AutoRun, "Normal", "AutoRun", "0", SettingForm::Switch},
    {SettingKey::AutoTray, "Normal", "AutoTray", "0", SettingForm::Switch},
    {SettingKey::RightClickMenu, "Normal", "RightClickMenu", "0", SettingForm::Switch},
    {SettingKey::Skin, "Normal", "Skin", "经典蓝", SettingForm::Text},
    {SettingKey::CheckLowCPU, "Scan", "CheckLowCPU", "1", SettingForm::Switch},
    {SettingKey::ScanAllFiles, "Scan", "ScanAllFiles", "False", SettingForm::Choice},
    {SettingKey::ScanPeFiles, "Scan", "ScanPeFiles", "True", SettingForm::Choice},
    {SettingKey::ClearVirus, "Scan", "ClearVirus", "False", SettingForm::Choice},
    {SettingKey::AlertVirus, "Scan", "AlertVirus", "True", SettingForm::Choice},
    {SettingKey::IgnoreVirus, "Scan", "IgnoreVirus", "False", SettingForm::Choice},
    {SettingKey::QuarantineVirus, "Scan", "QuarantineVirus", "False", SettingForm::Choice},
    {SettingKey::NormalLevel, "Shield", "NormalLevel", "True", SettingForm::Choice},
    {SettingKey::HighLevel, "Shield", "HighLevel", "False", SettingForm::Choice},
    {SettingKey::CloudSecurity, "Shield", "CloudSecurty", "0", SettingForm::Switch},
    {SettingKey::EnableAlertMessage, "Shield", "EnableAlertMessage", "1", SettingForm::Switch},
    {SettingKey::AutoCloseAlertMessage, "Shield", "AutoCloseAlertMessage", "1", SettingForm::Switch},
    {SettingKey::AutoCloseAlertMessageInterval, "Shield", "AutoCloseAlertMessageInterval", "5",
     SettingForm::Number},
    {SettingKey::AutoUpdate, "Update", "AutoUpdate", "0", SettingForm::Switch},
    {SettingKey::AutoUpdateInterval, "Update", "AutoUpdateIntervel", "3", SettingForm::Number},
    {SettingKey::LastScanUsedTime, "History", "LastScanUsedTime", "", SettingForm::Text},
    {SettingKey::LastScanFiles, "History", "LastScanFiles", "", SettingForm::Text},
    {SettingKey::LastDetectedSpywares, "History", "LastDetectedSpywares", "", SettingForm::Text},
    {SettingKey::CloudServer, "Server", "CloudServer", "http://127.0.0.1:8080", SettingForm::Text},
    {SettingKey::UpdateServer, "Server", "UpdateServer", "http://127.0.0.1:8080", SettingForm::Text},
    {SettingKey::WebSite, "Server", "WebSite", "http://127.0.0.1:8080", SettingForm::Text},
};

// The table is indexed by the key: each entry must stand at its key's place.
constexpr bool TableInKeyOrder() {
  for (size_t i = 0; i < std::size(kSettings); ++i) {
    if (static_cast<size_t>(kSettings[i].key) != i) return false;
  }
  return true;
}
static_assert(TableInKeyOrder());
// Together with the order check, this fails the build when an enumerator is added without a table
// entry, or an entry without an enumerator.
static_assert(std::size(kSettings) == static_cast<size_t>(SettingKey::WebSite) + 1);

}  // namespace

std::span<const SettingInfo> AllSettings() {
  return kSettings;
}

const SettingInfo& DescribeSetting(SettingKey key) {
  // Valid for every enumerator because the static asserts tie the table's size and order to
  // SettingKey.
  return kSettings[static_cast<size_t>(key)];
}

std::string SettingsPath() {
  return GetAppFilePath("Settings.ini");
}

bool WriteSetting(SettingKey key, const std::string& value) {
  const SettingInfo& info = DescribeSetting(key);
  return WriteIniValue(SettingsPath(), info.section, info.name, value);
}

std::string ServerAddress(SettingKey key) {
  std::string value = Settings::Live().Text(key);
  // "Empty" covers a missing key and a value of only spaces, because ProfileValueFromRaw trims it.
  return value.empty() ? DescribeSetting(key).shipped : value;
}

std::optional<int> ParseSettingInteger(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Values that fit long long but not int are rejected rather than wrapped. Values beyond long
  // long already fail in from_chars.
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<bool> ParseSettingChoice(std::string_view text) {
  const std::string lower = AsciiLower(text);
  // Matching is case-insensitive, so "TRUE" is true. Otherwise any integer counts: "2" is true,
  // "0" is false, and "yes" gives nullopt.
  if (lower == "true") return true;
  if (lower == "false") return false;
  if (auto n = ParseSettingInteger(text)) return *n != 0;
  return std::nullopt;
}

Settings Settings::Live() {
  return Settings();
}

Settings Settings::Snapshot() {
  Settings s;
  auto doc = IniLoad(SettingsPath());
  // A missing or unreadable file leaves an empty index: every Text read is "" and parsed reads use
  // shipped values. The file is not read again for this object.
  s.snapshot_ = doc ? doc->Index() : std::unordered_map<std::string, IniDocument::Section>{};
  return s;
}

std::string Settings::Text(SettingKey key) const {
  const SettingInfo& info = DescribeSetting(key);
  // Live mode opens and parses the file on every call.
  if (!snapshot_) return ReadIniValue(SettingsPath(), info.section, info.name);
  // The snapshot is looked up with lowercased section and key names.
  const auto sec = snapshot_->find(AsciiLower(info.section));
  if (sec == snapshot_->end()) return "";
  const auto val = sec->second.find(AsciiLower(info.name));
  return val == sec->second.end() ? "" : ProfileValueFromRaw(val->second);
}

int Settings::SwitchValue(SettingKey key) const {
  if (auto n = ParseSettingInteger(Text(key))) return *n;
  // For example, AutoRun="yes" falls back to the shipped "0", giving 0. A stored "2" stays 2, so
  // Switch reports it as off.
  return ParseSettingInteger(DescribeSetting(key).shipped).value_or(0);
}

bool Settings::Switch(SettingKey key) const {
  return SwitchValue(key) == 1;
}

bool Settings::Choice(SettingKey key) const {
  if (auto b = ParseSettingChoice(Text(key))) return *b;
  // If even the shipped text does not parse, the choice reads false.
  return ParseSettingChoice(DescribeSetting(key).shipped).value_or(false);
}

int Settings::Number(SettingKey key) const {
  // Shares SwitchValue's parsing: AutoUpdateInterval="x" reads as the shipped 3.
  return SwitchValue(key);
}

}  // namespace zq
