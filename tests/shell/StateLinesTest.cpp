/*
 * Checks the indicator lines built from the settings file. Seven switch lines each carry a label,
 * an indicator name, an on flag and a text, and an eighth line shows the virus action. Values go
 * in through WriteSetting into a temporary program folder, and each call to SettingIndicatorLines
 * reads them back from the file. The file also covers the active-defense texts for each guard link
 * and the installed versions read from Version.ini.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/StateLines.h"
#include "storage/Settings.h"
#include "support/TempDir.h"

namespace zq {
namespace {

class StateLinesTest : public ::testing::Test {
 protected:
  // ASSERT stops the test if a write fails, so a later check never runs against a file the write
  // did not change.
  void Set(SettingKey key, const std::string& value) { ASSERT_TRUE(WriteSetting(key, value)); }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& line : SettingIndicatorLines()) texts.push_back(line.text);
    return texts;
  }
  test::TempProgramFolder home;
};

// Each switch is turned on in turn with the others off, so a text or flag that belongs to the
// wrong line shows up as a mismatch at its index.
TEST_F(StateLinesTest, EachSwitchGivesItsTextAndIndicatorInTheWindowsOrder) {
  struct Case {
    SettingKey key;
    const char* onValue;
    const char* offValue;
    const char* label;
    const char* indicator;
    const char* onText;
    const char* offText;
  };
  const std::vector<Case> cases = {
      {SettingKey::AutoUpdate, "1", "0", "LabelAutoUpdateState", "ImageAutoUpdate", "自动升级：已启用",
       "自动升级：已禁用"},
      {SettingKey::CloudSecurity, "1", "0", "LabelCloud", "ImageCloud", "云安全防护：已启用",
       "云安全防护：未启用"},
      {SettingKey::NormalLevel, "True", "False", "LabelShieldLevel", "ImageShieldLevel", "系统防护级别：正常",
       "系统防护级别：严格"},
      {SettingKey::AutoRun, "1", "0", "LabelAutorun", "ImageAutoRun", "开机自启动：已启用",
       "开机自启动：未启用"},
      {SettingKey::AutoTray, "1", "0", "LabelAutoMin", "ImageAutoMin", "开机最小化：已启用",
       "开机最小化：未启用"},
      {SettingKey::VaroZevav, "1", "0", "LabelShieldSelf", "ImageShieldSelf", "自我保护：已启用",
       "自我保护：未启用"},
      {SettingKey::RightClickMenu, "1", "0", "LabelRightClickMenu", "ImageRightClickMenu",
       "关联右键菜单：已启用", "关联右键菜单：未启用"},
  };
  // All switches start off, so that exactly one is on in each pass.
  for (const auto& c : cases) Set(c.key, c.offValue);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    Set(cases[i].key, cases[i].onValue);
    const auto lines = SettingIndicatorLines();
    // Seven switch lines plus the virus-action line, which comes last.
    ASSERT_EQ(lines.size(), 8u);
    for (size_t j = 0; j < cases.size(); ++j) {
      EXPECT_STREQ(lines[j].label, cases[j].label);
      EXPECT_STREQ(lines[j].indicator, cases[j].indicator);
      EXPECT_EQ(lines[j].on, i == j);
      EXPECT_EQ(lines[j].text, i == j ? cases[j].onText : cases[j].offText);
    }
    EXPECT_STREQ(lines[7].label, "LabelActionWhenDetectVirus");
    EXPECT_STREQ(lines[7].indicator, "");
    // Switched back off so that the next pass again starts with everything off.
    Set(cases[i].key, cases[i].offValue);
  }
}

// A switch is on only at the number one. "2", a greyed box, is off, while "01" counts as on, so
// the value is read as a number, not compared as text.
TEST_F(StateLinesTest, ASwitchIsOnOnlyAtOne) {
  Set(SettingKey::CloudSecurity, "2");  // a greyed check box
  EXPECT_FALSE(SettingIndicatorLines()[1].on);
  Set(SettingKey::CloudSecurity, "01");
  EXPECT_TRUE(SettingIndicatorLines()[1].on);
}

// The four choices are taken in the order Clear, Alert, Ignore, Quarantine, and the last one set
// wins. For example, {true, false, true, true} gives quarantine. When none is set the text is left
// as it was, which here is empty.
TEST_F(StateLinesTest, TheLastActionChoiceThatIsSetWins) {
  struct Case {
    bool clear, alert, ignore, quarantine;
    const char* text;
  };
  const std::vector<Case> cases = {
      {true, false, false, false, "检测到病毒处理方式：自动清除"},
      {false, true, false, false, "检测到病毒处理方式：询问"},
      {false, false, true, false, "检测到病毒处理方式：忽略"},
      {false, false, false, true, "检测到病毒处理方式：隔离"},
      {true, true, false, false, "检测到病毒处理方式：询问"},
      {true, false, true, true, "检测到病毒处理方式：隔离"},
      {false, true, true, false, "检测到病毒处理方式：忽略"},
      {false, false, false, false, ""},  // none set: the label keeps what it shows
  };
  const auto word = [](bool b) { return b ? "True" : "False"; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Set(SettingKey::ClearVirus, word(c.clear));
    Set(SettingKey::AlertVirus, word(c.alert));
    Set(SettingKey::IgnoreVirus, word(c.ignore));
    Set(SettingKey::QuarantineVirus, word(c.quarantine));
    EXPECT_EQ(Texts().back(), c.text);
  }
}

// Nothing claims active defense while it is not on, and each way of being
// off says why.
TEST(ActiveDefenseStateTest, OnlyAConnectedGuardIsShownAsOn) {
  // Only kConnected reports on. Each of the four off states must avoid both "on" phrases in its
  // line, tagline and tray tip, and must carry a shield note.
  const auto on = ActiveDefenseState(GuardLink::kConnected);
  EXPECT_TRUE(on.line.on);
  EXPECT_NE(on.tagline.find("主动防御 · 实时守护"), std::string::npos);
  EXPECT_TRUE(on.shieldNote.empty());
  std::vector<std::string> reasons;
  for (const GuardLink link : {GuardLink::kOff, GuardLink::kNoGuard, GuardLink::kRefused, GuardLink::kLost}) {
    const auto off = ActiveDefenseState(link);
    SCOPED_TRACE(off.line.text);
    EXPECT_FALSE(off.line.on);
    for (const std::string& shown : {off.line.text, off.tagline, off.trayTip}) {
      EXPECT_EQ(shown.find("实时守护"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("已开启"), std::string::npos) << shown;
    }
    EXPECT_NE(off.tagline, on.tagline);
    EXPECT_NE(off.trayTip, on.trayTip);
    EXPECT_FALSE(off.shieldNote.empty());
    reasons.push_back(off.line.text);
  }
  // After sorting, unique returns end() only when no two off texts are equal.
  std::sort(reasons.begin(), reasons.end());
  EXPECT_EQ(std::unique(reasons.begin(), reasons.end()), reasons.end()) << "two reasons read alike";
}

// With no Version.ini both versions are empty. Values lose their surrounding blanks, so " 1.0.2 "
// becomes "1.0.2", and WholeVersion plays no part.
TEST_F(StateLinesTest, VersionsAreShownAsReadAndEmptyWhenMissing) {
  EXPECT_EQ(ReadInstalledVersions().software, "");
  EXPECT_EQ(ReadInstalledVersions().signature, "");
  home.Write(
      "Version.ini",
      "[Version]\r\nWholeVersion=100002\r\nSoftwareVersion= 1.0.2 \r\nSignatureVersion=2026.12.01\r\n");
  EXPECT_EQ(ReadInstalledVersions().software, "1.0.2");
  EXPECT_EQ(ReadInstalledVersions().signature, "2026.12.01");
}

}  // namespace
}  // namespace zq
