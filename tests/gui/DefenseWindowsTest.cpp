// The windows of active defense driven through the real start decision: the
// start prompt, the notices, the shield log's rows and the list dialog, and
// the icons they show.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <thread>

#include "CapturedUrls.h"
#include "defense/CloudClient.h"
#include "defense/DefenseLists.h"
#include "defense/DefenseTestSupport.h"
#include "defense/StartDecision.h"
#include "engine/Fingerprint.h"
#include "engine/SignatureDb.h"
#include "gui/DefenseWindows.h"
#include "gui/FileIcons.h"
#include "gui/FormAlertMessage.h"
#include "gui/FormBlackAndWhiteList.h"
#include "gui/FormVevezoRezezad.h"
#include "gui/MakerPage.h"
#include "gui/ShieldLogModel.h"
#include "gui/WindowPlacement.h"
#include "platform/GuardProtocol.h"
#include "storage/Settings.h"
#include "support/PeBuilder.h"
#include "support/SignatureWriter.h"
#include "support/TempDir.h"
#include "support/http/LoopbackHttpServer.h"
#include "support/qt/UiTestSupport.h"
#include "ui/FileDialog.h"
#include "ui/FormRegistry.h"
#include "ui/ImageArray.h"
#include "ui/MessageBox.h"
#include "ui/SkinButton.h"
#include "ui/Skins.h"

namespace zq {
namespace {

using test::PeBuilder;

// Encodes a square of one colour as PNG bytes in memory, for use as an icon image inside a PE
// resource.
std::string PngOf(QColor colour, int pixels) {
  QImage image(pixels, pixels, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// A 32-bit bitmap as icon resources hold it: info header, double height,
// rows bottom up in BGRA, then the transparency mask.
std::string BitmapOf(QColor colour, int pixels) {
  // Traced for 32 pixels: a 40-byte header, width 32, height 64, 32 × 32 BGRA pixels, then a 1-bit
  // mask. Each mask row is padded to whole 32-bit words, (32 + 31) / 32 × 4 = 4 bytes, so the mask
  // is 128 bytes.
  std::string out;
  auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(40);
  put32(static_cast<uint32_t>(pixels));
  // The height counts both the colour rows and the mask rows, hence twice the width.
  put32(static_cast<uint32_t>(pixels * 2));
  // A plane count of 1, stored as two little-endian bytes.
  out += '\1';
  out += '\0';
  out += ' ';  // 32 bits
  out += '\0';
  // The six remaining header fields (compression, image size, resolutions, colour counts) are all
  // zero.
  for (int i = 0; i < 6; ++i) put32(0);
  for (int i = 0; i < pixels * pixels; ++i) {
    out += static_cast<char>(colour.blue());
    out += static_cast<char>(colour.green());
    out += static_cast<char>(colour.red());
    out += '\xff';
  }
  // An all-zero mask, so no pixel is masked out.
  out.append(static_cast<size_t>(pixels) * ((pixels + 31) / 32 * 4), '\0');
  return out;
}

// A PE program with a red 16-pixel PNG and a blue 32-pixel bitmap icon.
std::string ProgramWithIcon() {
  // The two sizes carry different colours, so a test can tell which resource was picked for each
  // asked size: red for 16 pixels, blue for 32.
  return PeBuilder()
      .AddSection(".text", "code")
      .AddIconResources({{16, 16, 32, PngOf(Qt::red, 16)}, {32, 32, 32, BitmapOf(Qt::blue, 32)}})
      .Build();
}

// The middle pixel of a solid-colour icon keeps its colour even after scaling.
QColor CentreOf(const QPixmap& picture) {
  const QImage image = picture.toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

using test::CapturedUrls;

class FileIconTest : public ::testing::Test {
 protected:
  test::TempDir folder;
};

// Shows that each asked size gets the resource of that size.
TEST_F(FileIconTest, APeFileShowsTheIconOfItsResourcesInBothSizes) {
  const std::string path = folder.Write("app.exe", ProgramWithIcon());
  const QPixmap small = FileIconPicture(path, kSmallIconPixels);
  const QPixmap large = FileIconPicture(path, kLargeIconPixels);
  ASSERT_FALSE(small.isNull());
  ASSERT_FALSE(large.isNull());
  EXPECT_EQ(small.size(), QSize(16, 16));
  EXPECT_EQ(large.size(), QSize(32, 32));
  EXPECT_EQ(CentreOf(small), QColor(Qt::red));
  EXPECT_EQ(CentreOf(large), QColor(Qt::blue));
  // Two asks, two pictures: changing one leaves the other.
  QPixmap again = FileIconPicture(path, kSmallIconPixels);
  // Painting over a returned picture must not change what a later call returns.
  again.fill(Qt::green);
  EXPECT_EQ(CentreOf(FileIconPicture(path, kSmallIconPixels)), QColor(Qt::red));
}

TEST_F(FileIconTest, AnIconOfAnotherSizeIsScaledAndAChangedFileIsReadAgain) {
  // The file holds only a 48-pixel icon, so the 16-pixel ask must scale it and keep its colour.
  const std::string path =
      folder.Write("big.exe", PeBuilder().AddIconResources({{48, 48, 32, PngOf(Qt::green, 48)}}).Build());
  const QPixmap small = FileIconPicture(path, kSmallIconPixels);
  EXPECT_EQ(small.size(), QSize(16, 16));
  EXPECT_EQ(CentreOf(small), QColor(Qt::green));
  // The expectation shows that a picture kept from an earlier read is not reused once the file's
  // size has changed.
  folder.Write("big.exe", ProgramWithIcon() + std::string(7, '\0'));  // another size: another stamp
  EXPECT_EQ(CentreOf(FileIconPicture(path, kSmallIconPixels)), QColor(Qt::red));
}

TEST_F(FileIconTest, NothingToShowGivesAnEmptyPicture) {
  // A missing path and an empty path both give a null picture.
  EXPECT_TRUE(FileIconPicture(folder.Path("missing"), kSmallIconPixels).isNull());
  EXPECT_TRUE(FileIconPicture("", kLargeIconPixels).isNull());
  // A FIFO is never opened: reading one could wait for ever.
  const std::string fifo = folder.Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(FileIconPicture(fifo, kSmallIconPixels).isNull());
  // A damaged icon gives what the desktop has for the type, never a crash.
  std::string damaged = ProgramWithIcon();
  damaged.resize(damaged.size() - 100);
  // The result is ignored; this call only has to return without crashing on a cut resource.
  FileIconPicture(folder.Write("cut.exe", damaged), kSmallIconPixels);
  EXPECT_FALSE(DefaultSmallProgramIcon().isNull());
  EXPECT_EQ(DefaultSmallProgramIcon().size(), QSize(16, 16));
}

// A program folder at the strict level, a decision wired to the real windows.
class DefenseWindowsTest : public ::testing::Test {
 protected:
  // Paints the default skin solid blue and writes a signature database. Writes Settings.ini at the
  // strict level (HighLevel=True) with the cloud off and notices closing after 1 s, pointing the
  // cloud server at the loopback server. Shortens the cloud limits and keeps the old ones for the
  // destructor.
  DefenseWindowsTest() {
    test::WriteSolidSkin(kDefaultSkinName, Qt::blue);
    SetCurrentSkinName(kDefaultSkinName);
    test::SignatureWriter(program.path()).CreateAll();
    LoadSignatures(program.path());
    program.Write(
        "Settings.ini",
        "[Shield]\r\nNormalLevel=False\r\nHighLevel=True\r\nCloudSecurty=0\r\nEnableAlertMessage=1\r\n"
        "AutoCloseAlertMessage=1\r\nAutoCloseAlertMessageInterval=1\r\n[Server]\r\nWebSite="
        "http://home.example.test\r\nCloudServer=" +
            server.Url() + "\r\n");
    // The windows need the decider to pass answers back; the destructor detaches it before either
    // goes away.
    windows.SetDecider(&decider);
    previousLimits = SetCloudLimits(
        {std::chrono::milliseconds(500), std::chrono::milliseconds(500), std::chrono::milliseconds(2000)});
  }
  ~DefenseWindowsTest() override {
    // The workers read the limits.
    for (int i = 0; i < 500 && decider.CloudRunning() > 0; ++i) QTest::qWait(10);
    SetCloudLimits(previousLimits);
    windows.SetDecider(nullptr);
    // Deletes notices and list dialogs that a test left open, so none survives into the next test.
    for (const char* name : {"FormAlertMessage", "FormBlackAndWhiteList"}) {
      for (SkinnedWindow* form : LiveForms(name)) delete form;
    }
    MessageBoxHook::Reset();
    FileDialogHook::Reset();
  }

  // Returns the decider's immediate answer, or nullopt when the start waits on a prompt or the
  // cloud; the tests then read the answer from replies.
  std::optional<uint32_t> Decide(const std::string& path, uint32_t id, const std::string& cmd = "") {
    return decider.Decide(id, BuildStartPayload(path, cmd));
  }
  // Returns the i-th open prompt, or nullptr when fewer are open.
  FormVevezoRezezad* Prompt(size_t i) {
    const auto open = windows.OpenPrompts();
    return i < open.size() ? open[i] : nullptr;
  }
  static void Click(SkinButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  test::TempProgramFolder program;
  test::LoopbackHttpServer server;
  HttpLimits previousLimits;
  // Declaration order matters: log, windows and replies are built before decider, which is
  // constructed from all three.
  ShieldLog log;
  int raised = 0;
  // raised counts calls to the callback that DefenseWindows makes before showing a notice or
  // prompt.
  DefenseWindows windows{log, [this] { ++raised; }};
  // replies.replies maps each request id to the answer sent for it.
  test::RecordedReplies replies;
  StartDecider decider{log, windows, replies.Answer()};
  CapturedUrls opened;
};

// At the strict level an unknown program is not decided at once. A prompt opens and the
// window-raising callback runs once.
TEST_F(DefenseWindowsTest, ThePromptShowsTheRequestInTheLowerRightCorner) {
  const std::string path = program.Write("bin/app.exe", ProgramWithIcon());
  EXPECT_EQ(Decide(path, 7, "app.exe --now"), std::nullopt);
  EXPECT_EQ(raised, 1);
  FormVevezoRezezad* prompt = Prompt(0);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->windowTitle(), QStringLiteral("系统防护"));
  EXPECT_EQ(prompt->RequestId(), 7u);
  EXPECT_EQ(prompt->Label1()->text(), QStringLiteral("是否允许启动?"));
  EXPECT_EQ(prompt->LabelFile()->text(), QString::fromStdString(path));
  EXPECT_EQ(prompt->LabelSignature()->text(), QString::fromStdString(HashFile(path)));
  EXPECT_EQ(prompt->LabelCommand()->text(), QStringLiteral("app.exe --now"));
  // The small icon comes from the 16-pixel PNG (red) and the large one from the 32-pixel bitmap
  // (blue).
  EXPECT_EQ(CentreOf(prompt->ImageFileIcon()->pixmap()), QColor(Qt::red));
  EXPECT_EQ(CentreOf(prompt->ImageFileIconShow()->pixmap()), QColor(Qt::blue));
  EXPECT_EQ(prompt->CheckRemember()->text(), QStringLiteral("记住本操作"));
  EXPECT_FALSE(prompt->CheckRemember()->isChecked());
  EXPECT_EQ(prompt->CommandRun()->Caption(), QStringLiteral("运行"));
  EXPECT_EQ(prompt->CommandBlock()->Caption(), QStringLiteral("禁止"));
  EXPECT_EQ(prompt->CloseImages(), nullptr);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The prompt's right edge meets the screen's usable right edge, and its bottom sits 20 pixels
  // above the usable bottom.
  EXPECT_EQ(prompt->geometry().right(), area.right());
  EXPECT_EQ(prompt->geometry().bottom(), area.bottom() - 20);
  // The bring-to-top timer runs once, 10 ms after the prompt appears.
  EXPECT_TRUE(prompt->TimerBringToTop().isActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !prompt->TimerBringToTop().isActive(); }, 2000));
  EXPECT_TRUE(prompt->isVisible());
  // On top while it waits, set before it was shown and never changed after.
  EXPECT_TRUE(prompt->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  // The link opens the maker's home page; the prompt stays.
  QTest::mouseClick(prompt->LabelHowToDoAction(), Qt::LeftButton, {}, QPoint(60, 5));
  // The captured address is the configured WebSite value with a trailing '/', and clicking it
  // sends no answer.
  EXPECT_EQ(opened.urls, std::vector<QString>{QStringLiteral("http://home.example.test/")});
  EXPECT_TRUE(prompt->isVisible());
  EXPECT_TRUE(replies.replies.empty());
}

// Each case ticks or clears "remember", presses one button, then checks the reply, the log row and
// the lists.
TEST_F(DefenseWindowsTest, EachButtonAnswersOnceAndRemembersWhenTicked) {
  struct Case {
    const char* name;
    bool run;
    bool remember;
    uint32_t reply;
    const char* event;
    std::vector<DefenseList> listed;  // where the program ends up
  };
  const std::vector<Case> cases = {
      {"run", true, false, kStartAllowed, kEventAllowed, {}},
      {"run remembered", true, true, kStartAllowed, kEventAllowed, {DefenseList::White}},
      {"block", false, false, kStartBlocked, kEventBlocked, {}},
      {"block remembered", false, true, kStartBlocked, kEventBlocked, {DefenseList::Black}},
  };
  uint32_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying VevezoRezezad.ini clears the entries earlier cases wrote, so each case checks only
    // its own entry.
    program.Write("VevezoRezezad.ini", "");
    // Each case writes a file with its own name and content, so no earlier list entry or hash
    // matches it.
    const std::string path =
        program.Write(std::string("bin/") + c.name, std::string("#!/bin/sh\n# ") + c.name);
    // A fresh id per case keeps the per-id reply count exact.
    ++id;
    ASSERT_EQ(Decide(path, id), std::nullopt);
    QPointer<FormVevezoRezezad> prompt = Prompt(0);
    ASSERT_TRUE(prompt);
    prompt->CheckRemember()->setChecked(c.remember);
    SkinButton* button = c.run ? prompt->CommandRun() : prompt->CommandBlock();
    SkinButton* other = c.run ? prompt->CommandBlock() : prompt->CommandRun();
    Click(button);
    ASSERT_EQ(replies.replies.count(id), 1u);
    EXPECT_EQ(replies.replies[id], c.reply);
    // The QPointer is null if the prompt has already been deleted; only a live prompt is clicked
    // again.
    if (prompt) {
      // Both disabled: a second click, on either, does nothing.
      EXPECT_FALSE(prompt->CommandRun()->Enabled());
      EXPECT_FALSE(prompt->CommandBlock()->Enabled());
      Click(other);
    }
    EXPECT_EQ(replies.replies[id], c.reply);
    // Runs queued deletions, so a closed prompt is really gone before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(prompt.isNull());
    // One log row, in the shield page's model, with the file's icon or the built-in one.
    ShieldLogModel* model = windows.LogModel();
    ASSERT_GT(model->rowCount(), 0);
    // Columns 2, 3 and 4 of the newest row hold the program, the event and the remark.
    const int last = model->rowCount() - 1;
    EXPECT_EQ(model->data(model->index(last, 2), Qt::DisplayRole).toString(), QString::fromStdString(path));
    EXPECT_EQ(model->data(model->index(last, 3), Qt::DisplayRole).toString(), QString::fromUtf8(c.event));
    EXPECT_EQ(model->data(model->index(last, 4), Qt::DisplayRole).toString(),
              QString::fromUtf8(kRemarkManual));
    EXPECT_FALSE(model->RowIcon(last).isNull());
    // A remembered run lands on the white list, a remembered block on the black list, and an
    // unticked answer on neither.
    for (DefenseList list : {DefenseList::White, DefenseList::Black}) {
      const bool expected = std::find(c.listed.begin(), c.listed.end(), list) != c.listed.end();
      const auto entries = ReadDefenseList(list);
      EXPECT_EQ(entries.size(), expected ? 1u : 0u);
      if (expected && !entries.empty()) {
        EXPECT_EQ(entries[0].file, path);
      }
    }
  }
}

TEST_F(DefenseWindowsTest, PromptsOpenOnTopOfEachOtherAndEachAnswersItsOwnRequest) {
  // A modal dialog is open (its own loop is not needed for modality).
  auto* lists = new FormBlackAndWhiteList;
  lists->Load();
  lists->setWindowModality(Qt::ApplicationModal);
  lists->show();
  const std::string first = program.Write("bin/first", "#!/bin/sh\n# 1");
  const std::string second = program.Write("bin/second", "#!/bin/sh\n# 2");
  ASSERT_EQ(Decide(first, 1), std::nullopt);
  ASSERT_EQ(windows.OpenPrompts().size(), 1u);
  // The prompt takes the input, not the dialog below it.
  EXPECT_EQ(QApplication::activeModalWidget(), Prompt(0));
  ASSERT_EQ(Decide(second, 2), std::nullopt);
  ASSERT_EQ(windows.OpenPrompts().size(), 2u);
  FormVevezoRezezad* older = Prompt(0);
  FormVevezoRezezad* newer = Prompt(1);
  EXPECT_EQ(QApplication::activeModalWidget(), newer);
  // A second prompt opens at the same place as the first and takes the modal role.
  EXPECT_EQ(older->pos(), newer->pos());
  EXPECT_EQ(newer->LabelFile()->text(), QString::fromStdString(second));
  Click(newer->CommandBlock());
  EXPECT_EQ(replies.replies, (std::map<uint32_t, uint32_t>{{2, kStartBlocked}}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // After the newer prompt is deleted, the modal role goes back to the older prompt, and after
  // that one to the list dialog.
  EXPECT_EQ(QApplication::activeModalWidget(), older);
  Click(older->CommandRun());
  EXPECT_EQ(replies.replies, (std::map<uint32_t, uint32_t>{{1, kStartAllowed}, {2, kStartBlocked}}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(windows.OpenPrompts().empty());
  EXPECT_EQ(QApplication::activeModalWidget(), lists);
}

TEST_F(DefenseWindowsTest, AnExpiredRequestClosesOnlyItsOwnPrompt) {
  const std::string first = program.Write("bin/first", "#!/bin/sh\n# 1");
  const std::string second = program.Write("bin/second", "#!/bin/sh\n# 2");
  ASSERT_EQ(Decide(first, 1), std::nullopt);
  ASSERT_EQ(Decide(second, 2), std::nullopt);
  QPointer<FormVevezoRezezad> expired = Prompt(0);
  FormVevezoRezezad* other = Prompt(1);
  ASSERT_TRUE(expired && other);
  // Only request 1's prompt goes; request 2's prompt stays open and can still answer.
  decider.RequestExpired(1);
  EXPECT_FALSE(expired && expired->isVisible());
  // A click that was already on its way answers nothing.
  if (expired) Click(expired->CommandBlock());
  EXPECT_TRUE(replies.replies.empty());
  ASSERT_EQ(windows.OpenPrompts(), std::vector<FormVevezoRezezad*>{other});
  ASSERT_FALSE(log.Rows().empty());
  EXPECT_EQ(log.Rows().back().program, first);
  // The expired request is logged with the timed-out remark.
  EXPECT_EQ(log.Rows().back().remark, kRemarkTimedOut);
  Click(other->CommandRun());
  EXPECT_EQ(replies.replies, (std::map<uint32_t, uint32_t>{{2, kStartAllowed}}));
}

// Before a notice or prompt the main window comes forward only where it is:
// one in the tray or minimised stays there.
TEST(BringToFrontTest, LeavesAHiddenOrMinimisedWindowAndNeverMovesOne) {
  QWidget hidden;
  // A hidden window stays hidden and a minimised one stays minimised; a shown one keeps its
  // position.
  BringToFront(&hidden);
  EXPECT_FALSE(hidden.isVisible());
  QWidget minimised;
  minimised.showMinimized();
  BringToFront(&minimised);
  EXPECT_TRUE(minimised.isMinimized());
  QWidget shown;
  shown.show();
  shown.move(123, 45);
  const QPoint at = shown.pos();
  BringToFront(&shown);
  EXPECT_TRUE(shown.isVisible());
  EXPECT_EQ(shown.pos(), at);
}

TEST_F(DefenseWindowsTest, LogRowsKeepTheirOwnIconsAfterRowsAreRemoved) {
  // At the normal level both starts are allowed at once, each adding a numbered log row with its
  // own icon.
  ASSERT_TRUE(WriteSetting(SettingKey::HighLevel, "False"));
  ASSERT_TRUE(WriteSetting(SettingKey::NormalLevel, "True"));
  const std::string withIcon = program.Write("bin/icon.exe", ProgramWithIcon());
  const std::string plain = program.Write("bin/plain", "#!/bin/sh\n");
  ASSERT_EQ(Decide(plain, 1), kStartAllowed);
  ASSERT_EQ(Decide(withIcon, 2), kStartAllowed);
  ShieldLogModel* model = windows.LogModel();
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("备注"));
  EXPECT_EQ(model->data(model->index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("2"));
  EXPECT_EQ(CentreOf(model->RowIcon(1)), QColor(Qt::red));
  // Row 1 goes; the next row is number 3 and shows its own program's icon.
  ASSERT_TRUE(log.Remove(1));
  model->Reload(log);
  ASSERT_EQ(Decide(plain, 3), kStartAllowed);
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(CentreOf(model->RowIcon(0)), QColor(Qt::red));
  EXPECT_EQ(model->data(model->index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("3"));
  EXPECT_EQ(model->data(model->index(1, 2), Qt::DisplayRole).toString(), QString::fromStdString(plain));
  // The new row numbered 3 is the plain program and must not show the red icon of the row that
  // used to sit at its index.
  EXPECT_NE(CentreOf(model->RowIcon(1)), QColor(Qt::red));
  // Emptied, the log starts at 1 again.
  log.Clear();
  model->Reload(log);
  ASSERT_EQ(Decide(withIcon, 4), kStartAllowed);
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("1"));
  EXPECT_EQ(CentreOf(model->RowIcon(0)), QColor(Qt::red));
}

// Adding kMaxRows + 2 rows drops the first two, so the model starts at number 3. Row 0 is number 3
// (i = 2, plain) and row 1 is number 4 (i = 3, with the icon).
TEST(ShieldLogModelTest, FollowsAFullLogThatDropsItsOldestRows) {
  test::TempDir folder;
  const std::string withIcon = folder.Write("icon.exe", ProgramWithIcon());
  const std::string plain = folder.Write("plain", "#!/bin/sh\n");
  ShieldLog log;
  ShieldLogModel model;
  for (size_t i = 0; i < ShieldLog::kMaxRows + 2; ++i) {
    const std::string& path = i % 2 == 0 ? plain : withIcon;
    model.RowAdded(log, log.Add("t", path, kEventAllowed, "", path));
  }
  ASSERT_EQ(model.rowCount(), static_cast<int>(ShieldLog::kMaxRows));
  EXPECT_EQ(model.Row(0).id, 3);
  EXPECT_EQ(model.Row(model.rowCount() - 1).id, static_cast<int64_t>(ShieldLog::kMaxRows + 2));
  // Odd numbers are the program with the icon, whatever rows went.
  EXPECT_EQ(CentreOf(model.RowIcon(1)), QColor(Qt::red));
  EXPECT_NE(CentreOf(model.RowIcon(0)), QColor(Qt::red));
  // The decoration for column 0 is the small 16-pixel picture.
  EXPECT_EQ(model.data(model.index(0, 0), Qt::DecorationRole).value<QPixmap>().size(), QSize(16, 16));
}

TEST_F(DefenseWindowsTest, ACloudAnswerIsTakenOnTheEventLoopThread) {
  // With the cloud on, the loopback server answers the ask for this start with an allowing reply
  // carrying a message text.
  ASSERT_TRUE(WriteSetting(SettingKey::CloudSecurity, "1"));
  server.Serve("/cloudsafe/ask.asp", test::HttpReply{200, {}, "Cloud$1$可信程序"});
  const std::string path = program.Write("bin/cloudy", "#!/bin/sh\n# cloud");
  // The start waits on the cloud, so Decide returns nullopt. qWaitFor runs the event loop, which
  // delivers the queued answer.
  ASSERT_EQ(Decide(path, 5), std::nullopt);
  // The worker only queues the call; the loop makes it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return replies.replies.count(5) == 1; }, 5000));
  EXPECT_EQ(replies.replies[5], kStartAllowed);
  EXPECT_EQ(windows.LogModel()->rowCount(), 1);
  ASSERT_EQ(LiveForms("FormAlertMessage").size(), 1u);
  auto* notice = static_cast<FormAlertMessage*>(LiveForms("FormAlertMessage").front());
  // The notice shows the text from the cloud's reply.
  EXPECT_TRUE(notice->LabelInfo()->text().contains(QStringLiteral("可信程序")));
}

class NoticeTest : public DefenseWindowsTest {
 protected:
  // Returns the most recently opened notice, or nullptr when none is live.
  FormAlertMessage* Newest() {
    const auto forms = LiveForms("FormAlertMessage");
    return forms.empty() ? nullptr : static_cast<FormAlertMessage*>(forms.back());
  }
};

// With a 1 s interval, the countdown shows "1" and then "0". The notice stays visible at "0" and
// closes at the next tick.
TEST_F(NoticeTest, CountsDownAndClosesASecondAfterZero) {
  QElapsedTimer clock;
  clock.start();
  windows.ShowProtectionNotice("黑名单文件，/bin/x，已阻止。");
  QPointer<FormAlertMessage> notice = Newest();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->windowTitle(), QStringLiteral("提醒"));
  EXPECT_EQ(notice->LabelInfo()->text(), QStringLiteral("黑名单文件，/bin/x，已阻止。"));
  EXPECT_EQ(notice->LabelLabelAutoTip()->text(), QStringLiteral("秒后自动关闭。"));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(notice->geometry().right(), area.right());
  EXPECT_EQ(notice->geometry().bottom(), area.bottom() - 20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice->TimerAutoUnload().isActive(); }, 2000));
  EXPECT_EQ(notice->LabelAutoCloseAlertInterval()->text(), QStringLiteral("1"));
  EXPECT_TRUE(notice->LabelAutoCloseAlertInterval()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return notice && notice->LabelAutoCloseAlertInterval()->text() == QStringLiteral("0"); }, 3000));
  EXPECT_TRUE(notice->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); }, 3000));
  EXPECT_GE(clock.elapsed(), 1800);  // two ticks of a coarse 1 s timer
}

// The ticks are called directly rather than waited for. Each shown value is checked before one
// tick, so the tick after "0" closes the notice. Negative or zero intervals show "0" at once. With
// auto-close off there is no timer and no countdown labels.
TEST_F(NoticeTest, TheCountdownFollowsTheSettings) {
  struct Case {
    const char* autoClose;
    const char* interval;
    bool counts;
    std::vector<QString> shown;  // after BringToTop, then after each tick until it closes
  };
  const std::vector<Case> cases = {
      {"1", "3", true, {"3", "2", "1", "0"}},
      {"1", "0", true, {"0"}},
      {"1", "-4", true, {"0"}},  // a hand edit: closes at the first tick, never counts on
      {"0", "3", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.autoClose) + "/" + c.interval);
    ASSERT_TRUE(WriteSetting(SettingKey::AutoCloseAlertMessage, c.autoClose));
    ASSERT_TRUE(WriteSetting(SettingKey::AutoCloseAlertMessageInterval, c.interval));
    QPointer<FormAlertMessage> notice = FormAlertMessage::Show("x");
    notice->BringToTop();
    EXPECT_EQ(notice->TimerAutoUnload().isActive(), c.counts);
    EXPECT_EQ(notice->LabelAutoCloseAlertInterval()->isVisible(), c.counts);
    EXPECT_EQ(notice->LabelLabelAutoTip()->isVisible(), c.counts);
    if (!c.counts) {
      // It stays until its close image is clicked.
      ImageArray* close = notice->CloseImages();
      ASSERT_NE(close, nullptr);
      // A press and release on the close image closes the notice; the queued deletion then clears
      // the pointer.
      test::Press(close, QPoint(5, 5));
      test::Release(close, QPoint(5, 5));
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_TRUE(notice.isNull());
      continue;
    }
    for (const QString& expected : c.shown) {
      ASSERT_TRUE(notice);
      EXPECT_EQ(notice->LabelAutoCloseAlertInterval()->text(), expected);
      notice->AutoUnloadTick();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(notice.isNull());
  }
}

TEST_F(NoticeTest, TwoNoticesOpenAtOnePlace) {
  // At the normal level a black-listed program is blocked at once; each block opens its own
  // notice, and both sit at the same position.
  ASSERT_TRUE(WriteSetting(SettingKey::HighLevel, "False"));
  const std::string path = program.Write("bin/bad", "#!/bin/sh\n# bad");
  ASSERT_GT(AddToDefenseList(DefenseList::Black, path), 0);
  EXPECT_EQ(Decide(path, 1), kStartBlocked);
  EXPECT_EQ(Decide(path, 2), kStartBlocked);
  const auto forms = LiveForms("FormAlertMessage");
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[0]->pos(), forms[1]->pos());
  EXPECT_TRUE(forms[0]->isVisible());
  EXPECT_TRUE(forms[1]->isVisible());
  EXPECT_EQ(raised, 2);
}

class ListDialogTest : public DefenseWindowsTest {
 protected:
  // Appends three records, a and c white and b black with a remark. The expected numbers 00001 to
  // 00003 follow append order across both lists, so the lists share one counter.
  ListDialogTest() {
    a = program.Write("bin/a", "a");
    b = program.Write("bin/b", "b");
    c = program.Write("bin/c", "c");
    AppendDefenseRecord(a, HashFile(a), "", DefenseList::White);
    AppendDefenseRecord(b, HashFile(b), "云端病毒", DefenseList::Black);
    AppendDefenseRecord(c, HashFile(c), "", DefenseList::White);
    dialog = new FormBlackAndWhiteList;
    dialog->Load();
    dialog->show();
  }
  // delete on a null pointer does nothing, so a dialog that already closed itself is fine.
  ~ListDialogTest() override { delete dialog.data(); }

  // Column 0 holds the number, column 1 the program and column 2 the remark.
  std::vector<QString> Rows(DefenseList list, int column = 0) const {
    std::vector<QString> out;
    QTreeWidget* view = dialog->ListView(list);
    for (int i = 0; i < view->topLevelItemCount(); ++i) out.push_back(view->topLevelItem(i)->text(column));
    return out;
  }

  std::string a, b, c;
  QPointer<FormBlackAndWhiteList> dialog;
};

TEST_F(ListDialogTest, ShowsBothListsFromTheFile) {
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("黑白名单"));
  EXPECT_EQ(Rows(DefenseList::White), (std::vector<QString>{"00001", "00003"}));
  EXPECT_EQ(Rows(DefenseList::White, 1),
            (std::vector<QString>{QString::fromStdString(a), QString::fromStdString(c)}));
  EXPECT_EQ(Rows(DefenseList::Black), (std::vector<QString>{"00002"}));
  EXPECT_EQ(Rows(DefenseList::Black, 2), (std::vector<QString>{QStringLiteral("云端病毒")}));
  EXPECT_EQ(dialog->ListView(DefenseList::White)->headerItem()->text(1), QStringLiteral("程序"));
  EXPECT_EQ(dialog->CommandAdd(DefenseList::White)->Caption(), QStringLiteral("添加"));
  EXPECT_EQ(dialog->CommandDelete(DefenseList::Black)->Caption(), QStringLiteral("删除"));
  EXPECT_EQ(dialog->CommandRefresh(DefenseList::Black)->Caption(), QStringLiteral("刷新"));
  // A record written meanwhile shows at the next refresh of its list only.
  const std::string d = program.Write("bin/d", "d");
  // A record appended to the file behind the dialog's back shows only once the black list is
  // refreshed.
  AppendDefenseRecord(d, HashFile(d), "", DefenseList::Black);
  EXPECT_EQ(Rows(DefenseList::Black).size(), 1u);
  Click(dialog->CommandRefresh(DefenseList::Black));
  EXPECT_EQ(Rows(DefenseList::Black), (std::vector<QString>{"00002", "00004"}));
  // 关闭 closes and unloads it.
  Click(dialog->CommandClose());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());
}

TEST_F(ListDialogTest, AddsTheChosenFileToItsListAndNothingOnCancel) {
  const std::string tool = program.Write("bin/tool", "#!/bin/sh\n# tool");
  // The hook hands back this name instead of showing a file dialog.
  FileDialogHook::SetNextFileName(QString::fromStdString(tool));
  Click(dialog->CommandAdd(DefenseList::Black));
  // Every file is offered first: a program here has no extension.
  ASSERT_FALSE(FileDialogHook::AskedFilters().empty());
  const QStringList filters = FileDialogHook::AskedFilters().back().split(QStringLiteral(";;"));
  EXPECT_EQ(filters.value(0), QStringLiteral("所有文件 (*)"));
  EXPECT_EQ(filters.value(1), QStringLiteral("可执行文件 (*.exe *.com *.scr *.dll)"));
  // The added file gets the next shared number, 00004.
  EXPECT_EQ(Rows(DefenseList::Black), (std::vector<QString>{"00002", "00004"}));
  EXPECT_EQ(Rows(DefenseList::White).size(), 2u);
  // It now blocks the program wherever a copy of it lies.
  ASSERT_TRUE(WriteSetting(SettingKey::HighLevel, "False"));
  const std::string copy = program.Write("elsewhere/renamed", "#!/bin/sh\n# tool");
  // Same bytes under another name and folder are still blocked, so the list matches content, not
  // just the path.
  EXPECT_EQ(Decide(copy, 9), kStartBlocked);

  // An empty name acts as a cancel: nothing is added and no message is shown.
  FileDialogHook::SetNextFileName(QString());
  Click(dialog->CommandAdd(DefenseList::White));
  EXPECT_EQ(Rows(DefenseList::White).size(), 2u);
  EXPECT_EQ(ReadDefenseList(DefenseList::White).size(), 2u);
  EXPECT_TRUE(MessageBoxHook::AskedTexts().empty());

  // A name the list file cannot hold is refused aloud.
  const std::string odd = program.Write("bin/two\nlines", "#!/bin/sh\n# odd");
  // A path containing a newline is refused with a message, and the white list keeps its two rows.
  FileDialogHook::SetNextFileName(QString::fromStdString(odd));
  Click(dialog->CommandAdd(DefenseList::White));
  EXPECT_EQ(Rows(DefenseList::White).size(), 2u);
  ASSERT_EQ(MessageBoxHook::AskedTexts().size(), 1u);
  EXPECT_EQ(MessageBoxHook::AskedTexts()[0],
            QStringLiteral("无法添加到名单：") + QString::fromStdString(odd));
}

TEST_F(ListDialogTest, DeletesTheSelectedRowAfterAsking) {
  QTreeWidget* white = dialog->ListView(DefenseList::White);
  // Nothing selected: no question, nothing deleted.
  white->clearSelection();
  // With no selection, Delete asks nothing.
  Click(dialog->CommandDelete(DefenseList::White));
  EXPECT_TRUE(MessageBoxHook::AskedTexts().empty());

  white->topLevelItem(0)->setSelected(true);
  // Answering No leaves the list unchanged, and the question names the selected program.
  MessageBoxHook::SetNextAnswer(MessageAnswer::No);
  Click(dialog->CommandDelete(DefenseList::White));
  ASSERT_EQ(MessageBoxHook::AskedTexts().size(), 1u);
  EXPECT_EQ(MessageBoxHook::AskedTexts()[0],
            QStringLiteral("确定要删除：") + QString::fromStdString(a) + QStringLiteral("吗？"));
  EXPECT_EQ(Rows(DefenseList::White), (std::vector<QString>{"00001", "00003"}));

  white->topLevelItem(0)->setSelected(true);
  MessageBoxHook::SetNextAnswer(MessageAnswer::Yes);
  Click(dialog->CommandDelete(DefenseList::White));
  EXPECT_EQ(Rows(DefenseList::White), (std::vector<QString>{"00003"}));
  EXPECT_EQ(Rows(DefenseList::Black), (std::vector<QString>{"00002"}));
  // A new entry gets the next number, never the deleted one's.
  FileDialogHook::SetNextFileName(QString::fromStdString(a));
  Click(dialog->CommandAdd(DefenseList::White));
  EXPECT_EQ(Rows(DefenseList::White), (std::vector<QString>{"00003", "00004"}));

  // An empty list asks nothing.
  program.Write("VevezoRezezad.ini", "");
  Click(dialog->CommandRefresh(DefenseList::Black));
  Click(dialog->CommandDelete(DefenseList::Black));
  EXPECT_EQ(MessageBoxHook::AskedTexts().size(), 2u);
}

}  // namespace
}  // namespace zq
