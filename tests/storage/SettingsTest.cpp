/*
 * Tests settings. The shipped data/Settings.ini must hold exactly the keys of the AllSettings
 * table, each with its table value in the right form. Settings::Live and Settings::Snapshot must
 * read each form the same way, taking the shipped value in place of a malformed or missing switch,
 * choice or number. Live reads the file at each query, while a snapshot keeps the values from when
 * it was taken. Each test that touches settings creates its own TempProgramFolder, so the settings
 * file path points into a scratch folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "platform/Ini.h"
#include "storage/Profile.h"
#include "storage/Settings.h"
#include "support/TempDir.h"

namespace zq {
namespace {

std::string DataFile(const std::string& name) {
  // Data files resolve from ZQ_SOURCE_DIR when it is set, or else from the current directory.
  const char* source = std::getenv("ZQ_SOURCE_DIR");
  return std::string(source ? source : ".") + "/data/" + name;
}

bool IsValueOfForm(const std::string& value, SettingForm form) {
  switch (form) {
    case SettingForm::Switch:
      // Only the exact texts the shipped file should hold count here: "1"/"0" for switches,
      // "True"/"False" for choices, and one or more decimal digits for numbers.
      return value == "0" || value == "1";
    case SettingForm::Choice:
      return value == "True" || value == "False";
    case SettingForm::Number:
      return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    case SettingForm::Text:
      return true;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

// The installation's Settings.ini must hold every key with a value of its
// form, because the program writes none of them at start-up; and it must
// agree with the table that stands in for a malformed value.
TEST(ShippedSettings, FileIsCompleteAndMatchesTheTable) {
  const auto doc = IniLoad(DataFile("Settings.ini"));
  ASSERT_TRUE(doc) << DataFile("Settings.ini");
  std::set<std::string> inTable;
  for (const auto& s : AllSettings()) {
    SCOPED_TRACE(std::string(s.section) + "/" + s.name);
    // Keys are stored in lower case because the reverse check below must match file names in any
    // case.
    inTable.insert(AsciiLower(std::string(s.section) + "/" + s.name));
    const auto value = doc->Get(s.section, s.name);
    ASSERT_TRUE(value.has_value()) << "missing from data/Settings.ini";
    EXPECT_EQ(*value, s.shipped);
    EXPECT_TRUE(IsValueOfForm(*value, s.form)) << *value;
    // Comparing addresses checks that DescribeSetting returns the very table entry, not an equal
    // copy.
    EXPECT_EQ(&DescribeSetting(s.key), &s);
  }
  for (const auto& section : doc->Sections()) {
    for (const auto& key : doc->Keys(section)) {
      EXPECT_TRUE(inTable.count(AsciiLower(section + "/" + key)))
          << section << "/" << key << " not in the table";
    }
  }
}

// Each group is a set of mutually exclusive options, so exactly one member may ship as "True".
TEST(ShippedSettings, EveryChoiceGroupHasExactlyOneOn) {
  using K = SettingKey;
  const std::vector<std::vector<SettingKey>> groups = {
      {K::ScanAllFiles, K::ScanPeFiles},
      {K::ClearVirus, K::AlertVirus, K::IgnoreVirus, K::QuarantineVirus},
      {K::NormalLevel, K::HighLevel},
  };
  const auto shipped = [](SettingKey key) { return std::string(DescribeSetting(key).shipped); };
  for (const auto& group : groups) {
    int on = 0;
    // The bool adds 1 for each member that ships as "True".
    for (const SettingKey key : group) on += shipped(key) == "True";
    EXPECT_EQ(on, 1) << DescribeSetting(group.front()).name;
  }
  EXPECT_EQ(shipped(K::Skin), "经典蓝");
  // Numbers are among what the settings dialog's drop-down boxes offer.
  EXPECT_TRUE((std::set<std::string>{"3", "5", "10", "15"}.count(shipped(K::AutoCloseAlertMessageInterval))));
  EXPECT_TRUE((std::set<std::string>{"1", "3", "5"}.count(shipped(K::AutoUpdateInterval))));
}

TEST(ShippedSettings, OtherTemplateFiles) {
  EXPECT_EQ(LookUpIniKey(DataFile("RCS.ini"), "Normal", "WRFlag"), "0");
  EXPECT_EQ(LookUpIniKey(DataFile("RCS.ini"), "Normal", "RC"), "0");
  const auto whole = LookUpIniKey(DataFile("Version.ini"), "Version", "WholeVersion");
  ASSERT_TRUE(whole);
  // WholeVersion must be readable by the same integer parser the settings use.
  EXPECT_TRUE(ParseSettingInteger(*whole).has_value()) << *whole;
  EXPECT_FALSE(LookUpIniKey(DataFile("Version.ini"), "Version", "SoftwareVersion").value_or("").empty());
  EXPECT_FALSE(LookUpIniKey(DataFile("Version.ini"), "Version", "SignatureVersion").value_or("").empty());
}

struct FormCase {
  const char* name;
  // The stored value is written through WriteSetting before reading. A nullopt stored value leaves
  // the key out of the file.
  SettingKey key;
  std::optional<std::string> stored;  // nullopt: key absent
  int expected;                       // switch and number: the integer; choice: 0 or 1
};
void PrintTo(const FormCase& c, std::ostream* os) {
  *os << c.name;
}

// What each form reads as, including values a hand edit broke: a malformed
// switch, choice or number reads as the value the installation ships.
class SettingForms : public testing::TestWithParam<FormCase> {};

TEST_P(SettingForms, ReadLiveAndFromASnapshot) {
  const FormCase& c = GetParam();
  test::TempProgramFolder folder;
  // Writing an unrelated section first means that a missing key is checked against an existing
  // file, not a missing one.
  folder.Write("Settings.ini", "[Other]\r\nX=1\r\n");
  if (c.stored) {
    ASSERT_TRUE(WriteSetting(c.key, *c.stored));
  }
  // Each case must read the same from a live view and from a snapshot taken after the write.
  for (const Settings& settings : {Settings::Live(), Settings::Snapshot()}) {
    switch (DescribeSetting(c.key).form) {
      case SettingForm::Switch:
        EXPECT_EQ(settings.SwitchValue(c.key), c.expected);
        EXPECT_EQ(settings.Switch(c.key), c.expected == 1);
        break;
      case SettingForm::Choice:
        EXPECT_EQ(settings.Choice(c.key), c.expected != 0);
        break;
      case SettingForm::Number:
        EXPECT_EQ(settings.Number(c.key), c.expected);
        break;
      case SettingForm::Text:
        FAIL() << "not a converted form";
    }
  }
}

// "SwitchTwo" shows that a switch value keeps any integer, while Switch() is true only for exactly
// 1. "ChoiceOtherNumber" shows that any nonzero number reads as true.
INSTANTIATE_TEST_SUITE_P(Cases, SettingForms,
                         testing::Values(
                             // Switches: exactly 1 is on; "2" stays 2 (a greyed check box) and is off.
                             FormCase{"SwitchOn", SettingKey::CheckLowCPU, "1", 1},
                             FormCase{"SwitchOff", SettingKey::CheckLowCPU, "0", 0},
                             FormCase{"SwitchTwo", SettingKey::AutoRun, "2", 2},
                             FormCase{"SwitchSpaced", SettingKey::AutoRun, " 1 ", 1},
                             FormCase{"SwitchMissing", SettingKey::CheckLowCPU, std::nullopt, 1},
                             FormCase{"SwitchEmpty", SettingKey::CheckLowCPU, "", 1},
                             FormCase{"SwitchWord", SettingKey::CheckLowCPU, "yes", 1},
                             FormCase{"SwitchFraction", SettingKey::EnableAlertMessage, "0.5", 1},
                             FormCase{"SwitchTooLarge", SettingKey::AutoRun, "99999999999", 0},
                             FormCase{"SwitchNegative", SettingKey::AutoRun, "-1", -1},
                             // Choices: the two words, any case; numbers too (0 false, else true).
                             FormCase{"ChoiceTrue", SettingKey::ClearVirus, "True", 1},
                             FormCase{"ChoiceFalse", SettingKey::AlertVirus, "False", 0},
                             FormCase{"ChoiceLower", SettingKey::ClearVirus, "true", 1},
                             FormCase{"ChoiceOne", SettingKey::ClearVirus, "1", 1},
                             FormCase{"ChoiceZero", SettingKey::AlertVirus, "0", 0},
                             FormCase{"ChoiceOtherNumber", SettingKey::ClearVirus, "-3", 1},
                             FormCase{"ChoiceMissing", SettingKey::AlertVirus, std::nullopt, 1},
                             FormCase{"ChoiceEmpty", SettingKey::HighLevel, "", 0},
                             FormCase{"ChoiceGarbage", SettingKey::NormalLevel, "Ja", 1},
                             // Numbers.
                             FormCase{"Number", SettingKey::AutoCloseAlertMessageInterval, "10", 10},
                             FormCase{"NumberMissing", SettingKey::AutoCloseAlertMessageInterval,
                                      std::nullopt, 5},
                             FormCase{"NumberGarbage", SettingKey::AutoUpdateInterval, "three", 3},
                             FormCase{"NumberTrailing", SettingKey::AutoUpdateInterval, "5h", 3}),
                         [](const testing::TestParamInfo<FormCase>& info) { return info.param.name; });

// The snapshot is taken while ScanAllFiles is "False". The live view created alongside it must see
// the later "True", while only a new snapshot shows the change in a snapshot.
TEST(Settings, LiveSeesEveryWriteSnapshotDoesNot) {
  test::TempProgramFolder folder;
  ASSERT_TRUE(WriteSetting(SettingKey::ScanAllFiles, "False"));
  const auto snapshot = Settings::Snapshot();
  const auto live = Settings::Live();
  ASSERT_TRUE(WriteSetting(SettingKey::ScanAllFiles, "True"));
  EXPECT_TRUE(live.Choice(SettingKey::ScanAllFiles));
  EXPECT_FALSE(snapshot.Choice(SettingKey::ScanAllFiles));
  EXPECT_TRUE(Settings::Snapshot().Choice(SettingKey::ScanAllFiles));
}

TEST(Settings, TextIsUsedWithoutConversion) {
  test::TempProgramFolder folder;
  // The file uses different capitals for its section and key names, and pads the value with
  // spaces.
  folder.Write("Settings.ini", "[normal]\r\nsKIN=  经典蓝  \r\n[History]\r\nLastScanFiles=\r\n");
  for (const Settings& settings : {Settings::Live(), Settings::Snapshot()}) {
    EXPECT_EQ(settings.Text(SettingKey::Skin), "经典蓝");  // names match whatever their case
    // Text has no shipped fallback: an empty or missing value reads as empty.
    EXPECT_EQ(settings.Text(SettingKey::LastScanFiles), "");
    EXPECT_EQ(settings.Text(SettingKey::LastDetectedSpywares), "");  // missing text stays empty
  }
}

TEST(Settings, MissingFileReadsShippedConvertedValues) {
  test::TempProgramFolder folder;
  // With no settings file at all, each converted form reads its shipped value, while Text still
  // reads empty.
  EXPECT_TRUE(Settings::Live().Switch(SettingKey::CheckLowCPU));
  EXPECT_TRUE(Settings::Snapshot().Choice(SettingKey::AlertVirus));
  EXPECT_EQ(Settings::Live().Number(SettingKey::AutoUpdateInterval), 3);
  EXPECT_EQ(Settings::Live().Text(SettingKey::Skin), "");
  EXPECT_EQ(SettingsPath(), folder.Path("Settings.ini"));
}

TEST(Settings, ServerAddressFallsBackToShipped) {
  test::TempProgramFolder folder;
  // With no file, the address is the shipped one. An empty UpdateServer value below also falls
  // back, while a set CloudServer value wins.
  EXPECT_EQ(ServerAddress(SettingKey::CloudServer), "http://127.0.0.1:8080");
  folder.Write("Settings.ini", "[Server]\r\nCloudServer=http://127.0.0.1:9001\r\nUpdateServer=\r\n");
  EXPECT_EQ(ServerAddress(SettingKey::CloudServer), "http://127.0.0.1:9001");
  EXPECT_EQ(ServerAddress(SettingKey::UpdateServer), "http://127.0.0.1:8080");
}

}  // namespace
}  // namespace zq
