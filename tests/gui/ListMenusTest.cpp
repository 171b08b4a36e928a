// The list menus on a real item view, and revealing a file through a fake
// file manager on a private session bus.
#include <gtest/gtest.h>

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMenu>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "defense/ShieldLog.h"
#include "gui/ListMenus.h"
#include "gui/RevealFile.h"
#include "scan/Detection.h"
#include "support/TempDir.h"
#include "support/qt/UiTestSupport.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

// Records the folders RevealFile opens instead of opening them.
class OpenedFolders {
 public:
  // Swaps in the recorder through SetFolderOpener and keeps the opener it returns, so the
  // destructor can put it back for later tests.
  OpenedFolders() {
    previous_ = SetFolderOpener([this](const QUrl& url) {
      urls.push_back(url);
      return true;
    });
  }
  ~OpenedFolders() { SetFolderOpener(std::move(previous_)); }
  std::vector<QUrl> urls;

 private:
  FolderOpener previous_;
};

// A file manager as the desktop offers one: ShowItems(as, s).
class FakeFileManager : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  // Members other than ShowItems return false and stay unhandled; a ShowItems call has its first
  // argument, the list of item URLs, recorded and gets an empty reply so the caller's pending call
  // completes.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("ShowItems")) return false;
    shown.push_back(message.arguments().value(0).toStringList());
    connection.send(message.createReply());
    return true;
  }
  std::vector<QStringList> shown;
};

// A private session bus for the test: its own dbus-daemon, ended with the object.
class PrivateBus {
 public:
  // On any failure address stays empty and why says what went wrong, which the tests use to skip.
  PrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
      why = "dbus-daemon is not installed";
      return;
    }
    // --nofork keeps the daemon as this QProcess's own child so the destructor can kill it, and
    // --print-address=1 makes it write its bus address on standard output.
    daemon_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
    // The first output line is the address, so the daemon only counts as ready once it has printed
    // something within five seconds.
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) {
      why = "dbus-daemon did not start a session bus";
      return;
    }
    address = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  // Records the name for the destructor; each call needs its own name, as Qt hands back the
  // existing connection when a name is reused.
  QDBusConnection Connect(const QString& name) {
    names_.push_back(name);
    return QDBusConnection::connectToBus(address, name);
  }
  QString address;
  std::string why;

 private:
  QProcess daemon_;
  QStringList names_;
};

TEST(RevealFileTest, FileManagerOnTheBusIsAskedToShowTheFile) {
  PrivateBus bus;
  if (bus.address.isEmpty()) GTEST_SKIP() << bus.why;
  test::TempDir dir;
  const std::string file = dir.Write("with space/程序 1.exe", "MZ");
  OpenedFolders opened;
  QDBusConnection manager = bus.Connect(QStringLiteral("zq-fake-file-manager"));
  QDBusConnection client = bus.Connect(QStringLiteral("zq-reveal-client"));
  ASSERT_TRUE(manager.isConnected());
  ASSERT_TRUE(client.isConnected());
  FakeFileManager fake;
  ASSERT_TRUE(manager.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake));
  ASSERT_TRUE(manager.registerService(QStringLiteral("org.freedesktop.FileManager1")));

  // The file sits in a folder with a space and a non-ASCII name, to check the path survives into
  // the URL.
  EXPECT_EQ(RevealFile(QString::fromStdString(file), client), RevealRequest::AskedManager);
  EXPECT_TRUE(fake.shown.empty());  // the call does not wait for the answer
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.shown.empty(); }, 5000));
  // The fake receives the file, not its folder, as one fully encoded file URL.
  EXPECT_EQ(fake.shown[0],
            QStringList{QUrl::fromLocalFile(QString::fromStdString(file)).toString(QUrl::FullyEncoded)});
  // A short extra wait gives any folder-opening fallback time to show up, which must not happen
  // after a successful reply.
  QTest::qWait(50);
  EXPECT_TRUE(opened.urls.empty());

  // No file manager on the bus: the folder opens once the bus says so.
  manager.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  // With the name gone RevealFile still reports AskedManager; the folder is opened only when the
  // bus's error reply arrives.
  EXPECT_EQ(RevealFile(QString::fromStdString(file), client), RevealRequest::AskedManager);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.urls.empty(); }, 12000));
  EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(QString::fromStdString(dir.Path("with space"))));
  // The object is still registered, but without the service name the second call never reaches the
  // fake.
  EXPECT_EQ(fake.shown.size(), 1u);
  // Removes the bus's pointer to fake before fake, declared after manager, is destroyed.
  manager.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

TEST(RevealFileTest, WithoutABusTheFolderOpensAndOnlyFilesAreShown) {
  test::TempDir dir;
  const std::string file = dir.Write("a.exe", "MZ");
  OpenedFolders opened;
  const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/zq-bus"),
                                                             QStringLiteral("zq-no-bus"));
  ASSERT_FALSE(none.isConnected());
  // Without a connection the folder is opened at once, so the URL is recorded before RevealFile
  // returns.
  EXPECT_EQ(RevealFile(QString::fromStdString(file), none), RevealRequest::OpenedFolder);
  ASSERT_EQ(opened.urls.size(), 1u);
  EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(QString::fromStdString(dir.path())));
  // A folder, a missing file and an empty path each give NotAFile and open nothing, as the
  // unchanged count below confirms.
  EXPECT_EQ(RevealFile(QString::fromStdString(dir.path()), none), RevealRequest::NotAFile);
  EXPECT_EQ(RevealFile(QString::fromStdString(dir.Path("gone.exe")), none), RevealRequest::NotAFile);
  EXPECT_EQ(RevealFile(QString(), none), RevealRequest::NotAFile);
  EXPECT_EQ(opened.urls.size(), 1u);
  QDBusConnection::disconnectFromBus(QStringLiteral("zq-no-bus"));
}

class ListMenusTest : public ::testing::Test {
 protected:
  // menus is built with owner as parent, so owner must be declared before it; the views are
  // attached in the body, once every member exists.
  ListMenusTest() : menus(&owner) {
    model.setHorizontalHeaderLabels({"ID", "文件", "病毒名称", "处理结果"});
    view.setModel(&model);
    view.resize(400, 200);
    menus.AttachScanResultList(&view);
    logView.setModel(&logModel);
    logView.resize(400, 200);
    // The shield log menu gets the log itself, a way to find the highlighted record and a way to
    // redraw the view after the log changes.
    menus.AttachShieldLog(
        &logView, log,
        [this]() -> std::optional<int64_t> {
          const QModelIndex current = logView.currentIndex();
          if (!current.isValid()) return std::nullopt;
          return logModel.item(current.row(), 0)->text().toLongLong();
        },
        [this] { ShowLog(); });
  }
  void AddRow(const std::string& path, const char* outcome, bool ticked) {
    // IDs count from 1 in insertion order; the tick in column 0 decides whether the row is
    // selected for the clear commands.
    auto* id = new QStandardItem(QString::number(model.rowCount() + 1));
    id->setCheckable(true);
    id->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    model.appendRow({id, new QStandardItem(QString::fromStdString(path)), new QStandardItem("X"),
                     new QStandardItem(QString::fromUtf8(outcome))});
  }
  QString Outcome(int row) const { return model.item(row, 3)->text(); }
  void ShowLog() {
    // clear also drops any header labels; the view is rebuilt from the log, id in column 0 and
    // program in column 1.
    logModel.clear();
    for (const ShieldLogRow& row : log.Rows()) {
      logModel.appendRow({new QStandardItem(QString::number(row.id)),
                          new QStandardItem(QString::fromStdString(row.program))});
    }
  }
  // A right click over a list, as the user makes it.
  static void RightClick(QTreeView& list) { test::Release(list.viewport(), QPoint(10, 10), Qt::RightButton); }

  QWidget owner;
  ListMenus menus;
  QStandardItemModel model;
  QTreeView view;
  QStandardItemModel logModel;
  QTreeView logView;
  ShieldLog log;
  test::TempDir dir;
};

TEST_F(ListMenusTest, MenusHoldTheirItemsInOrder) {
  QStringList scan;
  for (QAction* a : menus.ScanResultMenu()->actions()) scan << a->objectName() + "|" + a->text();
  EXPECT_EQ(scan, (QStringList{"m_ClearAll|清除所有", "m_ClearSelected|清除选中", "m_S5|",
                               "m_QuarantineAll|隔离所有", "m_QuarantineSelected|隔离选中", "m_S6|",
                               "m_location|定位"}));
  QStringList shield;
  for (QAction* a : menus.ShieldLogMenu()->actions()) shield << a->objectName() + "|" + a->text();
  EXPECT_EQ(shield, (QStringList{"m_ClearAllShieldLog|清除所有", "m_ClearSelectedShieldLog|清除选中", "m_S8|",
                                 "m_ShieldLogLocation|定位"}));
  EXPECT_EQ(menus.ScanResultMenu()->title(), "扫描结果");
  EXPECT_EQ(menus.ShieldLogMenu()->title(), "防护记录");
}

TEST_F(ListMenusTest, RightClickPopsUpAMenuOnlyOverAListWithRows) {
  RightClick(view);
  RightClick(logView);
  EXPECT_FALSE(menus.ScanResultMenu()->isVisible());
  EXPECT_FALSE(menus.ShieldLogMenu()->isVisible());
  // With one row in the list the same click pops up the menu.
  AddRow(dir.Path("a"), kOutcomeIgnored, false);
  RightClick(view);
  EXPECT_TRUE(menus.ScanResultMenu()->isVisible());
  menus.ScanResultMenu()->hide();
  log.Add("t", "/bin/true", kEventAllowed, "", "/bin/true");
  // Adding to the log does not update its view, so ShowLog refills it before the click.
  ShowLog();
  RightClick(logView);
  EXPECT_TRUE(menus.ShieldLogMenu()->isVisible());
  menus.ShieldLogMenu()->hide();
}

TEST_F(ListMenusTest, CommandsActOnTheViewsRows) {
  AddRow(dir.Write("ignored.exe", "MZ"), kOutcomeIgnored, true);
  // This file is never written: a row already marked quarantined is skipped before the file is
  // looked at.
  AddRow(dir.Path("quarantined.exe"), kOutcomeQuarantined, true);
  AddRow(dir.Write("unticked.exe", "MZ"), kOutcomeIgnored, false);
  // link.exe is a symbolic link to a real file; clearing it fails and the link stays.
  fs::create_symlink(dir.Write("elsewhere", "MZ"), dir.Path("link.exe"));
  AddRow(dir.Path("link.exe"), kOutcomeIgnored, true);
  AddRow(dir.Path("gone.exe"), kOutcomeIgnored, true);
  // Clears each ticked row whose outcome allows it and writes the result into column 3.
  menus.Item("m_ClearSelected")->trigger();
  EXPECT_EQ(Outcome(0), kOutcomeCleared);
  EXPECT_EQ(Outcome(1), kOutcomeQuarantined);  // handled by the scan: passed over
  EXPECT_EQ(Outcome(2), kOutcomeIgnored);
  EXPECT_EQ(Outcome(3), kOutcomeClearFailed);
  EXPECT_EQ(Outcome(4), kOutcomeFileMissing);
  EXPECT_FALSE(dir.Exists("ignored.exe"));
  EXPECT_TRUE(dir.Exists("unticked.exe"));
  EXPECT_TRUE(fs::is_symlink(dir.Path("link.exe")));

  QStringList revealed;
  menus.SetReveal([&](const QString& path) { revealed << path; });
  menus.Item("m_location")->trigger();  // nothing highlighted: nothing happens
  menus.Item("m_ShieldLogLocation")->trigger();
  EXPECT_TRUE(revealed.isEmpty());
  // Highlights the unticked row: locate follows the current row, not the ticks.
  view.setCurrentIndex(model.index(2, 1));
  menus.Item("m_location")->trigger();
  EXPECT_EQ(revealed, QStringList{QString::fromStdString(dir.Path("unticked.exe"))});
}

// The program path goes to reveal unchanged, spaces included, with no URL encoding.
TEST_F(ListMenusTest, LocateOnTheShieldLogRevealsTheProgramAsItCameIn) {
  log.Add("t", "/opt/my programs/a b.exe", kEventBlocked, "", "/opt/my programs/a b.exe");
  ShowLog();
  QStringList revealed;
  menus.SetReveal([&](const QString& path) { revealed << path; });
  logView.setCurrentIndex(logModel.index(0, 1));
  menus.Item("m_ShieldLogLocation")->trigger();
  EXPECT_EQ(revealed, QStringList{"/opt/my programs/a b.exe"});
}

TEST_F(ListMenusTest, ShieldLogCommandsChangeTheLogAndItsView) {
  log.Add("t", "/a", kEventAllowed, "", "/a");
  log.Add("t", "/b", kEventBlocked, "", "/b");
  ShowLog();
  menus.Item("m_ClearSelectedShieldLog")->trigger();  // none highlighted
  EXPECT_EQ(logModel.rowCount(), 2);
  // Highlights the second record, /b; after the clear the refresh callback rebuilds the view with
  // /a alone.
  logView.setCurrentIndex(logModel.index(1, 0));
  menus.Item("m_ClearSelectedShieldLog")->trigger();
  ASSERT_EQ(logModel.rowCount(), 1);
  EXPECT_EQ(logModel.item(0, 1)->text(), "/a");
  menus.Item("m_ClearAllShieldLog")->trigger();
  EXPECT_EQ(logModel.rowCount(), 0);
  // After clearing all, the next record is numbered 1 again.
  EXPECT_EQ(log.Add("t", "/c", kEventAllowed, "", "/c").id, 1);
}

}  // namespace
}  // namespace zq
