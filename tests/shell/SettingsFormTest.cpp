// The settings dialog's logic: what it reads into its controls and what a
// confirmation writes and changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "shell/SettingsForm.h"
#include "shell/StateLines.h"
#include "storage/Profile.h"
#include "support/TempDir.h"
#include "support/XdgFolders.h"

namespace zq {
namespace {

using K = SettingKey;

// Reads a key straight from Settings.ini, using the section and name that DescribeSetting gives,
// so the checks see what a confirm actually wrote rather than the form's own values. When the file
// cannot be read it gives "", as the unwritable-file test shows.
std::string Stored(K key) {
  const SettingInfo& info = DescribeSetting(key);
  return ReadIniValue(SettingsPath(), info.section, info.name);
}

// One parameterised case: the [Scan] lines to load and the four virus-action flags expected
// afterwards. name becomes the case's test name through the lambda in the instantiation.
struct GroupCase {
  const char* name;
  const char* file;  // [Scan] lines
  bool clear, alert, ignore, quarantine;
};

class VirusActionGroup : public ::testing::TestWithParam<GroupCase> {};

// A button read as true clears only those read before it; a false one clears nothing.
TEST_P(VirusActionGroup, LastTrueButtonWins) {
  // Each case gets its own temporary program folder, so LoadSettingsForm reads only the
  // Settings.ini written on the next line.
  test::TempProgramFolder program;
  program.Write("Settings.ini", std::string("[Scan]\r\n") + GetParam().file);
  const SettingsForm form = LoadSettingsForm();
  EXPECT_EQ(form.ClearVirus, GetParam().clear);
  EXPECT_EQ(form.AlertVirus, GetParam().alert);
  EXPECT_EQ(form.IgnoreVirus, GetParam().ignore);
  EXPECT_EQ(form.QuarantineVirus, GetParam().quarantine);
}

// In "two", Ignore is read after Clear and clears it, so only ignore survives. In "all",
// Quarantine comes last and is the only one kept. In "none", no button clears anything and all
// four stay false.
INSTANTIATE_TEST_SUITE_P(
    Settings, VirusActionGroup,
    ::testing::Values(
        GroupCase{"one",
                  "ClearVirus=False\r\nAlertVirus=False\r\nIgnoreVirus=False\r\nQuarantineVirus=True\r\n",
                  false, false, false, true},
        GroupCase{"two",
                  "ClearVirus=True\r\nAlertVirus=False\r\nIgnoreVirus=True\r\nQuarantineVirus=False\r\n",
                  false, false, true, false},
        GroupCase{"all", "ClearVirus=True\r\nAlertVirus=True\r\nIgnoreVirus=True\r\nQuarantineVirus=True\r\n",
                  false, false, false, true},
        GroupCase{"none",
                  "ClearVirus=False\r\nAlertVirus=False\r\nIgnoreVirus=False\r\nQuarantineVirus=False\r\n",
                  false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsLoad, ReadsEveryControlInItsOrder) {
  test::TempProgramFolder program;
  // NormalLevel and HighLevel are both True in the file, but HighLevel, read later, clears
  // NormalLevel, the same way the virus buttons behave. AutoUpdateIntervel is the stored spelling
  // of the AutoUpdateInterval key.
  program.Write("Settings.ini",
                "[Normal]\r\nVaroZevav=1\r\nAutoRun=0\r\nAutoTray=2\r\nRightClickMenu=1\r\n"
                "[Scan]\r\nCheckLowCPU=1\r\nScanAllFiles=False\r\nScanPeFiles=True\r\n"
                "[Shield]\r\nNormalLevel=True\r\nHighLevel=True\r\nCloudSecurty=0\r\n"
                "EnableAlertMessage=1\r\nAutoCloseAlertMessage=0\r\nAutoCloseAlertMessageInterval=7\r\n"
                "[Update]\r\nAutoUpdate=1\r\nAutoUpdateIntervel=soon\r\n");
  const SettingsForm form = LoadSettingsForm();
  EXPECT_EQ(form.VaroZevav, 1);
  EXPECT_EQ(form.AutoRun, 0);
  EXPECT_EQ(form.AutoTray, 2);  // a greyed box stays greyed
  EXPECT_EQ(form.RightClickMenu, 1);
  EXPECT_EQ(form.CheckLowCPU, 1);
  EXPECT_FALSE(form.ScanAllFiles);
  EXPECT_TRUE(form.ScanPeFiles);
  EXPECT_FALSE(form.NormalLevel);
  EXPECT_TRUE(form.HighLevel);
  EXPECT_EQ(form.CloudSecurity, 0);
  EXPECT_EQ(form.EnableAlertMessage, 1);
  EXPECT_EQ(form.AutoCloseAlertMessage, 0);
  EXPECT_EQ(form.AutoCloseAlertMessageInterval, "5");  // not an entry: the shipped one
  EXPECT_EQ(form.AutoUpdate, 1);
  EXPECT_EQ(form.AutoUpdateInterval, "3");  // no number: what every reader uses
  // The check boxes of the General page come first, RightClickMenu before AutoRun.
  const auto& order = SettingsLoadOrder();
  // Guards the indexing of order[1] and order.back().
  ASSERT_GE(order.size(), 3u);
  // The load order is not the write order: a confirm writes RightClickMenu last of all the keys,
  // as the call-order test shows.
  EXPECT_EQ(order[1], K::RightClickMenu);
  EXPECT_EQ(order.back(), K::AutoUpdateInterval);
}

// Choosing a virus action sets it and clears the other three buttons of that group, leaving the
// scan check boxes alone.
TEST(SettingsForm, ChoosingAButtonClearsItsGroupOnly) {
  SettingsForm form;
  form.ScanAllFiles = true;
  form.ClearVirus = true;
  form.IgnoreVirus = true;
  form.ChooseVirusAction(K::QuarantineVirus);
  EXPECT_FALSE(form.ClearVirus);
  EXPECT_FALSE(form.IgnoreVirus);
  EXPECT_TRUE(form.QuarantineVirus);
  EXPECT_TRUE(form.ScanAllFiles);
  // A key outside the group changes nothing; in particular, ScanPeFiles is not set.
  form.ChooseVirusAction(K::ScanPeFiles);  // not of this group: nothing
  EXPECT_TRUE(form.ScanAllFiles);
  EXPECT_FALSE(form.ScanPeFiles);
}

// Gives every control a value for the Confirm tests. AutoTray=2 is a greyed box, which is written
// as "0". AutoRun and RightClickMenu are 1, so a confirm creates the autostart entry and the
// file-manager actions.
SettingsForm SampleForm() {
  SettingsForm form;
  form.VaroZevav = 1;
  form.AutoRun = 1;
  form.AutoTray = 2;
  form.RightClickMenu = 1;
  form.CheckLowCPU = 0;
  form.ScanPeFiles = true;
  form.QuarantineVirus = true;
  form.HighLevel = true;
  form.CloudSecurity = 1;
  form.EnableAlertMessage = 0;
  form.AutoCloseAlertMessage = 1;
  form.AutoCloseAlertMessageInterval = "15";
  form.AutoUpdate = 0;
  form.AutoUpdateInterval = "5";
  return form;
}

// Settings.ini starts with only a Skin key, so the tests can check that a confirm leaves alone
// keys the dialog does not own. The autostart entry and file-manager files are looked for under
// xdg's Config and Data paths.
class Confirm : public ::testing::Test {
 protected:
  Confirm() { program.Write("Settings.ini", "[Normal]\r\nSkin=经典蓝\r\n"); }
  test::TempProgramFolder program;
  test::XdgFolders xdg;
};

// The callback passed to System reads the indicator lines at the moment it runs, so seen holds
// what the lines showed after the writes.
TEST_F(Confirm, WritesEveryKeyInItsFormAndTheIndicatorsSeeIt) {
  std::vector<IndicatorLine> seen;
  const SettingsConfirmResult result =
      ConfirmSettingsForm(SampleForm(), SettingsEffects::System([&] { seen = SettingIndicatorLines(); }));
  EXPECT_TRUE(result.Ok());
  EXPECT_EQ(result.Message(), "设置已保存。");
  const std::pair<K, const char*> expected[] = {{K::VaroZevav, "1"},
                                                {K::AutoRun, "1"},
                                                {K::AutoTray, "0"},  // greyed is not ticked
                                                {K::RightClickMenu, "1"},
                                                {K::CheckLowCPU, "0"},
                                                {K::ScanAllFiles, "False"},
                                                {K::ScanPeFiles, "True"},
                                                {K::ClearVirus, "False"},
                                                {K::AlertVirus, "False"},
                                                {K::IgnoreVirus, "False"},
                                                {K::QuarantineVirus, "True"},
                                                {K::NormalLevel, "False"},
                                                {K::HighLevel, "True"},
                                                {K::CloudSecurity, "1"},
                                                {K::EnableAlertMessage, "0"},
                                                {K::AutoCloseAlertMessage, "1"},
                                                {K::AutoCloseAlertMessageInterval, "15"},
                                                {K::AutoUpdate, "0"},
                                                {K::AutoUpdateInterval, "5"}};
  // The streamed name identifies which key failed.
  for (const auto& [key, value] : expected) EXPECT_EQ(Stored(key), value) << DescribeSetting(key).name;
  EXPECT_EQ(Stored(K::Skin), "经典蓝");  // the skin is not the dialog's
  // The indicator lines were read after the writes.
  ASSERT_FALSE(seen.empty());
  // The last indicator line is the virus action, which is quarantine because SampleForm sets
  // QuarantineVirus.
  EXPECT_EQ(seen.back().text, "检测到病毒处理方式：隔离");
}

// The first confirm, with both boxes ticked, creates the entry and both service menus. The second,
// with them cleared, removes all three files and also records 0 in the file.
TEST_F(Confirm, StartUpEntryAndFileManagerActionsFollowTheirBoxes) {
  const std::string entry = xdg.Config("autostart/ZQ.desktop");
  const std::string dolphinFile = xdg.Data("kio/servicemenus/zq-scan-file.desktop");
  const std::string dolphinFolder = xdg.Data("kio/servicemenus/zq-scan-folder.desktop");
  SettingsForm form = SampleForm();
  ASSERT_TRUE(ConfirmSettingsForm(form, SettingsEffects::System({})).Ok());
  EXPECT_TRUE(std::filesystem::exists(entry));
  EXPECT_TRUE(std::filesystem::exists(dolphinFile));
  EXPECT_TRUE(std::filesystem::exists(dolphinFolder));
  form.AutoRun = 0;
  form.RightClickMenu = 0;
  ASSERT_TRUE(ConfirmSettingsForm(form, SettingsEffects::System({})).Ok());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(std::filesystem::exists(dolphinFile));
  EXPECT_FALSE(std::filesystem::exists(dolphinFolder));
  EXPECT_EQ(Stored(K::AutoRun), "0");
  EXPECT_EQ(Stored(K::RightClickMenu), "0");
}

// Every effect is replaced by a recorder that returns true. That gives 22 calls: 19 key writes,
// the autorun effect right after AutoRun, the verbs effect right after RightClickMenu, which is
// written last, and the indicators at the end.
TEST_F(Confirm, WritesInTheDescribedOrderThenShowsTheIndicators) {
  std::vector<std::string> calls;
  SettingsEffects effects;
  effects.write = [&](const std::string& value, K key) {
    calls.push_back(std::string(DescribeSetting(key).name) + "=" + value);
    return true;
  };
  effects.autorun = [&](bool on) {
    calls.push_back(on ? "autorun on" : "autorun off");
    return true;
  };
  effects.verbs = [&](bool on) {
    calls.push_back(on ? "verbs on" : "verbs off");
    return true;
  };
  effects.showIndicators = [&] { calls.push_back("indicators"); };
  SettingsForm form = SampleForm();
  form.AutoRun = 0;
  ASSERT_TRUE(ConfirmSettingsForm(form, effects).Ok());
  ASSERT_EQ(calls.size(), 22u);
  EXPECT_EQ(calls[0], "VaroZevav=1");
  EXPECT_EQ(calls[1], "AutoRun=0");
  EXPECT_EQ(calls[2], "autorun off");
  // Greyed AutoTray=2 from SampleForm reaches the writer as "0".
  EXPECT_EQ(calls[3], "AutoTray=0");
  EXPECT_EQ(calls[18], "AutoUpdateIntervel=5");
  EXPECT_EQ(calls[19], "RightClickMenu=1");
  EXPECT_EQ(calls[20], "verbs on");
  EXPECT_EQ(calls[21], "indicators");
}

// Every key write fails, so Ok is false and the message names each failing key as "[Section]
// name"; the first and last keys are checked. The indicators are still shown, and Stored gives "".
TEST_F(Confirm, UnwritableSettingsFileIsReportedNotSaved) {
  // A folder where the file should be fails every write, for root too.
  std::filesystem::remove(program.Path("Settings.ini"));
  std::filesystem::create_directory(program.Path("Settings.ini"));
  bool indicatorsShown = false;
  const SettingsConfirmResult result =
      ConfirmSettingsForm(SampleForm(), SettingsEffects::System([&] { indicatorsShown = true; }));
  EXPECT_FALSE(result.Ok());
  EXPECT_NE(result.Message(), "设置已保存。");
  EXPECT_NE(result.Message().find("[Normal] VaroZevav"), std::string::npos) << result.Message();
  EXPECT_NE(result.Message().find("[Update] AutoUpdateIntervel"), std::string::npos);
  EXPECT_TRUE(indicatorsShown);  // they show what the file really holds
  EXPECT_EQ(Stored(K::VaroZevav), "");
}

TEST_F(Confirm, StartUpEntryOrActionsThatCannotBeWrittenAreReported) {
  // A plain file set as both XDG homes prevents the folders from being made. failed then lists the
  // autostart message and the right-click message, in that order.
  const std::string blocker = xdg.dir().Write("blocker", "a file where a folder should be");
  ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
  ::setenv("XDG_DATA_HOME", blocker.c_str(), 1);
  const SettingsConfirmResult result = ConfirmSettingsForm(SampleForm(), SettingsEffects::System({}));
  EXPECT_EQ(result.failed, (std::vector<std::string>{"开机自启动项未能写入", "右键菜单项未能写入"}));
  // A failed autostart or action write does not stop Settings.ini from being written.
  EXPECT_EQ(Stored(K::AutoRun), "1");  // the file itself was written
}

}  // namespace
}  // namespace zq
