// The hooks that answer message boxes and file dialogs in tests.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <map>
#include <memory>

#include "support/TempDir.h"
#include "support/qt/UiTestSupport.h"
#include "ui/FileDialog.h"
#include "ui/ImageArray.h"
#include "ui/MessageBox.h"
#include "ui/SkinnedMessageBox.h"
#include "ui/Skins.h"

namespace zq {
namespace {

TEST(MessageBoxHookTest, QueuedAnswersComeFirstThenTheStandingOne) {
  // Hook state is static, so each test resets it first.
  MessageBoxHook::Reset();
  // Queued answers are used in the order they were set.
  MessageBoxHook::SetNextAnswer(MessageAnswer::No);
  MessageBoxHook::SetNextAnswer(MessageAnswer::Yes);
  EXPECT_EQ(ShowMessage(nullptr, QStringLiteral("一"), MessageButtons::YesNo), MessageAnswer::No);
  EXPECT_EQ(ShowMessage(nullptr, QStringLiteral("二"), MessageButtons::YesNo), MessageAnswer::Yes);
  // The test main answers every other box with OK.
  EXPECT_EQ(ShowMessage(nullptr, QStringLiteral("三")), MessageAnswer::Ok);
  // Every shown text is recorded, including ones answered by the standing answer.
  EXPECT_EQ(MessageBoxHook::AskedTexts(),
            (std::vector<QString>{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}));
  MessageBoxHook::Reset();
  EXPECT_TRUE(MessageBoxHook::AskedTexts().empty());
}

TEST(FileDialogHookTest, QueuedNamesAnswerTheDialog) {
  FileDialogHook::SetNextFileName(QStringLiteral("/tmp/a.exe"));
  // An empty queued name comes back unchanged from the second dialog.
  FileDialogHook::SetNextFileName(QString());
  EXPECT_EQ(ChooseOpenFile(nullptr, QStringLiteral("打开"), QString()), QStringLiteral("/tmp/a.exe"));
  EXPECT_EQ(ChooseOpenFile(nullptr, QStringLiteral("打开"), QString()), QString());
  // Reset so leftover queued names cannot reach other tests.
  FileDialogHook::Reset();
}

// The real box, shown with no answer set; `act` runs once it is up.
class RealMessageBox : public ::testing::Test {
 protected:
  RealMessageBox() {
    // Writes a solid blue skin and selects it, so the real box has images to load.
    test::WriteSolidSkin(kDefaultSkinName, Qt::blue);
    SetCurrentSkinName(kDefaultSkinName);
    MessageBoxHook::Reset();
    // With nothing queued and no standing answer, ShowMessage puts up the real box.
    MessageBoxHook::SetStandingAnswer(std::nullopt);
  }
  ~RealMessageBox() override {
    MessageBoxHook::Reset();
    // Restores the standing answer the test main sets, so later tests are answered again.
    MessageBoxHook::SetStandingAnswer(MessageAnswer::Ok);
    // Deletes any skinned windows the box left behind.
    test::DeleteAllForms();
  }
  MessageAnswer Show(MessageButtons buttons, std::function<void(SkinnedMessageBox&)> act,
                     const QString& text = QStringLiteral("确定要删除：/tmp/a吗？")) {
    // act runs inside the shown hook, so each act has to end the box by pressing a button or key.
    MessageBoxHook::SetOnShown([act](QWidget* box) { act(*static_cast<SkinnedMessageBox*>(box)); });
    return ShowMessage(nullptr, text, buttons);
  }

  // Members are constructed before the constructor body runs, so this folder exists before the
  // skin is written.
  test::TempProgramFolder folder;
};

void Key(QWidget* box, Qt::Key key) {
  // Keys go to the focused child when there is one, as a real key press would; otherwise they go
  // to the box.
  QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, key);
}

TEST_F(RealMessageBox, EnterPressesTheDefaultButtonAndEscClosesAsTheCloseImage) {
  const struct {
    MessageButtons buttons;
    bool tabFirst;
    Qt::Key key;
    MessageAnswer answer;
  } cases[] = {{MessageButtons::Ok, false, Qt::Key_Return, MessageAnswer::Ok},
               {MessageButtons::Ok, false, Qt::Key_Escape, MessageAnswer::Ok},
               {MessageButtons::YesNo, false, Qt::Key_Return, MessageAnswer::Yes},
               {MessageButtons::YesNo, false, Qt::Key_Enter, MessageAnswer::Yes},
               {MessageButtons::YesNo, false, Qt::Key_Escape, MessageAnswer::No},
               {MessageButtons::YesNo, true, Qt::Key_Return, MessageAnswer::No}};
  for (const auto& c : cases) {
    // The key in the trace tells the failing case apart.
    SCOPED_TRACE(static_cast<int>(c.key));
    const MessageAnswer answer = Show(c.buttons, [&c](SkinnedMessageBox& box) {
      // Focusing No first makes Return press No instead of the default Yes.
      if (c.tabFirst) box.Button(MessageAnswer::No)->setFocus();
      Key(&box, c.key);
    });
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(RealMessageBox, ButtonsAndTheCloseImageGiveTheirAnswers) {
  EXPECT_EQ(
      Show(MessageButtons::YesNo,
           [](SkinnedMessageBox& box) { QTest::mouseClick(box.Button(MessageAnswer::No), Qt::LeftButton); }),
      MessageAnswer::No);
  EXPECT_EQ(
      Show(MessageButtons::YesNo,
           [](SkinnedMessageBox& box) { QTest::mouseClick(box.Button(MessageAnswer::Yes), Qt::LeftButton); }),
      MessageAnswer::Yes);
  // Clicks at (5,5) inside the close image, which answers No for a Yes/No box.
  EXPECT_EQ(Show(MessageButtons::YesNo,
                 [](SkinnedMessageBox& box) {
                   QTest::mouseClick(box.findChild<ImageArray*>("ImageExit"), Qt::LeftButton, {},
                                     QPoint(5, 5));
                 }),
            MessageAnswer::No);
}

TEST_F(RealMessageBox, IsASkinnedDialogTitledWithTheProductInChinese) {
  QString title, yes, no;
  bool frameless = false, modal = false;
  QString shown;
  QRect place;
  Show(
      MessageButtons::YesNo,
      [&](SkinnedMessageBox& box) {
        title = box.windowTitle();
        yes = box.Button(MessageAnswer::Yes)->Caption();
        no = box.Button(MessageAnswer::No)->Caption();
        frameless = box.windowFlags().testFlag(Qt::FramelessWindowHint);
        modal = box.isModal();
        shown = box.TextLabel()->text();
        place = box.geometry();
        // Values are captured while the box is up, then compared once pressing No has ended it.
        box.Button(MessageAnswer::No)->PressByKey();
      },
      QStringLiteral("<b>/tmp/x</b>"));
  EXPECT_EQ(title, QStringLiteral("澄岳杀毒软件"));
  EXPECT_EQ(yes, QStringLiteral("是"));
  EXPECT_EQ(no, QStringLiteral("否"));
  EXPECT_TRUE(frameless);
  EXPECT_TRUE(modal);
  // A name from the disk is shown as it is, never as markup.
  EXPECT_EQ(QString(shown).remove(QChar(0x200b)), QStringLiteral("<b>/tmp/x</b>"));
  // No main window: the middle of the screen.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((place.center() - screen.center()).manhattanLength(), 2);
}

TEST_F(RealMessageBox, LongPathsWrapInsideTheBox) {
  // Eight segments of 30 letters plus a slash give a 266-character path with no spaces to break
  // at.
  const QString path = QStringLiteral("/home/user/") + QString(30, QLatin1Char('d')).append("/").repeated(8) +
                       QStringLiteral("program");
  Show(
      MessageButtons::Ok,
      [&](SkinnedMessageBox& box) {
        QLabel* label = box.TextLabel();
        // The label must stay inside the box and be tall enough for its wrapped text, and the box
        // must be no wider than 640.
        EXPECT_LE(label->geometry().right(), box.width());
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_LE(box.width(), 640);
        box.Button(MessageAnswer::Ok)->PressByKey();
      },
      QStringLiteral("无法把文件复制回原位置，文件仍在隔离区：") + path);
}

// Every visible text of Qt's own file dialog, Chinese once its translations
// are loaded; the patterns of the filters are the only Latin letters.
TEST(OpenFileDialog, SpeaksChineseAndOffersEveryFileFirst) {
  std::unique_ptr<QFileDialog> dialog(MakeOpenFileDialog(
      nullptr, QString(), QStringLiteral("所有文件 (*);;可执行文件 (*.exe *.com *.scr *.dll)")));
  dialog->show();
  // Only the non-native dialog has widgets that can be searched here.
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("所有文件 (*)"));
  const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  QStringList english;
  const auto check = [&](const QString& text) {
    QString bare = text;
    // Parenthesised parts are dropped before the check, so filter patterns and accelerator marks
    // do not count as English.
    bare.remove(QRegularExpression(QStringLiteral("\\([^)]*\\)")));  // "(*.exe …)", "(&O)"
    if (bare.contains(latin)) english << text;
  };
  check(dialog->windowTitle());
  for (const QLabel* label : dialog->findChildren<QLabel*>()) {
    // Only texts visible in the dialog are checked.
    if (label->isVisibleTo(dialog.get())) check(label->text());
  }
  for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(dialog.get())) continue;
    check(button->text());
    check(button->toolTip());
  }
  for (const QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
    if (!view->isVisibleTo(dialog.get()) || !view->model()) continue;
    // Header titles of every visible view are checked too.
    for (int column = 0; column < view->model()->columnCount(); ++column)
      check(view->model()->headerData(column, Qt::Horizontal).toString());
  }
  EXPECT_TRUE(english.isEmpty()) << english.join(QStringLiteral(" | ")).toStdString();
}

TEST(OpenFileDialog, ListsSizesTypesAndDatesInChinese) {
  test::TempDir folder;
  // A subfolder plus two files of 10 and 3000 bytes.
  folder.Write("子文件夹/x", "x");
  folder.Write("a.bin", std::string(10, 'a'));
  folder.Write("b.bin", std::string(3000, 'b'));
  std::unique_ptr<QFileDialog> dialog(MakeOpenFileDialog(nullptr, QString(), QStringLiteral("所有文件 (*)")));
  dialog->setDirectory(QString::fromStdString(folder.path()));
  dialog->show();
  QAbstractItemView* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
  ASSERT_NE(list, nullptr);
  QAbstractItemModel* model = list->model();
  const QModelIndex root = list->rootIndex();
  // The file model fills in the background, so the test waits up to 5 seconds for all three rows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) == 3; }, 5000));
  std::map<QString, QStringList> rows;
  for (int row = 0; row < 3; ++row) {
    QStringList cells;
    for (int column = 0; column < 4; ++column) cells << model->index(row, column, root).data().toString();
    // Rows are keyed by name, so their order does not matter.
    rows[cells[0]] = cells;
  }
  EXPECT_EQ(rows[QStringLiteral("a.bin")].value(1), QStringLiteral("10 字节"));
  // 3000 / 1024 = 2.93, shown with one decimal.
  EXPECT_EQ(rows[QStringLiteral("b.bin")].value(1), QStringLiteral("2.9 KB"));
  EXPECT_EQ(rows[QStringLiteral("子文件夹")].value(2), QStringLiteral("文件夹"));
  // Dates must read as four-digit year, month, day, hour and minute.
  const QRegularExpression date(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}$"));
  for (const auto& [name, cells] : rows)
    EXPECT_TRUE(date.match(cells.value(3)).hasMatch()) << cells.value(3).toStdString();
}

}  // namespace
}  // namespace zq
