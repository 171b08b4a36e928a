#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/Ini.h"

namespace zq {

// Every key of Settings.ini. The names in the file are part of users' files
// and stay as they are, misspellings included (see SettingInfo::name).
enum class SettingKey {
  // [Normal]
  VaroZevav,
  AutoRun,
  AutoTray,
  RightClickMenu,
  Skin,
  // [Scan]
  CheckLowCPU,
  ScanAllFiles,
  ScanPeFiles,
  ClearVirus,
  AlertVirus,
  IgnoreVirus,
  QuarantineVirus,
  // [Shield]
  NormalLevel,
  HighLevel,
  CloudSecurity,
  EnableAlertMessage,
  AutoCloseAlertMessage,
  AutoCloseAlertMessageInterval,
  // [Update]
  AutoUpdate,
  AutoUpdateInterval,
  // [History]
  LastScanUsedTime,
  LastScanFiles,
  LastDetectedSpywares,
  // [Server]
  CloudServer,
  UpdateServer,
  WebSite,
};

// How a value is stored: a switch "1"/"0", a choice "True"/"False", a number
// in decimal digits, or text used as it is.
enum class SettingForm { Switch, Choice, Number, Text };

// One key with its place in the file and the value the installation ships.
// The table is the single place that knows these values: a switch, choice or
// number that is missing or malformed in the user's file reads as its shipped
// value, and data/Settings.ini is checked against it by the tests.
struct SettingInfo {
  SettingKey key;
  const char* section;
  const char* name;
  const char* shipped;
  SettingForm form;
};

// The whole table, in file order, and one entry of it.
std::span<const SettingInfo> AllSettings();
const SettingInfo& DescribeSetting(SettingKey key);

std::string SettingsPath();

// Writes one key to Settings.ini at once; false when it was refused or not stored.
bool WriteSetting(SettingKey key, const std::string& value);

// Base address of a peer (CloudServer, UpdateServer, WebSite), read live; the
// shipped address when the key is missing or empty.
std::string ServerAddress(SettingKey key);

// Conversions of the value forms. nullopt when the text is malformed.
std::optional<int> ParseSettingInteger(std::string_view text);
std::optional<bool> ParseSettingChoice(std::string_view text);

// Reads Settings.ini either live (every read goes to the file, as the program
// does everywhere) or from one snapshot (several keys needed together, such as
// the [Scan] keys read for every scanned file).
class Settings {
 public:
  static Settings Live();
  static Settings Snapshot();

  std::string Text(SettingKey key) const;
  // Switch as its integer ("2" stays 2, so a dialog can show it greyed).
  int SwitchValue(SettingKey key) const;
  // Switch compared with 1.
  bool Switch(SettingKey key) const;
  bool Choice(SettingKey key) const;
  int Number(SettingKey key) const;

 private:
  Settings() = default;
  std::optional<std::unordered_map<std::string, IniDocument::Section>> snapshot_;
};

}  // namespace zq
