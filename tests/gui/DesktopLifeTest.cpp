// The context-menu result window driven by the hand-off poll, and the tray
// icon with its menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "gui/DesktopApp.h"
#include "gui/FormRightClickScanResult.h"
#include "gui/FormScan.h"
#include "gui/GuiWindows.h"
#include "gui/TrayIcon.h"
#include "scan/FakeRunView.h"
#include "scan/HandOff.h"
#include "scan/HandOffPoll.h"
#include "scan/ScanTestSupport.h"
#include "shell/ShowRequest.h"
#include "storage/Settings.h"
#include "support/qt/UiTestSupport.h"
#include "ui/FormRegistry.h"
#include "ui/SkinButton.h"
#include "ui/Skins.h"

namespace zq {
namespace {

class RightClickResultWindow : public ::testing::Test, protected test::ScanFixture {
 protected:
  RightClickResultWindow() {
    RegisterGuiWindows();
    test::WriteSolidSkin(kDefaultSkinName, Qt::blue);
    SetCurrentSkinName(kDefaultSkinName);
    WriteScanSettings({.IgnoreVirus = true});
    WriteSetting(SettingKey::CheckLowCPU, "0");
    home.Write("RCS.ini", "[Normal]\r\nWRFlag=0\r\nRC=0\r\n");
  }
  ~RightClickResultWindow() override {
    FormRightClickScanResult::ShowHook() = nullptr;
    ReleaseHandOffBatch();
    test::DeleteAllForms();
  }

  FormRightClickScanResult* Window() {
    return static_cast<FormRightClickScanResult*>(LoadForm("FormRightClickScanResult"));
  }

  test::FakeRunView main;
  FolderTree folderTree;
  ScanRunner runner{main, run, folders, folderTree};
};

TEST_F(RightClickResultWindow, EachRequestShowsItsOwnListAtTheEnd) {
  const std::string virus = WriteVirus("v.exe", "Trojan.Menu");
  const std::string clean = WriteCleanPe("c.exe");
  ASSERT_TRUE(HandOffRequest(virus));
  ASSERT_TRUE(HandOffRequest(clean));
  RightClickResultWindows windows;
  std::vector<std::vector<QString>> shown;
  std::vector<FormRightClickScanResult*> seen;
  FormRightClickScanResult::ShowHook() = [&shown, &seen](FormRightClickScanResult& w) {
    seen.push_back(&w);
    std::vector<QString> rows;
    for (int r = 0; r < w.RightClickRowCount(); ++r) {
      rows.push_back(w.Rows()->Text(r, 0) + " " + w.Rows()->Text(r, 1) + " " + w.Rows()->Text(r, 2));
    }
    shown.push_back(rows);
  };

  HandOffPoll poll(runner, windows);
  poll.Tick();

  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], std::vector<QString>{QString::fromStdString("1 " + virus + " Trojan.Menu")});
  EXPECT_EQ(shown[1], std::vector<QString>{QString::fromStdString("1 " + clean + " 安全")});
  // Each request had a window of its own: the first was closed (and so
  // unloaded) before the second was opened.
  EXPECT_FALSE(seen.empty());
  EXPECT_FALSE(HandOffBatchTaken());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(windows.Current(), nullptr) << "closed windows are unloaded";
}

TEST_F(RightClickResultWindow, ListHeadersAndTheOkButtonClose) {
  FormRightClickScanResult* window = Window();
  window->OpenRightClickResult();
  window->AddRightClickRow("1", "/x", "安全");
  auto* list = window->findChild<QTreeView*>(QStringLiteral("ListViewScanResult"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "ID");
  EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), "文件");
  EXPECT_EQ(list->model()->headerData(2, Qt::Horizontal).toString(), "扫描结果");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  QTest::mouseClick(window->CommandUnload(), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  // The next request starts with an empty list.
  window->OpenRightClickResult();
  EXPECT_EQ(window->RightClickRowCount(), 0);
}

TEST(TrayMenuTest, ItemsInOrderAndOnlyWiredOnesEnabled) {
  TrayMenu menu;
  QStringList captions;
  for (QAction* a : menu.actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(captions.join(' '), "关于 - 官方网站 - 设置 - 隔离区 黑白名单 升级 - 退出");
  EXPECT_FALSE(menu.Action(TrayMenu::Item::About)->isEnabled());

  int abouts = 0;
  menu.SetCommand(TrayMenu::Item::About, [&abouts] { ++abouts; });
  menu.Action(TrayMenu::Item::About)->trigger();
  EXPECT_EQ(abouts, 1);

  // Exit: disabled during a scan run, whenever it was wired.
  menu.EnableExit(false);
  menu.SetCommand(TrayMenu::Item::Exit, [] {});
  EXPECT_FALSE(menu.Action(TrayMenu::Item::Exit)->isEnabled());
  menu.EnableExit(true);
  EXPECT_TRUE(menu.Action(TrayMenu::Item::Exit)->isEnabled());
}

TEST(TrayIconTest, ActivationsAndATrayThatIsNotThere) {
  test::TempProgramFolder folder;
  TrayMenu menu;
  TrayIcon icon(&menu);
  QSignalSpy restore(&icon, &TrayIcon::RestoreRequested);
  icon.Activate(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(restore.count(), 1);
  icon.Activate(QSystemTrayIcon::Trigger);
  // Only a tray that cannot report double-clicks restores on one click.
  EXPECT_EQ(restore.count(), TrayIcon::TrayReportsDoubleClicks() ? 1 : 2);
  icon.Activate(QSystemTrayIcon::MiddleClick);
  EXPECT_EQ(restore.count(), TrayIcon::TrayReportsDoubleClicks() ? 1 : 2);

  // The offscreen platform has no tray: the icon waits for one.
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this session has a tray";
  QSignalSpy appeared(&icon, &TrayIcon::Appeared);
  icon.Add();
  EXPECT_FALSE(icon.Shown());
  EXPECT_EQ(appeared.count(), 0);
  icon.Remove();
}

}  // namespace
}  // namespace zq

namespace zq {
namespace {

// The composition root where no tray is (as on the offscreen platform): the
// title strip offers the tray menu, and a second start without a path
// brings the window back.
TEST(DesktopWithoutTray, OffersTheMenuAndShowsTheWindowToASecondStart) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this session has a tray";
  test::TempProgramFolder folder;
  test::WriteSolidSkin(kDefaultSkinName, Qt::blue);
  SetCurrentSkinName(kDefaultSkinName);
  RegisterGuiWindows();
  {
    DesktopApp desktop;
    FormScan* main = desktop.MainWindow();
    desktop.AddTrayIcon();
    ASSERT_TRUE(main->TrayMenuButton()->isVisibleTo(main));
    QTest::mouseClick(main->TrayMenuButton(), Qt::LeftButton);
    EXPECT_TRUE(desktop.Menu()->isVisible());
    desktop.Menu()->hide();

    main->hide();
    desktop.EnableHandOffPolling(true);
    ASSERT_TRUE(RequestShowWindow());
    EXPECT_TRUE(QTest::qWaitFor([main] { return main->isVisible(); }, 3000));
    EXPECT_FALSE(folder.Exists("ZQ.show"));  // taken, once
    desktop.EnableHandOffPolling(false);
  }
  test::DeleteAllForms();
}

TEST(SignaturesIncomplete, TheSecurityPageSaysSoBesideTheVersion) {
  test::TempProgramFolder folder;
  folder.Write("Version.ini",
               "[Version]\r\nWholeVersion=1\r\nSoftwareVersion=1.0\r\nSignatureVersion=2026.12\r\n");
  test::WriteSolidSkin(kDefaultSkinName, Qt::blue);
  FormScan main;
  main.ShowSignaturesIncomplete(true);
  EXPECT_EQ(main.Label("LabelSignatureVersion")->text(), "2026.12（不完整）");
  main.ShowSignaturesIncomplete(false);
  EXPECT_EQ(main.Label("LabelSignatureVersion")->text(), "2026.12");
}

}  // namespace
}  // namespace zq
