// The context-menu result window driven by the hand-off poll, and the tray
// icon with its menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include "CapturedUrls.h"
#include "gui/DesktopApp.h"
#include "gui/FormRightClickScanResult.h"
#include "gui/FormScan.h"
#include "gui/GuiWindows.h"
#include "gui/TrayIcon.h"
#include "scan/FakeRunView.h"
#include "scan/HandOff.h"
#include "scan/HandOffPoll.h"
#include "scan/ScanTestSupport.h"
#include "storage/Profile.h"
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

// Acts on each result window shortly after it is shown. A window still shown
// a few seconds later is closed with its button, so a fault ends the test
// instead of hanging it, and is counted.
class ShownResultWindows : public QObject {
 public:
  explicit ShownResultWindows(std::function<void(FormRightClickScanResult&)> act) : act_(std::move(act)) {}
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* window = qobject_cast<FormRightClickScanResult*>(object);
    if (!window || event->type() != QEvent::Show) return false;
    const int showing = ++shown;
    QTimer::singleShot(50, window, [this, window] { act_(*window); });
    QTimer::singleShot(3000, window, [this, window, showing] {
      if (!window->isVisible() || shown != showing) return;
      ++rescued;
      window->RunCloseAction();
    });
    return false;
  }
  int shown = 0;
  int rescued = 0;

 private:
  std::function<void(FormRightClickScanResult&)> act_;
};

// However a result window goes, without its own button too, its request is
// done and the batch goes on with the next one.
TEST_F(RightClickResultWindow, AWindowGoneWithoutItsButtonLetsTheBatchGoOn) {
  struct Case {
    const char* how;
    std::function<void(FormRightClickScanResult&)> close;
  };
  const std::vector<Case> cases = {
      {"closed by the window manager", [](FormRightClickScanResult& w) { w.windowHandle()->close(); }},
      {"native window destroyed", [](FormRightClickScanResult& w) { w.windowHandle()->destroy(); }},
      // Another X client destroyed it: the toolkit still takes it for shown.
      {"destroyed behind the toolkit's back",
       [](FormRightClickScanResult& w) {
         FormRightClickScanResult::NativeWindowGoneCheck() = [&w](const QWidget& asked) {
           return &asked == &w;
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(HandOffRequest(WriteCleanPe("one.exe")));
    ASSERT_TRUE(HandOffRequest(WriteCleanPe("two.exe")));
    RightClickResultWindows windows;
    HandOffPoll poll(runner, windows);
    ShownResultWindows watch(c.close);
    qApp->installEventFilter(&watch);
    poll.Tick();
    qApp->removeEventFilter(&watch);
    FormRightClickScanResult::NativeWindowGoneCheck() = {};
    EXPECT_EQ(watch.shown, 2);
    EXPECT_EQ(watch.rescued, 0) << "a window gone without its button held the batch";
    EXPECT_FALSE(HandOffBatchTaken());
    EXPECT_EQ(ReadIniValue(home.Path("RCS.ini"), "Normal", "RC"), "0");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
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

// 官方网站 opens the web site of Settings.ini only when it is a web address:
// a file or another scheme written there must never reach the desktop's opener.
TEST(TrayMenuTest, HomepageOpensNothingButAWebAddress) {
  test::TempProgramFolder folder;
  RegisterGuiWindows();
  test::WriteSolidSkin(kDefaultSkinName, Qt::blue);
  SetCurrentSkinName(kDefaultSkinName);
  test::CapturedUrls captured;
  {
    DesktopApp desktop;
    const std::vector<std::pair<std::string, std::vector<QString>>> cases = {
        {"http://127.0.0.1:8080", {"http://127.0.0.1:8080/"}},
        {"https://example.invalid/", {"https://example.invalid/"}},
        {"file://" + folder.Path("page.html"), {}},
        {"javascript:alert(1)", {}},
        {"ftp://127.0.0.1/", {}},
    };
    for (const auto& [site, opened] : cases) {
      SCOPED_TRACE(site);
      WriteSetting(SettingKey::WebSite, site);
      captured.urls.clear();
      desktop.Menu()->Action(TrayMenu::Item::Homepage)->trigger();
      EXPECT_EQ(captured.urls, opened);
    }
  }
  test::DeleteAllForms();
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
