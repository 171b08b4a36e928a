// The settings dialog and the quarantine manager, driven through the real
// windows offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "gui/FormQuarantine.h"
#include "gui/FormSetting.h"
#include "gui/GuiWindows.h"
#include "scan/Quarantine.h"
#include "storage/Profile.h"
#include "support/TempDir.h"
#include "support/XdgFolders.h"
#include "support/qt/UiTestSupport.h"
#include "ui/FormRegistry.h"
#include "ui/ImageArray.h"
#include "ui/MessageBox.h"
#include "ui/SkinButton.h"
#include "ui/Skins.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

// Fixture for every window test here. It clears recorded message boxes before and after each test,
// and it writes a solid blue skin under the default name and makes that skin current. The base
// constructor runs before derived members such as `dialog` are built, so the skin is in place when
// any window loads it.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    MessageBoxHook::Reset();
    test::WriteSolidSkin(kDefaultSkinName, Qt::blue);
    SetCurrentSkinName(kDefaultSkinName);
  }
  // Message box state is global, so it is reset again here; otherwise answers or texts recorded by
  // this test would show up in the next one.
  ~WindowTest() override { MessageBoxHook::Reset(); }
  // Texts of the message boxes shown so far, in the order they were asked; tests check emptiness,
  // the size or the last entry.
  std::vector<QString> Asked() const { return MessageBoxHook::AskedTexts(); }

  test::TempProgramFolder program;
  test::XdgFolders xdg;
};

// On the box itself: a click beside a short caption misses the button.
void ClickBox(QWidget* box) {
  // x = 8 lands on the indicator at the left edge, and y is the vertical middle. The QTest default
  // point is the widget centre, which can fall past the caption text.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Writes a Settings.ini with the tray and context-menu options off and Clear chosen as the virus
// action. It counts indicator refreshes and loads the dialog from that file before each test body
// runs.
class SettingDialog : public WindowTest {
 protected:
  SettingDialog() {
    // These values are the ones the first test checks. ClearVirus=True selects OptionClear, and
    // AutoUpdateIntervel=5 selects the "5" entry.
    program.Write("Settings.ini",
                  "[Normal]\r\nSkin=经典蓝\r\nAutoTray=0\r\nRightClickMenu=0\r\n[Scan]\r\nClearVirus=True\r\n"
                  "AlertVirus=False\r\nIgnoreVirus=False\r\nQuarantineVirus=False\r\n"
                  "[Update]\r\nAutoUpdateIntervel=5\r\n");
    // Ok is expected to call this once and Cancel never, so the counter tells whether the dialog
    // treated a close as a save.
    FormSetting::SetShowSettingIndicators([this] { ++indicatorCalls; });
    // Load reads the file written just above, so the two steps cannot swap.
    dialog.Load();
  }
  ~SettingDialog() override {
    // Both hooks are static and capture this fixture; clearing them stops a later test from
    // calling into a destroyed object.
    FormSetting::SetShowSettingIndicators({});
    FormSetting::ShowHook() = {};
  }
  template <typename T>
  T* Control(const char* name) {
    // Looks up a child by object name. The result is null when no child of type T has that name,
    // and the test would then crash at the dereference.
    return dialog.findChild<T*>(QString::fromUtf8(name));
  }
  // Opens the dialog as the user does, acting on it through `act`.
  void OpenWith(std::function<void(FormSetting&)> act) {
    // Open calls the hook with the shown dialog, so `act` runs while the dialog is up. The hook is
    // cleared afterwards so that a later Open does not replay the same actions.
    FormSetting::ShowHook() = std::move(act);
    dialog.Open();
    FormSetting::ShowHook() = {};
  }

  int indicatorCalls = 0;
  FormSetting dialog;
};

// The Scan tab starts selected: its image shows index 0 and the other tabs show index 1.
TEST_F(SettingDialog, OpensOnTheScanPageWithTheFilesValues) {
  EXPECT_EQ(dialog.CurrentPage(), FormSetting::Page::Scan);
  EXPECT_TRUE(dialog.PageWidget(FormSetting::Page::Scan)->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.PageWidget(FormSetting::Page::General)->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.Images("ImageScan")->VisibleIndex(), 0);
  EXPECT_EQ(dialog.Images("ImageGeneral")->VisibleIndex(), 1);
  EXPECT_TRUE(Control<QRadioButton>("OptionClear")->isChecked());
  EXPECT_EQ(Control<QComboBox>("ComboAutoUpdateInterval")->currentText(), "5");
  EXPECT_EQ(Control<QComboBox>("ComboAutoCloseAlertInterval")->count(), 4);
}

// Neither interval box is editable. Typing "abc" may at most jump to an entry, so findText must
// still find the current text; -1 would mean free text got in.
TEST_F(SettingDialog, IntervalBoxesChooseFromTheirListOnly) {
  for (const char* name : {"ComboAutoUpdateInterval", "ComboAutoCloseAlertInterval"}) {
    QComboBox* combo = Control<QComboBox>(name);
    EXPECT_FALSE(combo->isEditable()) << name;
    // Typing picks an entry at most; it never puts other text into the box.
    combo->setFocus();
    QTest::keyClicks(combo, "abc");
    EXPECT_NE(combo->findText(combo->currentText()), -1) << name;
  }
  EXPECT_EQ(Control<QCheckBox>("CheckLowCPU")->text(), QStringLiteral("降低扫描时程序优先级，以减少CPU占用"));
}

// Values missing from the lists fall back to fixed entries. An alert interval of 7 shows "5", and
// an update interval of "abc" shows "3".
TEST_F(WindowTest, IntervalsOutsideTheListShowTheShippedValue) {
  program.Write("Settings.ini",
                "[Shield]\r\nAutoCloseAlertMessageInterval=7\r\n[Update]\r\nAutoUpdateIntervel=abc\r\n");
  FormSetting dialog;
  dialog.Load();
  EXPECT_EQ(dialog.findChild<QComboBox*>("ComboAutoCloseAlertInterval")->currentText(), "5");
  EXPECT_EQ(dialog.findChild<QComboBox*>("ComboAutoUpdateInterval")->currentText(), "3");
}

// Keys as the dialog gets them: at the focused control, passed up when it
// does not take them.
void Key(QWidget* window, Qt::Key key) {
  // The focused control gets the key first, and Qt passes an ignored key up to its parents. With
  // nothing focused, the key goes to the window itself.
  QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, key);
}

// Esc closes the dialog without writing the AutoTray change and asks nothing. The second opening
// only presses Return, yet AutoTray becomes "1": the box ticked before Esc was still ticked in the
// control and is saved now.
TEST_F(SettingDialog, EscCancelsAndEnterConfirmsFromAnyControl) {
  OpenWith([this](FormSetting& shown) {
    QTest::mouseClick(shown.Images("ImageGeneral"), Qt::LeftButton, {}, QPoint(5, 5));
    ClickBox(Control<QCheckBox>("CheckAutoTray"));
    Control<QCheckBox>("CheckAutoTray")->setFocus();
    Key(&shown, Qt::Key_Escape);
  });
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(ReadIniValue(SettingsPath(), "Normal", "AutoTray"), "0");
  EXPECT_TRUE(Asked().empty());

  OpenWith([this](FormSetting& shown) {
    QTest::mouseClick(shown.Images("ImageUpdate"), Qt::LeftButton, {}, QPoint(5, 5));
    Control<QComboBox>("ComboAutoUpdateInterval")->setFocus();
    Key(&shown, Qt::Key_Return);
  });
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(ReadIniValue(SettingsPath(), "Normal", "AutoTray"), "1");
  EXPECT_EQ(Asked(), std::vector<QString>{QStringLiteral("设置已保存。")});
}

// A tab click swaps which page is visible and which tab image shows index 0.
TEST_F(SettingDialog, TabClickShowsItsPage) {
  QTest::mouseClick(dialog.Images("ImageUpdate"), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(dialog.CurrentPage(), FormSetting::Page::Update);
  EXPECT_TRUE(dialog.PageWidget(FormSetting::Page::Update)->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.PageWidget(FormSetting::Page::Scan)->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.Images("ImageUpdate")->VisibleIndex(), 0);
  EXPECT_EQ(dialog.Images("ImageScan")->VisibleIndex(), 1);
}

// Cancel leaves the file and the indicator count alone but keeps the ticked box in the control,
// and a later Load keeps it too. Choosing Quarantine clears Clear as a radio group does, and Ok
// then writes both keys, refreshes the indicators once and shows one saved box.
TEST_F(SettingDialog, CancelKeepsTheChangeInTheControlsAndOkWritesIt) {
  OpenWith([this](FormSetting& shown) {
    QTest::mouseClick(shown.Images("ImageGeneral"), Qt::LeftButton, {}, QPoint(5, 5));
    ClickBox(Control<QCheckBox>("CheckAutoTray"));
    QTest::mouseClick(shown.CommandCancel(), Qt::LeftButton);
  });
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(ReadIniValue(SettingsPath(), "Normal", "AutoTray"), "0");
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(indicatorCalls, 0);

  dialog.Load();  // a new skin loads it again: the change stays
  OpenWith([this](FormSetting& shown) {
    EXPECT_TRUE(Control<QCheckBox>("CheckAutoTray")->isChecked());
    QTest::mouseClick(shown.Images("ImageScan"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(Control<QRadioButton>("OptionQuarantine")->isVisible());
    ClickBox(Control<QRadioButton>("OptionQuarantine"));
    EXPECT_FALSE(Control<QRadioButton>("OptionClear")->isChecked());
    QTest::mouseClick(shown.CommandOK(), Qt::LeftButton);
  });
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(ReadIniValue(SettingsPath(), "Normal", "AutoTray"), "1");
  EXPECT_EQ(ReadIniValue(SettingsPath(), "Scan", "QuarantineVirus"), "True");
  EXPECT_EQ(ReadIniValue(SettingsPath(), "Scan", "ClearVirus"), "False");
  EXPECT_EQ(indicatorCalls, 1);
  EXPECT_EQ(Asked(), (std::vector<QString>{"设置已保存。"}));
}

// Ticking the context-menu box and pressing Ok creates two action files under the XDG data folder.
// Unticking it and pressing Ok removes both.
TEST_F(SettingDialog, ContextMenuBoxCreatesAndRemovesBothActions) {
  const std::string folderAction = xdg.Data("kio/servicemenus/zq-scan-folder.desktop");
  const std::string fileAction = xdg.Data("nemo/actions/zq-scan-file.nemo_action");
  OpenWith([this](FormSetting& shown) {
    QTest::mouseClick(shown.Images("ImageGeneral"), Qt::LeftButton, {}, QPoint(5, 5));
    ClickBox(Control<QCheckBox>("CheckEnableRightClickMenu"));
    QTest::mouseClick(shown.CommandOK(), Qt::LeftButton);
  });
  EXPECT_TRUE(fs::exists(folderAction));
  EXPECT_TRUE(fs::exists(fileAction));
  OpenWith([this](FormSetting& shown) {
    ClickBox(Control<QCheckBox>("CheckEnableRightClickMenu"));
    QTest::mouseClick(shown.CommandOK(), Qt::LeftButton);
  });
  EXPECT_FALSE(fs::exists(folderAction));
  EXPECT_FALSE(fs::exists(fileAction));
}

// A directory in place of Settings.ini makes the write fail. The only box then starts with the
// failure text rather than the saved text.
TEST_F(SettingDialog, FailedWriteIsSaidInsteadOfSaved) {
  fs::remove(program.Path("Settings.ini"));
  fs::create_directory(program.Path("Settings.ini"));
  OpenWith([](FormSetting& shown) { QTest::mouseClick(shown.CommandOK(), Qt::LeftButton); });
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_TRUE(Asked()[0].startsWith("以下设置未能保存")) << Asked()[0].toStdString();
}

// OpenLoaded returns the same instance both times and fills it only on the first call. AutoTray=0
// written in between is never read, so the hook sees a ticked box on both calls. DeleteAllForms
// removes that instance so later tests start from nothing.
TEST_F(WindowTest, TheProgramHasOneSettingsDialogFilledOnce) {
  program.Write("Settings.ini", "[Normal]\r\nAutoTray=1\r\n");
  RegisterGuiWindows();
  std::vector<FormSetting*> opened;
  FormSetting::ShowHook() = [&](FormSetting& shown) {
    opened.push_back(&shown);
    EXPECT_TRUE(shown.findChild<QCheckBox*>("CheckAutoTray")->isChecked());
  };
  FormSetting::OpenLoaded();
  program.Write("Settings.ini", "[Normal]\r\nAutoTray=0\r\n");  // not read again
  FormSetting::OpenLoaded();
  FormSetting::ShowHook() = {};
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], opened[1]);
  EXPECT_FALSE(opened[0]->isVisible());
  test::DeleteAllForms();
}

// Quarantined files come from a separate temp folder, while the quarantine folder lives inside the
// program folder.
class QuarantineWindow : public WindowTest {
 protected:
  QuarantineWindow() { fs::create_directory(program.Path("quarantine")); }
  ~QuarantineWindow() override { FormQuarantine::ShowHook() = {}; }
  // Writes a two-byte file and moves it into quarantine. A failed ASSERT here returns only from
  // this helper, not from the test.
  void Quarantine(const std::string& name) { ASSERT_TRUE(MoveToQuarantine(files.Write(name, "MZ"))); }
  // Column 0 holds the record key; records get "00001", "00002" and so on in the order they were
  // quarantined.
  static std::vector<QString> Keys(const FormQuarantine& window) {
    std::vector<QString> keys;
    for (int i = 0; i < window.List()->topLevelItemCount(); ++i)
      keys.push_back(window.List()->topLevelItem(i)->text(0));
    return keys;
  }
  void Select(FormQuarantine& window, int row) {
    window.List()->setCurrentItem(window.List()->topLevelItem(row));
  }
  test::TempDir files;
};

// Three records, with row 1 showing the original path of b.exe and an empty third column. Delete
// with no selection asks nothing, and answering No keeps all three rows. Answering Yes removes
// "00002" and leaves the others in order, and the question names the file's path.
TEST_F(QuarantineWindow, ListsRecordsAndDeletesTheSelectedOneAfterYes) {
  Quarantine("a.exe");
  Quarantine("b.exe");
  Quarantine("c.exe");
  bool shown = false;
  FormQuarantine::ShowHook() = [&](FormQuarantine& window) {
    shown = true;
    ASSERT_EQ(Keys(window), (std::vector<QString>{"00001", "00002", "00003"}));
    EXPECT_EQ(window.List()->topLevelItem(1)->text(1), QString::fromStdString(files.Path("b.exe")));
    EXPECT_EQ(window.List()->topLevelItem(1)->text(2), "");

    QTest::mouseClick(window.CommandDelete(), Qt::LeftButton);  // none selected: nothing asked
    EXPECT_TRUE(Asked().empty());

    Select(window, 1);
    MessageBoxHook::SetNextAnswer(MessageAnswer::No);
    QTest::mouseClick(window.CommandDelete(), Qt::LeftButton);
    EXPECT_EQ(Keys(window).size(), 3u);
    Select(window, 1);
    MessageBoxHook::SetNextAnswer(MessageAnswer::Yes);
    QTest::mouseClick(window.CommandDelete(), Qt::LeftButton);
    EXPECT_EQ(Keys(window), (std::vector<QString>{"00001", "00003"}));
    EXPECT_EQ(Asked().back(), QString::fromStdString("确定要删除：" + files.Path("b.exe") + "吗？"));
  };
  FormQuarantine::Open();
  EXPECT_TRUE(shown);
}

// With no records, neither Restore nor Delete shows a box.
TEST_F(QuarantineWindow, EmptyListAsksNothing) {
  FormQuarantine::ShowHook() = [&](FormQuarantine& window) {
    QTest::mouseClick(window.CommandRestore(), Qt::LeftButton);
    QTest::mouseClick(window.CommandDelete(), Qt::LeftButton);
  };
  FormQuarantine::Open();
  EXPECT_TRUE(Asked().empty());
}

// The folder of the second file is removed, so its restore has nowhere to go. The first restore
// writes the file back and drops "00001", which leaves "00002" in row 0. The second restore keeps
// that row and says the file is still in quarantine.
TEST_F(QuarantineWindow, RestoreBringsTheFileBackAndAFailedOneSaysWhy) {
  Quarantine("back.exe");
  Quarantine("gone/lost.exe");
  fs::remove_all(files.Path("gone"));
  FormQuarantine::ShowHook() = [&](FormQuarantine& window) {
    MessageBoxHook::SetStandingAnswer(MessageAnswer::Yes);
    Select(window, 0);
    QTest::mouseClick(window.CommandRestore(), Qt::LeftButton);
    EXPECT_EQ(files.Read("back.exe"), "MZ");
    EXPECT_EQ(Keys(window), (std::vector<QString>{"00002"}));
    Select(window, 0);
    QTest::mouseClick(window.CommandRestore(), Qt::LeftButton);
    EXPECT_EQ(Keys(window), (std::vector<QString>{"00002"}));
    EXPECT_TRUE(Asked().back().contains("文件仍在隔离区")) << Asked().back().toStdString();
  };
  FormQuarantine::Open();
}

}  // namespace
}  // namespace zq
