// The main window through its real controls, offscreen: pages, hover looks,
// title strip, the two lists, the state lines, and every kind of scan run on
// a temporary program folder and folder tree, ending in the summary hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include "../scan/ScanTestSupport.h"
#include "defense/ShieldLog.h"
#include "gui/DefenseWindows.h"
#include "gui/EventLoopYield.h"
#include "gui/FormAlertVirus.h"
#include "gui/FormScan.h"
#include "gui/FormScanFinish.h"
#include "gui/FormSelectFolders.h"
#include "gui/FormSetting.h"
#include "gui/MakerPage.h"
#include "gui/ReportListModel.h"
#include "gui/ShieldLogModel.h"
#include "platform/Ini.h"
#include "platform/Yield.h"
#include "scan/ScanHistory.h"
#include "storage/Profile.h"
#include "storage/Settings.h"
#include "support/qt/UiTestSupport.h"
#include "ui/FormRegistry.h"
#include "ui/ImageArray.h"
#include "ui/MessageBox.h"
#include "ui/SkinButton.h"
#include "ui/SkinProgressBar.h"
#include "ui/Skins.h"

namespace zq {
namespace {

using test::MoveOver;
using test::Press;
using test::Release;

// Presses and then releases at the widget's centre. For a 40 by 20 image that point is (20, 10).
void Click(QWidget* widget) {
  const QPoint centre(widget->width() / 2, widget->height() / 2);
  Press(widget, centre);
  Release(widget, centre);
}

// Reads a named label of the main window. A name with no label would dereference null.
QString Text(FormScan& form, const char* label) {
  return form.Label(label)->text();
}

// A fixture with a program folder holding (empty) signature files, a tree to
// scan, and a main window whose machine services are fakes: the drives are
// the tree, the processes whatever a test says.
class MainWindow : public ::testing::Test {
 protected:
  // Resets the alert, summary and message box hooks so answers from earlier tests do not carry
  // over. The summary auto-closes so that no run blocks on it, and the event-loop yield lets
  // queued window events through during long walks.
  MainWindow() {
    AlertVirusHook::Reset();
    AlertVirusHook::SetStandingAnswer(std::nullopt);
    ScanFinishHook::Reset();
    ScanFinishHook::SetAutoClose(true);
    MessageBoxHook::Reset();
    InstallEventLoopYield();
    ScanRunServices services;
    services.setPriority = [](ProcessPriority) { return true; };
    services.trimWorkingSet = [] {};
    // readMounts and listProcesses return the fixture's fields at call time. A test may therefore
    // change `mounts` or `processes` after construction and before starting a run.
    services.readMounts = [this] { return mounts; };
    services.listProcesses = [this] { return processes; };
    // A pid missing from `modules` yields nullopt, which the memory scan test treats as a process
    // whose modules cannot be read.
    services.processModules = [this](int pid) -> std::optional<std::vector<std::string>> {
      const auto it = modules.find(pid);
      if (it == modules.end()) return std::nullopt;
      return it->second;
    };
    // The only drive is the tree's root. Mount points are "/" and the tree itself, so a further
    // mount point added inside the tree marks a boundary.
    mounts.drives.push_back({fx.tree.path(), DriveType::Fixed});
    mounts.mountPoints = {"/", fx.tree.path()};
    // The window is built last, once every service has been filled in.
    form = std::make_unique<FormScan>(services);
    form->Load();
    form->show();
  }
  // The window is destroyed first. Only then are the yield handler cleared, the hooks restored and
  // any leftover forms deleted.
  ~MainWindow() override {
    form.reset();
    SetYieldHandler({});
    ScanFinishHook::SetAutoClose(false);
    AlertVirusHook::SetStandingAnswer(std::nullopt);
    test::DeleteAllForms();
  }

  // Alert(true) asks about each virus. Alert(false) sets IgnoreVirus instead, so found viruses are
  // listed as not cleared with no dialog.
  void Alert(bool alert = true) {
    ScanSettings settings;
    settings.AlertVirus = alert;
    settings.IgnoreVirus = !alert;
    fx.WriteScanSettings(settings);
  }
  // Collects one column of every row of the result model, in row order.
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> out;
    const ReportListModel* model = form->ScanResultModel();
    for (int i = 0; i < model->TotalRows(); ++i)
      out.push_back(model->RowAt(i).cells.value(column).toStdString());
    return out;
  }
  // Reads a [History] key from the program folder's Settings.ini.
  std::string History(const char* key) const {
    return ReadIniValue(GetAppFilePath("Settings.ini"), "History", key);
  }
  // A run works on threads of its own; the window shows its end once the
  // event loop has delivered it.
  bool RunEnds() {
    // qWaitFor keeps processing events while polling, and gives up with false after 10 seconds.
    return QTest::qWaitFor([this] { return !form->Runner().Running(); }, 10000);
  }

  test::ScanFixture fx;
  MountTable mounts;
  std::optional<std::vector<int>> processes;
  std::map<int, std::vector<std::string>> modules;
  std::unique_ptr<FormScan> form;
};

// --- pages, tabs, hover ------------------------------------------------------

TEST_F(MainWindow, EachTabShowsItsPageAndOnlyItsTabSelected) {
  struct Case {
    const char* tab;
    FormScan::Page page;
  };
  // The last row repeats the selected tab, to check that a second click changes nothing.
  const Case cases[] = {{"ImageScanResult", FormScan::Page::ScanResult},
                        {"ImageShield", FormScan::Page::Shield},
                        {"ImageSecurityState", FormScan::Page::SecurityState},
                        // The selected tab again: nothing changes.
                        {"ImageSecurityState", FormScan::Page::SecurityState}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    Click(form->Image(c.tab));
    EXPECT_EQ(form->CurrentPage(), c.page);
    for (auto page : {FormScan::Page::SecurityState, FormScan::Page::ScanResult, FormScan::Page::Shield}) {
      EXPECT_EQ(form->PagePanel(page)->isVisible(), page == c.page);
    }
    for (const char* tab : {"ImageSecurityState", "ImageScanResult", "ImageShield"}) {
      // Index 0 is the selected look of a tab and 1 the unselected one. The software tab never
      // stays selected.
      EXPECT_EQ(form->Image(tab)->VisibleIndex(), std::string(tab) == c.tab ? 0 : 1) << tab;
    }
    EXPECT_EQ(form->Image("ImageSoftware")->VisibleIndex(), 1);
  }
}

TEST_F(MainWindow, TheSoftwareTabAndTheSkinImageOpenTheirWindowsAndKeepTheSelectedTab) {
  for (const char* window : {"FormSoftware", "FormSkin"}) {
    // Each window name opens a FakeForm, so the test only has to see that a window of that name
    // was shown.
    RegisterForm(window, [window] { return new test::FakeForm(window); });
  }
  const std::pair<const char*, const char*> cases[] = {{"ImageSoftware", "FormSoftware"},
                                                       {"ImageSkin", "FormSkin"}};
  for (const auto& [image, window] : cases) {
    SCOPED_TRACE(image);
    Click(form->Image("ImageShield"));
    int opened = 0;
    // The zero-delay timer runs once the click has opened its window. It counts the visible ones
    // and hides them, which lets the click return if it waits on that window.
    QTimer::singleShot(0, [&, window = window] {
      for (SkinnedWindow* w : LiveForms(window)) {
        opened += w->isVisible();
        w->hide();
      }
    });
    Click(form->Image(image));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(form->CurrentPage(), FormScan::Page::Shield);
    EXPECT_EQ(form->Image("ImageShield")->VisibleIndex(), 0);
    EXPECT_EQ(form->Image("ImageSoftware")->VisibleIndex(), 1);
  }
}

TEST_F(MainWindow, TheSettingsLinkOpensTheDialogCentredOverTheWindow) {
  RegisterForm("FormSetting", [] { return new FormSetting; });
  form->move(53, 41);
  bool shown = false;
  QRect placed;
  QTimer::singleShot(0, [&] {
    for (SkinnedWindow* w : LiveForms("FormSetting")) {
      shown = w->isVisible();
      placed = w->geometry();
      w->hide();
    }
  });
  Click(form->Image("ImageSetting"));
  EXPECT_TRUE(shown);
  // The settings dialog's centre must lie within 2 pixels of the moved main window's centre.
  EXPECT_LE((placed.center() - form->geometry().center()).manhattanLength(), 2)
      << placed.x() << "," << placed.y();
}

TEST_F(MainWindow, WithoutATrayTheTitleStripOffersTheTrayMenu) {
  QToolButton* button = form->TrayMenuButton();
  EXPECT_FALSE(button->isVisibleTo(form.get()));
  QMenu menu;
  menu.addAction(QStringLiteral("退出"));
  // Giving a menu shows the button. Giving nullptr, as when a tray appears, hides it again.
  form->ShowTrayMenuButton(&menu);
  ASSERT_TRUE(button->isVisibleTo(form.get()));
  // In the title strip, clear of the skin image.
  EXPECT_LT(button->geometry().bottom(), kTitleStripHeight);
  EXPECT_FALSE(button->geometry().intersects(form->Image("ImageSkin")->geometry()));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
  form->ShowTrayMenuButton(nullptr);  // a tray appeared
  EXPECT_FALSE(button->isVisibleTo(form.get()));
}

TEST_F(MainWindow, EscHidesTheWindowAsTheCloseImageDoes) {
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindow, TheHomePageAndHelpLinksOpenTheMakersPages) {
  WriteSetting(SettingKey::WebSite, "http://maker.example:8080/");
  std::vector<QString> opened;
  // SetUrlOpener returns the previous opener, which is put back before the checks so a failed
  // expectation does not leave the capture installed.
  const UrlOpener previous = SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url.toString());
    return true;
  });
  Click(form->Image("ImageHomePage"));
  Click(form->Image("ImageHelp"));
  SetUrlOpener(previous);
  // Home gives the WebSite value, and Help gives the same address plus "bbs/".
  EXPECT_EQ(opened, (std::vector<QString>{"http://maker.example:8080/", "http://maker.example:8080/bbs/"}));
}

TEST_F(MainWindow, HoverLooksFollowThePointerAndTheBackgroundClearsThem) {
  ImageArray* memory = form->Image("ImageMemoryScan");
  ImageArray* full = form->Image("ImageFullDiskScan");
  ImageArray* custom = form->Image("ImageCustomerScan");
  // Index 1 is the hover look. Moving onto another image must clear the previous one's hover.
  MoveOver(memory, {5, 5});
  EXPECT_EQ(memory->VisibleIndex(), 1);
  MoveOver(full, {5, 5});
  EXPECT_EQ(memory->VisibleIndex(), 0);
  EXPECT_EQ(full->VisibleIndex(), 1);
  EXPECT_EQ(custom->VisibleIndex(), 0);
  MoveOver(form->Image("ImageMin"), {3, 3});
  EXPECT_EQ(form->Image("ImageMin")->VisibleIndex(), 1);
  // Over a page nothing is cleared; over the window background everything is.
  MoveOver(form.get(), {300, 15});
  EXPECT_EQ(full->VisibleIndex(), 0);
  EXPECT_EQ(form->Image("ImageMin")->VisibleIndex(), 0);
  EXPECT_EQ(form->CurrentPage(), FormScan::Page::SecurityState);
}

TEST_F(MainWindow, MinimiseOnlyFromThePressedLookAndKeepsTheContents) {
  form->AddResultRow("1", "/x", "V", "未清除");
  Click(form->Image("ImageScanResult"));
  ImageArray* min = form->Image("ImageMin");
  MoveOver(min, {3, 3});
  // A release with no press before it must not minimise. Only a press followed by a release does,
  // and the list keeps its row.
  Release(min, {3, 3});  // a release without the pressed look
  EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
  Press(min, {3, 3});
  Release(min, {3, 3});
  EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
  EXPECT_EQ(form->CurrentPage(), FormScan::Page::ScanResult);
  EXPECT_EQ(form->ResultRowCount(), 1);
}

TEST_F(MainWindow, TheCloseImageHidesTheWindow) {
  // Hidden must be emitted exactly once for one close.
  QSignalSpy hidden(form.get(), &SkinnedWindow::Hidden);
  ImageArray* exit = form->CloseImages();
  Press(exit, {3, 3});
  Release(exit, {3, 3});
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(hidden.count(), 1);
}

TEST_F(MainWindow, DisabledScanButtonsStartNothing) {
  // With the buttons disabled, a click starts no run, so no summary appears. Re-enabled, the same
  // click runs to the end and shows one summary.
  form->SetScanButtonsEnabled(false);
  Click(form->Image("ImageFullDiskScan"));
  EXPECT_TRUE(ScanFinishHook::Shown().empty());
  form->SetScanButtonsEnabled(true);
  Click(form->Image("ImageFullDiskScan"));
  ASSERT_TRUE(RunEnds());
  EXPECT_EQ(ScanFinishHook::Shown().size(), 1u);
}

TEST(EventLoopYield, TakesATurnOnlyOnceTheIntervalHasPassed) {
  int served = 0;
  auto post = [&served] {
    QMetaObject::invokeMethod(
        qApp, [&served] { ++served; }, Qt::QueuedConnection);
  };
  // A one-hour interval. The queued lambda runs only when Yield processes events, so `served`
  // counts the turns Yield actually took.
  InstallEventLoopYield(std::chrono::hours(1));
  post();
  Yield();  // the first yield takes a turn
  EXPECT_EQ(served, 1);
  post();
  Yield();  // within the interval: the event waits
  EXPECT_EQ(served, 1);
  // Installing with a zero interval lets the very next Yield take a turn, which delivers the event
  // that waited.
  InstallEventLoopYield(std::chrono::milliseconds(0));
  Yield();
  EXPECT_EQ(served, 2);
  // Clears the handler so later tests do not yield into the event loop.
  SetYieldHandler({});
}

// --- lists, labels, state lines -------------------------------------------------

TEST_F(MainWindow, RowsReachTheViewInBatchesNotOneByOne) {
  QSignalSpy inserted(form->ScanResultModel(), &QAbstractItemModel::rowsInserted);
  // 100000 rows are added without any rowsInserted signal. After the refresh they arrive as one
  // insertion holding every row.
  for (int i = 1; i <= 100000; ++i) form->AddResultRow(std::to_string(i), "/p", "V", "未清除");
  EXPECT_EQ(form->ResultRowCount(), 100000);
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return inserted.count() > 0; }, 5000));
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(form->ScanResultView()->model()->rowCount(), 100000);
  form->ScanResultView()->scrollToBottom();
  // Ticking all rows after scrolling to the bottom must reach the last row, index 99999.
  form->TickAllResultRows();
  EXPECT_EQ(form->ScanResultModel()->data(form->ScanResultModel()->index(99999, 0), Qt::CheckStateRole),
            Qt::Checked);
  form->ClearResultRows();
  EXPECT_EQ(form->ResultRowCount(), 0);
}

TEST_F(MainWindow, ResultRowsCanBeUnticked) {
  form->AddResultRow("1", "/a", "V", "未清除");
  form->TickAllResultRows();
  ReportListModel* model = form->ScanResultModel();
  EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
  // The first column is checkable, and unticking through setData must clear the row's checked
  // flag.
  EXPECT_TRUE(model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_FALSE(model->RowAt(0).checked);
}

TEST_F(MainWindow, TheShieldPageShowsTheProgramsLogInTheDesignedColumns) {
  QTreeView* view = form->ShieldLogView();
  std::vector<int> designed;
  // The five designed widths are taken before the model is swapped in. They must be unchanged
  // afterwards.
  for (int column = 0; column < 5; ++column) designed.push_back(view->columnWidth(column));
  ShieldLog log;
  DefenseWindows windows(log, {});
  form->SetShieldLogModel(windows.LogModel());
  for (int column = 0; column < 5; ++column) EXPECT_EQ(view->columnWidth(column), designed[column]) << column;
  windows.ShieldLogRowAdded(log.Add("2026/12/12 09:30:12", "/usr/bin/x", kEventBlocked, "黑名单文件", ""));
  ASSERT_EQ(view->model()->rowCount(), 1);
  // Column 2 of a log row holds the path passed to Add.
  EXPECT_EQ(view->model()->index(0, 2).data().toString(), QStringLiteral("/usr/bin/x"));
}

TEST_F(MainWindow, PanelLabelsRepaintAtTheRefreshButTheRunReadsTheLatestTexts) {
  // The latest texts are stored at once, but the label still shows the old "0" until the panel
  // refresh repaints it.
  form->ShowScannedCount("17");
  form->ShowTimeUsed("0:00:03");
  EXPECT_EQ(form->CurrentPanelTexts().scannedCount, "17");
  EXPECT_EQ(Text(*form, "LabelScannedFileCount"), "0");
  // The refresh comes a few dozen milliseconds later; a loaded machine may
  // take longer, which is no fault.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Text(*form, "LabelScannedFileCount") == "17"; }, 5000));
  EXPECT_EQ(Text(*form, "LabelTimeUsed"), "0:00:03");
}

// --- the progress bar ------------------------------------------------------

TEST_F(MainWindow, TheProgressBarShowsTheShareOrABusyBarAndANewRunStartsFromNothing) {
  form->ShowScanState(true);
  SkinProgressBar* bar = form->ProgressBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisibleTo(form.get()));
  const auto shows = [&](int maximum, int value) {
    return QTest::qWaitFor([&] { return bar->maximum() == maximum && bar->value() == value; }, 5000);
  };

  // Progress is in permille. 420 sets maximum 1000 and value 420, shown as "42%".
  form->ShowProgress(420);
  ASSERT_TRUE(shows(1000, 420));
  EXPECT_EQ(bar->text(), QStringLiteral("42%"));

  // -1 means unknown: the range becomes 0 to 0 with no text, which is Qt's busy bar.
  form->ShowProgress(-1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == 0; }, 5000));
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_TRUE(bar->text().isEmpty());
  // Busy means moving: a still bar would look like a hung scan.
  const QImage still = bar->grab().toImage();
  // A later grab must differ from the earlier one, showing that the busy bar moves.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->grab().toImage() != still; }, 5000));

  // Out of range: past the end is done, any other negative is unknown.
  form->ShowProgress(1200);
  // 1200 is past the end and is shown as 1000 of 1000. -7, like any other negative, turns the bar
  // busy.
  ASSERT_TRUE(shows(1000, 1000));
  form->ShowProgress(-7);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == 0; }, 5000));

  // The next run's panel does not carry the last run's bar, busy or not.
  form->ShowScanState(false);
  form->ShowScanState(true);
  EXPECT_EQ(bar->maximum(), 1000);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(bar->text(), QStringLiteral("0%"));
  form->ShowProgress(600);
  form->ShowScanState(true);
  QTest::qWait(100);  // a refresh still due must not bring the old share back
  EXPECT_EQ(bar->value(), 0);
}

// Counts the paintings of one widget.
class PaintCounter : public QObject {
 public:
  // Installs itself as an event filter on the widget. Returning false lets each paint go on after
  // it is counted.
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(MainWindow, TheProgressBarRepaintsAtThePanelRefreshNotAtEveryCall) {
  form->ShowScanState(true);
  SkinProgressBar* bar = form->ProgressBar();
  // Paints left over from showing the panel are delivered first, so they are not counted.
  QCoreApplication::processEvents();
  PaintCounter counter(bar);
  // A walk reports far more often than a screen can show.
  for (int permille = 0; permille <= 1000; ++permille) form->ShowProgress(permille);
  EXPECT_EQ(counter.paints, 0);
  EXPECT_EQ(bar->value(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 1000; }, 5000));
  QTest::qWait(100);
  EXPECT_LE(counter.paints, 3);
}

TEST_F(MainWindow, TheProgressBarSitsInThePanelInTheColourOfEachSkin) {
  const struct {
    const char* skin;
    QColor colour;
  } skins[] = {{"蓝", QColor(30, 90, 200)}, {"绿", QColor(20, 140, 80)}};
  for (const auto& c : skins) {
    SCOPED_TRACE(c.skin);
    test::WriteSolidSkin(c.skin, c.colour);
    SetCurrentSkinName(c.skin);
    // Reskinning must succeed before the panel is checked under the new colours.
    ASSERT_TRUE(form->ReSkinMe());
    form->ShowScanState(true);
    form->ShowProgress(1000);
    form->RefreshPanelLabels();

    QWidget* panel = form->ScanStatePanel();
    SkinProgressBar* bar = form->ProgressBar();
    EXPECT_TRUE(panel->rect().contains(bar->geometry()));
    // Nothing on the panel covers anything else: labels, bar and Stop.
    std::vector<QWidget*> controls;
    // Only direct children visible on the panel are checked, pairwise, for overlap. At least 11
    // are expected.
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isVisibleTo(panel)) controls.push_back(child);
    }
    ASSERT_GE(controls.size(), 11u);
    for (size_t i = 0; i < controls.size(); ++i) {
      EXPECT_TRUE(panel->rect().contains(controls[i]->geometry())) << controls[i]->objectName().toStdString();
      for (size_t j = i + 1; j < controls.size(); ++j) {
        EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
            << controls[i]->objectName().toStdString() << " / " << controls[j]->objectName().toStdString();
      }
    }
    // Labelled like the panel's other figures: same font, on the bar's row, left of it.
    const QLabel* label = form->Label("LabelProgress");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("进度："));
    EXPECT_EQ(label->font(), form->Label("Label2")->font());
    EXPECT_EQ(label->x(), form->Label("Label2")->x());
    EXPECT_LE(label->geometry().right(), bar->x());
    EXPECT_LE(std::abs(label->geometry().center().y() - bar->geometry().center().y()), 3);

    // The fill is the skin's colour, in the middle of its height.
    EXPECT_EQ(bar->FillColour(), c.colour);
    // The pixel at x 8, half-way down the bar, must be within 24 of the skin colour, summing the
    // red, green and blue differences.
    const QColor pixel = bar->grab().toImage().pixelColor(8, bar->height() / 2);
    EXPECT_LE(std::abs(pixel.red() - c.colour.red()) + std::abs(pixel.green() - c.colour.green()) +
                  std::abs(pixel.blue() - c.colour.blue()),
              24)
        << pixel.name().toStdString();
  }
  // Restores the default skin so later tests do not inherit the last one.
  SetCurrentSkinName(kDefaultSkinName);
}

TEST_F(MainWindow, IndicatorLinesAndVersionsComeFromTheSettingFiles) {
  // AutoUpdate=1 is shown as enabled with image index 1, and CloudSecurty=0 as not enabled with
  // index 0. NormalLevel=False is shown as strict, and QuarantineVirus=True with ClearVirus=False
  // is shown as quarantine.
  fx.home.Write(
      "Settings.ini",
      "[Update]\r\nAutoUpdate=1\r\n[Shield]\r\nCloudSecurty=0\r\nNormalLevel=False\r\n"
      "[Scan]\r\nClearVirus=False\r\nAlertVirus=True\r\nIgnoreVirus=False\r\nQuarantineVirus=True\r\n");
  fx.home.Write("Version.ini", "[Version]\r\nSoftwareVersion=1.2.3\r\nSignatureVersion=2026.12.01\r\n");
  form->ShowSettingIndicators();
  EXPECT_EQ(Text(*form, "LabelAutoUpdateState"), QStringLiteral("自动升级：已启用"));
  EXPECT_EQ(form->findChild<ImageArray*>("ImageAutoUpdate")->VisibleIndex(), 1);
  EXPECT_EQ(Text(*form, "LabelCloud"), QStringLiteral("云安全防护：未启用"));
  EXPECT_EQ(form->findChild<ImageArray*>("ImageCloud")->VisibleIndex(), 0);
  EXPECT_EQ(Text(*form, "LabelShieldLevel"), QStringLiteral("系统防护级别：严格"));
  EXPECT_EQ(Text(*form, "LabelActionWhenDetectVirus"), QStringLiteral("检测到病毒处理方式：隔离"));

  // The versions are read later rather than at once, so the test polls for them.
  form->RefreshVersionsLater();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Text(*form, "LabelSoftwareVersion") == "1.2.3"; }, 5000));
  EXPECT_EQ(Text(*form, "LabelSignatureVersion"), "2026.12.01");
}

// Until the program has registered with the guard, nothing on the window
// says active defense is on, and the shield page says its log sees nothing.
TEST_F(MainWindow, ActiveDefenseIsShownOnOnlyWhileConnected) {
  auto* defense = form->findChild<ImageArray*>("ImageActiveDefense");
  ASSERT_TRUE(defense);
  const auto note = [&] { return form->findChild<QLabel*>("LabelShieldNote"); };
  form->SelectPage(FormScan::Page::Shield);
  struct Case {
    GuardLink link;
    bool on;
  };
  // The kOff case calls nothing, so it checks the window's initial look. The other cases push each
  // link state in turn.
  for (const Case c :
       {Case{GuardLink::kOff, false}, Case{GuardLink::kConnected, true}, Case{GuardLink::kLost, false}}) {
    if (c.link != GuardLink::kOff) form->ShowActiveDefense(ActiveDefenseState(c.link));
    const ActiveDefenseTexts texts = ActiveDefenseState(c.link);
    SCOPED_TRACE(texts.line.text);
    EXPECT_EQ(Text(*form, "LabelActiveDefense"), QString::fromStdString(texts.line.text));
    EXPECT_EQ(Text(*form, "LabelTagline"), QString::fromStdString(texts.tagline));
    EXPECT_EQ(defense->VisibleIndex(), c.on ? 1 : 0);
    EXPECT_EQ(note()->isVisible(), !c.on);
    // The note never covers the log's first row.
    EXPECT_GE(form->ShieldLogView()->geometry().top(), c.on ? 0 : note()->geometry().bottom());
  }
}

TEST_F(MainWindow, TheLastScanLineRunsLeftToRightWithoutOverlap) {
  form->ShowLastScanHistory({"0:01:05", "1234个", "2个"});
  EXPECT_EQ(Text(*form, "LabelLastScanFiles"), QStringLiteral("1234个"));
  const char* order[] = {"LabelLastScanUsedTimeTitle",     "LabelLastScanUsedTime",
                         "LabelLastScanFilesTitle",        "LabelLastScanFiles",
                         "LabelLastDetectedSpywaresTitle", "LabelLastDetectedSpywares"};
  int right = 0;
  for (const char* name : order) {
    const QLabel* label = form->Label(name);
    // Each label must start at or after the previous label's x plus width, and the last must end
    // within the ScanBottoms width.
    EXPECT_GE(label->x(), right) << name;
    right = label->x() + label->width();
  }
  EXPECT_LE(right, form->ScanBottoms()->width());
}

TEST_F(MainWindow, BeforeAnyScanTheLastScanLineSaysSo) {
  // Empty history values mean no scan yet. Only the used-time label shows, with "尚未扫描", and the
  // other five are hidden.
  fx.home.Write("Settings.ini",
                "[History]\r\nLastScanUsedTime=\r\nLastScanFiles=\r\nLastDetectedSpywares=\r\n");
  form->ShowLastScanHistory(ReadLastScanHistory());
  const QLabel* line = form->Label("LabelLastScanUsedTime");
  EXPECT_EQ(line->text(), QStringLiteral("尚未扫描"));
  EXPECT_TRUE(line->isVisibleTo(form.get()));
  for (const char* name : {"LabelLastScanUsedTimeTitle", "LabelLastScanFilesTitle", "LabelLastScanFiles",
                           "LabelLastDetectedSpywaresTitle", "LabelLastDetectedSpywares"}) {
    EXPECT_FALSE(form->Label(name)->isVisibleTo(form.get())) << name;
  }
  // After the first run the counts are back.
  fx.home.Write("Settings.ini",
                "[History]\r\nLastScanUsedTime=0:00:03\r\nLastScanFiles=12\r\nLastDetectedSpywares=0\r\n");
  form->ShowLastScanHistory(ReadLastScanHistory());
  // A stored "12" is shown with the "个" suffix added, as "12个".
  EXPECT_EQ(Text(*form, "LabelLastScanFiles"), QStringLiteral("12个"));
  EXPECT_TRUE(form->Label("LabelLastScanFilesTitle")->isVisibleTo(form.get()));
}

// --- scan runs ---------------------------------------------------------------------

TEST_F(MainWindow, ADroppedFolderIsScannedAndTheRunEndsInTheSummary) {
  Alert(false);
  const std::string virus = fx.WriteVirus("drop/bad.exe", "Trojan.Drop");
  fx.tree.Write("drop/readme.txt", "text");
  fx.tree.Write("drop/sub/tool.dll", "not a PE");
  std::vector<bool> exitItem;
  // The hook records the exit item's state: disabled when the run starts and enabled again when it
  // ends.
  form->SetExitItemHook([&](bool enabled) { exitItem.push_back(enabled); });

  auto* data = new QMimeData;
  // The web URL in the drop is ignored, and only the local folder is scanned.
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(fx.tree.Path("drop"))),
                 QUrl(QStringLiteral("https://example.invalid/x.exe"))});
  ImageArray* target = form->Image("ImageCustomerScan");
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_TRUE(QTest::qWaitFor([] { return !ScanFinishHook::Shown().empty(); }, 5000));
  // The mime data is freed only after the run ends, because both events refer to it.
  delete data;

  EXPECT_EQ(ScanFinishHook::Shown()[0].first, "扫描完成");
  EXPECT_EQ(ScanFinishHook::Shown()[0].second, "已扫描 2 个文件，发现 1 个病毒。");
  EXPECT_EQ(Column(1), std::vector<std::string>{virus});
  EXPECT_EQ(Column(2), std::vector<std::string>{"Trojan.Drop"});
  EXPECT_EQ(Column(3), std::vector<std::string>{"未清除"});
  EXPECT_TRUE(form->ScanResultModel()->RowAt(0).checked);
  EXPECT_EQ(form->CurrentPage(), FormScan::Page::ScanResult);
  EXPECT_TRUE(form->ScanBottoms()->isVisible());
  EXPECT_FALSE(form->ScanStatePanel()->isVisible());
  EXPECT_EQ(exitItem, (std::vector<bool>{false, true}));
  // The history stores the summary's counts, 2 files and 1 virus, and the last-scan line shows
  // "2个".
  EXPECT_EQ(History("LastScanFiles"), "2");
  EXPECT_EQ(History("LastDetectedSpywares"), "1");
  EXPECT_EQ(Text(*form, "LabelLastScanFiles"), QStringLiteral("2个"));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return Text(*form, "LabelNowScanning") == QStringLiteral("扫描结束。"); }, 5000));
  EXPECT_EQ(Text(*form, "LabelScannedFileCount"), "2");
}

TEST_F(MainWindow, DropsWithoutLocalFilesAreRefused) {
  QMimeData data;
  data.setUrls({QUrl(QStringLiteral("https://example.invalid/a.exe"))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form->Image("ImageCustomerScan"), &enter);
  // A drop with no local file is not accepted and starts nothing. The 20 ms wait gives any queued
  // start a chance to show.
  EXPECT_FALSE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form->Image("ImageCustomerScan"), &drop);
  QTest::qWait(20);
  EXPECT_TRUE(ScanFinishHook::Shown().empty());
}

TEST_F(MainWindow, EachAlertAnswerActsOnTheFileAndListsOneRow) {
  struct Case {
    AlertChoice answer;
    const char* outcome;
    bool fileStays;
  };
  const Case cases[] = {{AlertChoice::Clear, "已清除", false},
                        {AlertChoice::Ignore, "未清除", true},
                        {AlertChoice::Quarantine, "已隔离", false}};
  Alert();
  // The quarantine folder is created ahead of the Quarantine answer.
  fx.home.Write("quarantine/.keep", "");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    // Each case writes its own file. Only that case's single row and its outcome are expected in
    // the list, which also shows the list is cleared between runs.
    const std::string virus = fx.WriteVirus("alert" + std::to_string(++n) + ".exe", "Worm.Alert");
    AlertVirusHook::Reset();
    AlertVirusHook::SetNextAnswer(c.answer);
    ASSERT_TRUE(form->StartDropScan({virus}));
    ASSERT_TRUE(RunEnds());
    ASSERT_EQ(AlertVirusHook::Asked().size(), 1u);
    EXPECT_EQ(AlertVirusHook::Asked()[0], std::make_pair(virus, std::string("Worm.Alert")));
    EXPECT_EQ(Column(3), std::vector<std::string>{c.outcome});
    // Clear and Quarantine remove the file from the tree, while Ignore leaves it in place.
    EXPECT_EQ(fx.tree.Exists("alert" + std::to_string(n) + ".exe"), c.fileStays);
  }
}

TEST_F(MainWindow, FullDiskScanWalksTheDrivesWithoutCrossingIntoOtherMounts) {
  Alert(false);
  const std::string top = fx.WriteVirus("top.exe", "A");
  fx.WriteVirus("other-mount/inner.exe", "B");
  // The mount point inside the tree stops the walk there, so only top.exe is found: 1 file, 1
  // virus.
  mounts.mountPoints.push_back(fx.tree.Path("other-mount"));
  Click(form->Image("ImageFullDiskScan"));
  ASSERT_TRUE(RunEnds());
  ASSERT_EQ(ScanFinishHook::Shown().size(), 1u);
  EXPECT_EQ(Column(1), std::vector<std::string>{top});
  EXPECT_EQ(ScanFinishHook::Shown()[0].second, "已扫描 1 个文件，发现 1 个病毒。");
}

TEST_F(MainWindow, MemoryScanListsAModuleOncePerProcessThatLoadedIt) {
  Alert(false);
  const std::string lib = fx.WriteVirus("lib/evil.dll", "Lib.Bad");
  processes = std::vector<int>{10, 20, 30};
  modules[10] = {lib};
  // Pid 30 has no entry, so its modules cannot be read and it is skipped. The library is listed
  // once for each of pids 10 and 20, numbered 1 and 2.
  modules[20] = {lib};  // 30 cannot be read: skipped
  Click(form->Image("ImageMemoryScan"));
  ASSERT_TRUE(RunEnds());
  ASSERT_EQ(ScanFinishHook::Shown().size(), 1u);
  EXPECT_EQ(Column(1), (std::vector<std::string>{lib, lib}));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2"}));
}

TEST_F(MainWindow, AnUnreadableMemoryLeavesTheWindowIdleWithAMessage) {
  // A process list that cannot be read makes the memory scan show a message and stay idle. No
  // summary appears, and the exit item stays enabled.
  processes = std::nullopt;
  form->SetExitItemHook([](bool) {});
  Click(form->Image("ImageMemoryScan"));
  ASSERT_EQ(MessageBoxHook::AskedTexts().size(), 1u);
  EXPECT_EQ(MessageBoxHook::AskedTexts()[0], QStringLiteral("无法读取内存，请确认有足够的权限"));
  EXPECT_TRUE(ScanFinishHook::Shown().empty());
  EXPECT_TRUE(form->ScanBottoms()->isVisible());
  EXPECT_FALSE(form->ScanStatePanel()->isVisible());
  EXPECT_TRUE(form->ExitItemEnabled());
}

TEST_F(MainWindow, CustomScanExaminesWhatTheTicksShow) {
  Alert(false);
  const std::string kept = fx.WriteVirus("keep/a.exe", "Keep");
  fx.WriteVirus("skip/b.exe", "Skip");
  int dialogs = 0;
  // The callback unticks every node named "skip" and confirms with true, so only keep/a.exe is
  // found.
  form->SetFolderDialog([&](FolderTree& tree) {
    ++dialogs;
    for (FolderNodeId id = 0; id < tree.NodeCount(); ++id) {
      if (tree.Node(id).text == "skip") tree.SetTicked(id, false);
    }
    return true;
  });
  Click(form->Image("ImageCustomerScan"));
  ASSERT_TRUE(RunEnds());
  EXPECT_EQ(dialogs, 1);
  ASSERT_EQ(ScanFinishHook::Shown().size(), 1u);
  EXPECT_EQ(Column(1), std::vector<std::string>{kept});
}

TEST_F(MainWindow, CustomScanThroughTheRealFolderDialog) {
  Alert(false);
  const std::string virus = fx.WriteVirus("deep/er/x.exe", "Custom.Real");
  int confirmed = 0;
  QTimer okWhenShown;
  // Polls every 10 ms until the real folder dialog is visible, then stops polling and clicks its
  // OK exactly once.
  QObject::connect(&okWhenShown, &QTimer::timeout, [&] {
    FormSelectFolders* dialog = FormSelectFolders::Instance();
    if (!dialog->isVisible()) return;
    ++confirmed;
    okWhenShown.stop();
    Click(dialog->CommandOK());
  });
  okWhenShown.start(10);
  Click(form->Image("ImageCustomerScan"));
  ASSERT_TRUE(RunEnds());
  EXPECT_EQ(confirmed, 1);
  ASSERT_EQ(ScanFinishHook::Shown().size(), 1u);
  EXPECT_EQ(Column(1), std::vector<std::string>{virus});
}

TEST_F(MainWindow, ClosingTheFolderDialogStartsNoRun) {
  // Returning false stands for closing the dialog: no run starts, and the window stays idle.
  form->SetFolderDialog([](FolderTree&) { return false; });
  Click(form->Image("ImageCustomerScan"));
  EXPECT_TRUE(ScanFinishHook::Shown().empty());
  EXPECT_TRUE(form->ScanBottoms()->isVisible());
  EXPECT_TRUE(form->ExitItemEnabled());
}

TEST_F(MainWindow, StopEndsTheRunWithTheCountsReachedAndASecondStartIsRefused) {
  Alert(false);
  // ScanAllFiles makes every .txt count as a file to scan. The other settings keep their defaults.
  fx.WriteScanSettings({.ScanAllFiles = true, .IgnoreVirus = true});
  for (int i = 0; i < 3000; ++i) fx.tree.Write("many/f" + std::to_string(i) + ".txt", "x");
  bool secondStart = true;
  // This timer fires once the run yields to the event loop. A full disk scan started mid-run must
  // be refused, and then Stop is clicked.
  QTimer::singleShot(0, [&] {
    secondStart = form->StartFullDiskScan();
    Click(form->CommandStop());
  });
  ASSERT_TRUE(form->StartDropScan({fx.tree.Path("many")}));
  ASSERT_TRUE(RunEnds());
  EXPECT_FALSE(secondStart);
  ASSERT_EQ(ScanFinishHook::Shown().size(), 1u);
  EXPECT_EQ(ScanFinishHook::Shown()[0].first, "扫描中止");
  // Stop leaves fewer than 3000 files scanned. The summary and the history must both report that
  // same count.
  const int64_t scanned = form->Run().ScannedCount;
  EXPECT_LT(scanned, 3000);
  EXPECT_EQ(ScanFinishHook::Shown()[0].second,
            "已扫描 " + std::to_string(scanned) + " 个文件，发现 0 个病毒。");
  EXPECT_EQ(History("LastScanFiles"), std::to_string(scanned));
}

// --- the dialogs themselves ------------------------------------------------------------

TEST_F(MainWindow, TheAlertsButtonsAndCloseImageGiveTheirAnswers) {
  struct Case {
    const char* how;
    std::function<void(FormAlertVirus*)> act;
    AlertChoice expected;
  };
  const Case cases[] = {
      {"清除", [](FormAlertVirus* a) { Click(a->CommandClear()); }, AlertChoice::Clear},
      {"忽略", [](FormAlertVirus* a) { Click(a->CommandIgnore()); }, AlertChoice::Ignore},
      {"隔离", [](FormAlertVirus* a) { Click(a->CommandQuarantine()); }, AlertChoice::Quarantine},
      {"close image",
       [](FormAlertVirus* a) {
         Press(a->CloseImages(), {3, 3});
         Release(a->CloseImages(), {3, 3});
       },
       AlertChoice::Ignore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    QString shownFile, shownName;
    AlertVirusHook::SetOnShown([&](FormAlertVirus* alert) {
      shownFile = alert->LabelFile()->text();
      shownName = alert->LabelVirusName()->text();
      c.act(alert);
    });
    // The file name holds markup, and the label must show it literally rather than render it.
    EXPECT_EQ(AskAlertVirus(form.get(), "/tmp/<b>x</b>.exe", "Trojan.X"), c.expected);
    EXPECT_EQ(shownFile, QStringLiteral("/tmp/<b>x</b>.exe"));
    EXPECT_EQ(shownName, QStringLiteral("Trojan.X"));
  }
  AlertVirusHook::SetOnShown(nullptr);
}

TEST_F(MainWindow, TheSummaryShowsTitleAndMessageAndClosesEitherWay) {
  // Auto-close is turned off so the summary stays until the callback closes it, by the Close
  // button or by the close image. ShowScanFinish returns only once it is closed.
  ScanFinishHook::SetAutoClose(false);
  for (bool byImage : {false, true}) {
    QString title, message;
    ScanFinishHook::SetOnShown([&](FormScanFinish* summary) {
      title = summary->LabelTitle()->text();
      message = summary->LabelMessage()->text();
      if (byImage) {
        Press(summary->CloseImages(), {3, 3});
        Release(summary->CloseImages(), {3, 3});
      } else {
        Click(summary->CommandClose());
      }
    });
    ShowScanFinish(form.get(), "扫描中止", "已扫描 1234 个文件，发现 2 个病毒。");
    EXPECT_EQ(title, QStringLiteral("扫描中止"));
    EXPECT_EQ(message, QStringLiteral("已扫描 1234 个文件，发现 2 个病毒。"));
  }
  ScanFinishHook::SetOnShown(nullptr);
}

}  // namespace
}  // namespace zq
