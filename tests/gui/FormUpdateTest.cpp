// The update window driven through its buttons against a loopback update server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/FormUpdate.h"
#include "platform/Yield.h"
#include "support/TempDir.h"
#include "support/http/LoopbackHttpServer.h"
#include "support/qt/UiTestSupport.h"
#include "support/update/SignedUpdateSet.h"
#include "ui/MessageBox.h"
#include "ui/SkinButton.h"
#include "ui/Skins.h"

namespace zq {
namespace {

using test::HttpReply;
using test::PatternBody;
using Strings = std::vector<std::string>;

// The completion text, shown both in the box and in the message line.
constexpr const char* kCompleted = "升级完成。";

// A program folder with Version.ini at 100, the update server on loopback,
// message boxes answered, yields running the event loop (as in the program),
// and one update window on a clock the test moves by hand.
class FormUpdateTest : public ::testing::Test {
 protected:
  // `set` is built from `server`, which is declared before it and so is constructed first;
  // swapping the two members would hand `set` an unbuilt server.
  FormUpdateTest() : set(server) {
    test::WriteSolidSkin(kDefaultSkinName, Qt::darkCyan);
    SetCurrentSkinName(kDefaultSkinName);
    // Automatic update is off with a one-hour interval, pointed at the loopback server and the
    // set's public key. Version.ini at 100 makes any published 101 newer.
    Configure("0", "1");
    program.Write("Version.ini", "[Version]\r\nWholeVersion=100\r\n");
    MessageBoxHook::Reset();
    // Every box is answered Ok at once, so a run never waits on the user.
    MessageBoxHook::SetStandingAnswer(MessageAnswer::Ok);
    // Each yield in a run handles pending events, so clicks and repaints happen mid-run, and then
    // calls the test's probe. The previous handler is kept and restored in the destructor.
    previousYield_ = SetYieldHandler([this] {
      QApplication::processEvents();
      if (duringRun) duringRun();
    });
    FormUpdate::Host().refreshVersions = [this] { ++refreshes; };
    FormUpdate::Host().reloadSignatures = [this] { ++reloads; };
    FormUpdate::Host().requestRestart = [this] { ++restarts; };
  }
  ~FormUpdateTest() override {
    delete form;
    SetYieldHandler(previousYield_);
    FormUpdate::Host() = UpdateHostHooks{};
    FormUpdate::NoticeHook() = nullptr;
    MessageBoxHook::Reset();
  }

  // The server URL gets a trailing slash; the list is then fetched at /update/update.txt, which
  // ListRequests counts.
  void Configure(const std::string& autoUpdate, const std::string& hours) {
    program.Write("Settings.ini", "[Update]\r\nAutoUpdate=" + autoUpdate + "\r\nAutoUpdateIntervel=" + hours +
                                      "\r\n[Server]\r\nUpdateServer=" + server.Url() +
                                      "/\r\nUpdateKey=" + set.PublicKey() + "\r\n");
  }
  // The window loaded, and shown unless the test wants it hidden.
  void LoadWindow(bool shown) {
    // The window reads time only through this lambda, so the countdown moves only when a test
    // changes `now`.
    form = new FormUpdate(nullptr, [this] { return now; });
    form->Load();
    form->Runner().SetLimits(
        {std::chrono::milliseconds(400), std::chrono::milliseconds(400), std::chrono::milliseconds(0)});
    if (shown) form->show();
  }
  void ClickUpdate() { QTest::mouseClick(form->CommandUpdate(), Qt::LeftButton); }

  // Column 0 holds the row number, column 1 the file name and column 2 its progress or failure
  // text.
  QStringList Column(int column) const {
    QStringList out;
    for (int i = 0; i < form->ListViewUpdate()->topLevelItemCount(); ++i)
      out << form->ListViewUpdate()->topLevelItem(i)->text(column);
    return out;
  }
  Strings Asked() const {
    Strings out;
    for (const QString& text : MessageBoxHook::AskedTexts()) out.push_back(text.toStdString());
    return out;
  }
  // Counts fetches of the update list, which shows whether a countdown started a run.
  size_t ListRequests() const {
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.target == "/update/update.txt";
    return n;
  }

  test::TempProgramFolder program;
  test::LoopbackHttpServer server;
  test::SignedUpdateSet set;
  FormUpdate* form = nullptr;
  // Counted in seconds: adding 1 with a one-hour interval shows 59分59秒.
  std::int64_t now = 1000;
  // Probe called on every yield of a run; tests use it to look at or click the window mid-run.
  std::function<void()> duringRun;
  int refreshes = 0;
  int reloads = 0;
  int restarts = 0;

 private:
  std::function<void()> previousYield_;
};

// When idle, Update is enabled and Stop is not, the size matches the layout, and every direct
// child fits inside the window. RunCloseAction hides the window without setting delete-on-close.
TEST_F(FormUpdateTest, LoadsWithTheButtonsAndColumnsOfAnIdleWindow) {
  LoadWindow(true);
  EXPECT_TRUE(form->CommandUpdate()->Enabled());
  EXPECT_FALSE(form->CommandStop()->Enabled());
  EXPECT_EQ(form->CommandUpdate()->Caption(), QStringLiteral("检测更新"));
  EXPECT_EQ(form->CommandStop()->Caption(), QStringLiteral("停止更新"));
  QTreeWidgetItem* header = form->ListViewUpdate()->headerItem();
  EXPECT_EQ(header->text(1), QStringLiteral("文件"));
  EXPECT_EQ(header->text(2), QStringLiteral("升级进度"));
  EXPECT_EQ(form->size(), QSize(form->Layout().width, form->Layout().height));
  // Every control lies inside the window.
  for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    EXPECT_TRUE(form->rect().contains(child->geometry())) << child->objectName().toStdString();

  // Closing only hides it; the window stays for the next opening.
  form->RunCloseAction();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->testAttribute(Qt::WA_DeleteOnClose));
}

// Set 101 with two files fills rows 1 and 2, writes 0.sig and ends with one completion box and the
// same text in the message line. The probe sees the buttons swapped during the run. A second click
// finds 101 already installed, answers that nothing is needed and keeps the rows.
TEST_F(FormUpdateTest, NewerSetFillsTheRowsAndEndsWithTheCompletionBox) {
  set.Publish(101, {{"Version.ini", "[Version]\r\nWholeVersion=101\r\n"}, {"0.sig", PatternBody(3000)}});
  LoadWindow(true);
  bool sawRunningButtons = false;
  duringRun = [&] {
    sawRunningButtons |= !form->CommandUpdate()->Enabled() && form->CommandStop()->Enabled();
  };
  ClickUpdate();

  EXPECT_EQ(Column(0), (QStringList{"1", "2"}));
  EXPECT_EQ(Column(1), (QStringList{"Version.ini", "0.sig"}));
  EXPECT_EQ(Column(2), (QStringList{"100%", "100%"}));
  EXPECT_EQ(program.Read("0.sig"), PatternBody(3000));
  EXPECT_EQ(Asked(), Strings{kCompleted});
  EXPECT_EQ(form->LabelAutoUpdateMsg()->text(), QString::fromUtf8(kCompleted));
  EXPECT_TRUE(sawRunningButtons);
  EXPECT_TRUE(form->CommandUpdate()->Enabled());
  EXPECT_FALSE(form->CommandStop()->Enabled());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(restarts, 0);

  // The same set again: nothing to do, and the last list stays.
  ClickUpdate();
  EXPECT_EQ(Asked(), (Strings{kCompleted, "已是最新版本，无需升级。"}));
  EXPECT_EQ(Column(2), (QStringList{"100%", "100%"}));
}

// The server never answers, and the limits are raised to 5 s and 30 s. Stop is clicked on the 20th
// yield, so the run has already shown the connecting line. The run must return within 1 s of that
// click, well inside the limits, with no box shown.
TEST_F(FormUpdateTest, SilentServerShowsTheWaitAndStopEndsIt) {
  HttpReply silent;
  silent.neverReply = true;
  server.Serve("/update/update.txt", silent);
  LoadWindow(true);
  form->Runner().SetLimits(
      {std::chrono::milliseconds(5000), std::chrono::milliseconds(30000), std::chrono::milliseconds(0)});
  QString lineDuringWait;
  bool stopEnabledDuringWait = false;
  std::chrono::steady_clock::time_point clickedAt;
  int yields = 0;
  duringRun = [&] {
    if (++yields != 20) return;
    lineDuringWait = form->LabelAutoUpdateMsg()->text();
    stopEnabledDuringWait = form->CommandStop()->Enabled();
    clickedAt = std::chrono::steady_clock::now();
    QTest::mouseClick(form->CommandStop(), Qt::LeftButton);
  };
  ClickUpdate();
  EXPECT_LT(std::chrono::steady_clock::now() - clickedAt, std::chrono::seconds(1));
  EXPECT_EQ(lineDuringWait, QStringLiteral("正在连接升级服务器…"));
  EXPECT_TRUE(stopEnabledDuringWait);
  EXPECT_TRUE(Asked().empty());
  EXPECT_TRUE(form->CommandUpdate()->Enabled());
  EXPECT_FALSE(form->CommandStop()->Enabled());
}

// The second file comes in 200 pieces of 1 KiB with 2 ms between them, which leaves time to press
// Stop once its row first shows progress. The first row reads 100%, the second is short of it and
// the third is empty. No file is written, not even the finished 0.sig.
TEST_F(FormUpdateTest, StopButtonDuringTheSecondFileInstallsNothing) {
  HttpReply slow;
  slow.body = PatternBody(200 * 1024);
  slow.pieceSize = 1024;
  slow.pieceDelay = std::chrono::milliseconds(2);
  set.Publish(101, {{"0.sig", "a"}, {"1.sig", slow.body}, {"2.sig", "c"}});
  set.ServeFile("1.sig", slow);
  LoadWindow(true);
  bool clicked = false;
  duringRun = [&] {
    QTreeWidgetItem* second = form->ListViewUpdate()->topLevelItem(1);
    if (clicked || !second || second->text(2).isEmpty()) return;
    clicked = true;
    QTest::mouseClick(form->CommandStop(), Qt::LeftButton);
  };
  ClickUpdate();

  ASSERT_TRUE(clicked);
  EXPECT_EQ(Column(2).value(0), QStringLiteral("100%"));
  EXPECT_NE(Column(2).value(1), QStringLiteral("100%"));
  EXPECT_EQ(Column(2).value(2), QString());
  for (const char* name : {"0.sig", "1.sig", "2.sig"}) EXPECT_FALSE(program.Exists(name)) << name;
  EXPECT_TRUE(Asked().empty());
  EXPECT_TRUE(form->CommandUpdate()->Enabled());
  EXPECT_FALSE(form->CommandStop()->Enabled());
}

// A hash mismatch marks row 2 and names the file in both the box and the tooltip. A name outside
// the allowed files is refused before any download, so row 1 stays empty. A 404 marks the row 失败.
// In all three runs 0.sig keeps "old" and no host hook runs.
TEST_F(FormUpdateTest, RefusedOrFailedSetSaysWhichAndWhyInItsRowAndMessage) {
  program.Write("0.sig", "old");
  set.Publish(101, {{"0.sig", "new"}, {"1.sig", "x"}});
  set.ServeFile("1.sig", "y");  // another byte than signed
  LoadWindow(true);
  ClickUpdate();
  EXPECT_EQ(Column(2), (QStringList{"100%", "校验失败"}));
  const std::string refused = "升级已拒绝，未更改任何文件：「1.sig」的 SHA-256 与升级清单不符。";
  EXPECT_EQ(Asked(), Strings{refused});
  EXPECT_EQ(form->LabelAutoUpdateMsg()->toolTip(), QString::fromStdString(refused));
  EXPECT_EQ(program.Read("0.sig"), "old");

  set.Publish(101, {{"0.sig", "new"}, {"gone.sig", "x"}});
  ClickUpdate();
  EXPECT_EQ(Column(2), (QStringList{"", "已拒绝：不允许写入"}));
  EXPECT_EQ(Asked().back(), "升级已拒绝，未更改任何文件：「gone.sig」不是升级可以写入的文件。");

  set.Publish(101, {{"0.sig", "new"}, {"1.sig", "x"}});
  HttpReply missing;
  missing.status = 404;
  set.ServeFile("1.sig", missing);
  ClickUpdate();
  EXPECT_EQ(Column(2), (QStringList{"100%", "失败"}));
  EXPECT_EQ(Asked().back(), "升级失败，未更改任何文件：「1.sig」下载失败。");
  EXPECT_EQ(program.Read("0.sig"), "old");
  EXPECT_EQ(refreshes + reloads + restarts, 0);
}

// A run started directly on the hidden window shows no box. The result goes to the message line
// and to one notice that lists the files, each followed by a space.
TEST_F(FormUpdateTest, HiddenWindowReportsInItsMessageLineAndANotice) {
  set.Publish(101, {{"Version.ini", "[Version]\r\nWholeVersion=101\r\n"}, {"0.sig", "a"}});
  LoadWindow(false);
  std::vector<QString> notices;
  FormUpdate::NoticeHook() = [&](const QString& text) { notices.push_back(text); };
  form->Runner().Run();

  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(form->LabelAutoUpdateMsg()->text(), QString::fromUtf8(kCompleted));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], QStringLiteral("自动升级完成，已升级文件：\nVersion.ini 0.sig "));
  EXPECT_EQ(Column(2), (QStringList{"100%", "100%"}));
  EXPECT_EQ(refreshes, 1);

  // Without a notice window the notice still reaches the user, in a box that
  // does not hold the end of the run (the signatures load at once).
  FormUpdate::NoticeHook() = nullptr;
  set.Publish(102, {{"Version.ini", "[Version]\r\nWholeVersion=102\r\n"}, {"0.sig", "b"}});
  form->Runner().Run();
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(refreshes, 2);
  QMessageBox* notice = nullptr;
  // Finds the visible top-level box named UpdateNotice; if several match, the last one wins.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QStringLiteral("UpdateNotice") && widget->isVisible())
      notice = qobject_cast<QMessageBox*>(widget);
  }
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), QStringLiteral("自动升级完成，已升级文件：\nVersion.ini 0.sig "));
  EXPECT_FALSE(notice->isModal());
  // Closed so the box does not stay on screen into later tests.
  notice->close();
}

// The tooltip keeps the full two-line text, and the single-line label joins the lines with a
// space.
TEST_F(FormUpdateTest, HiddenWindowShowsAMessageOfSeveralLinesOnItsOneLine) {
  set.Publish(101, {{"zq-guard", "guard"}});
  LoadWindow(false);
  FormUpdate::NoticeHook() = [](const QString&) {};
  form->Runner().Run();
  const QString full = QStringLiteral(
      "升级完成。\nzq-guard 已更新，需由管理员重新启动其服务（systemctl restart zq-guard）后生效。");
  EXPECT_EQ(form->LabelAutoUpdateMsg()->toolTip(), full);
  const QString shown = form->LabelAutoUpdateMsg()->text();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("升级完成。 zq-guard 已更新"))) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
}

// The window's visibility when the run ends decides where the completion goes.
TEST_F(FormUpdateTest, WindowClosedOrOpenedDuringARunReportsWhereItIsThen) {
  HttpReply slow;
  slow.body = PatternBody(64 * 1024);
  slow.pieceSize = 1024;
  slow.pieceDelay = std::chrono::milliseconds(1);
  set.Publish(101, {{"0.sig", "a"}, {"1.sig", slow.body}});
  set.ServeFile("1.sig", slow);
  std::vector<QString> notices;
  FormUpdate::NoticeHook() = [&](const QString& text) { notices.push_back(text); };

  // Shown at the start, closed by the user while the second file arrives.
  LoadWindow(true);
  // Closing the window while the second row shows progress moves the report to the notice: one
  // notice and no box.
  bool closed = false;
  duringRun = [&] {
    QTreeWidgetItem* second = form->ListViewUpdate()->topLevelItem(1);
    if (closed || !second || second->text(2).isEmpty()) return;
    closed = true;
    form->RunCloseAction();
  };
  ClickUpdate();
  ASSERT_TRUE(closed);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(form->LabelAutoUpdateMsg()->text(), QString::fromUtf8(kCompleted));
  EXPECT_EQ(notices.size(), 1u);

  // Hidden at the start (an automatic run), opened from the tray meanwhile:
  // opening does not hold the run, and the completion comes as a box.
  set.Publish(102, {{"0.sig", "b"}, {"1.sig", slow.body}});
  set.ServeFile("1.sig", slow);
  // Once two rows exist, the window is opened mid-run. Because it is visible at the end, the
  // report comes as a box and the notice count stays at 1.
  bool opened = false;
  duringRun = [&] {
    if (opened || form->ListViewUpdate()->topLevelItemCount() < 2) return;
    opened = true;
    form->Open();
    EXPECT_TRUE(form->isVisible());
  };
  form->Runner().Run();
  ASSERT_TRUE(opened);
  EXPECT_EQ(Asked(), Strings{kCompleted});
  EXPECT_EQ(notices.size(), 1u);
}

// Updating the executable asks for one restart. The request is posted, so it arrives only when the
// events are processed after the run.
TEST_F(FormUpdateTest, ExecutableAsksForOneRestartAfterTheRun) {
  set.Publish(101, {{"ZQ", "new program"}, {"0.sig", "a"}});
  LoadWindow(true);
  ClickUpdate();
  EXPECT_EQ(restarts, 0);  // queued: the run has to return first
  QApplication::processEvents();
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(program.Read("ZQ"), "new program");
}

// While the busy hook reports a scan, three poll periods pass with no restart and the tooltip says
// it will wait. Once the scan ends, one restart follows within 3 s and no second one comes in two
// more periods.
TEST_F(FormUpdateTest, RestartWaitsForTheScanRunInProgress) {
  bool scanning = true;
  FormUpdate::Host().busy = [&] { return scanning; };
  set.Publish(101, {{"ZQ", "new program"}});
  LoadWindow(true);
  ClickUpdate();
  QTest::qWait(3 * UpdateHostHooks::kBusyPollMs);
  EXPECT_EQ(restarts, 0);
  EXPECT_EQ(form->LabelAutoUpdateMsg()->toolTip(),
            QStringLiteral("程序已更新，将在当前扫描结束后重新启动（可停止扫描）。"));
  scanning = false;
  EXPECT_TRUE(QTest::qWaitFor([&] { return restarts == 1; }, 3000));
  QTest::qWait(2 * UpdateHostHooks::kBusyPollMs);
  EXPECT_EQ(restarts, 1);
}

// Set 100 equals the installed version, so the due run finds nothing. With an interval of 3600 s,
// elapsed times of 1, 1800 and 3600 give 59分59秒, 30分0秒 and then a run showing 0秒. After the run
// the count restarts from the full hour. The timer is sped up to 5 ms, but `now` alone sets the
// values.
TEST_F(FormUpdateTest, CountdownLabelsFollowTheClockAndRunWhenDue) {
  Configure("1", "1");
  set.Publish(100, {{"0.sig", "a"}});
  LoadWindow(false);
  EXPECT_EQ(form->LabelAutoUpdateState()->text(), QStringLiteral("已启用"));
  ASSERT_TRUE(form->TimerAutoUpdate()->isActive());
  EXPECT_EQ(form->TimerAutoUpdate()->interval(), 1000);
  // The real timer, ticking faster so the test does not wait seconds.
  form->TimerAutoUpdate()->setInterval(5);

  const auto shows = [this](const char* text) {
    return QTest::qWaitFor([&] { return form->LabelUpdateLeftTime()->text() == QString::fromUtf8(text); },
                           3000);
  };
  now += 1;
  EXPECT_TRUE(shows("59分59秒"));
  now += 1799;
  EXPECT_TRUE(shows("30分0秒"));
  EXPECT_EQ(ListRequests(), 0u);

  QString leftDuringRun;
  duringRun = [&] { leftDuringRun = form->LabelUpdateLeftTime()->text(); };
  now += 1800;
  EXPECT_TRUE(QTest::qWaitFor([&] { return ListRequests() == 1; }, 3000));
  EXPECT_EQ(leftDuringRun, QStringLiteral("0秒"));
  // Hidden: the answer goes to the message line, no box.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return form->LabelAutoUpdateMsg()->text() == QStringLiteral("已是最新版本，无需升级。"); },
      3000));
  EXPECT_TRUE(Asked().empty());
  // The count starts again after the run.
  EXPECT_TRUE(shows("1小时0分0秒"));
  EXPECT_EQ(ListRequests(), 1u);
}

// With automatic update off the timer stays stopped, and even a manual Tick 7200 s later shows no
// time and fetches nothing.
TEST_F(FormUpdateTest, SwitchedOffAutomaticUpdateNeverCounts) {
  Configure("0", "1");
  LoadWindow(false);
  EXPECT_EQ(form->LabelAutoUpdateState()->text(), QStringLiteral("未启用"));
  EXPECT_FALSE(form->TimerAutoUpdate()->isActive());
  now += 7200;
  form->AutoUpdate().Tick();
  EXPECT_EQ(form->LabelUpdateLeftTime()->text(), QString());
  EXPECT_EQ(ListRequests(), 0u);
}

}  // namespace
}  // namespace zq
