// The chrome every skinned window shares: the close image and what it does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <map>

#include "support/TempDir.h"
#include "support/qt/UiTestSupport.h"
#include "ui/FormRegistry.h"
#include "ui/ImageArray.h"
#include "ui/SkinButton.h"
#include "ui/Skins.h"

namespace zq {
namespace {

using test::FakeForm;
using test::MoveOver;
using test::Press;
using test::Release;

// Each test writes a solid blue default skin into its temporary folder. The destructor deletes
// every registered form so none outlive the test.
class SkinnedWindowChrome : public ::testing::Test {
 protected:
  SkinnedWindowChrome() {
    test::WriteSolidSkin(kDefaultSkinName, Qt::blue);
    SetCurrentSkinName(kDefaultSkinName);
  }
  ~SkinnedWindowChrome() override { test::DeleteAllForms(); }

  test::TempProgramFolder folder;
};

// One press and release on the close image produce both a release and a click, yet the custom
// close action runs exactly once per gesture.
TEST_F(SkinnedWindowChrome, OneGestureRunsTheCloseActionOnce) {
  FakeForm alert("FormAlertVirus");
  alert.Load();
  ImageArray* close = alert.CloseImages();
  Press(close, QPoint(5, 5));
  Release(close, QPoint(5, 5));  // the release and the click it makes
  EXPECT_EQ(alert.customCloses, 1);
  Press(close, QPoint(5, 5));
  Release(close, QPoint(5, 5));
  EXPECT_EQ(alert.customCloses, 2);
}

// The close image of FormSetting sits at 8760/15 = 584. A release after a hover, with no press on
// the image, does nothing. A press followed by a release hides the window, and it stays
// registered.
TEST_F(SkinnedWindowChrome, HidingWindowsCloseOnlyOnAReleaseOfThePressedLook) {
  FakeForm setting("FormSetting");
  setting.Load();
  setting.show();
  ImageArray* close = setting.CloseImages();
  EXPECT_EQ(close->pos(), QPoint(8760 / 15, 0));
  MoveOver(close, QPoint(5, 5));
  Release(close, QPoint(5, 5));  // a release that began elsewhere
  EXPECT_TRUE(setting.isVisible());
  Press(close, QPoint(5, 5));
  Release(close, QPoint(5, 5));
  EXPECT_FALSE(setting.isVisible());
  // Hidden, not unloaded.
  EXPECT_EQ(LiveForms("FormSetting").size(), 1u);
}

// A dialog with the buttons of a footer, counting their clicks.
struct DialogWithButtons {
  // Two footer buttons are placed at x 40 and 120, y 150, each 65×25. Each click appends that
  // button's caption.
  explicit DialogWithButtons(const char* name) : form(name) {
    form.Load();
    for (const char* caption : {"确定", "取消"}) {
      auto* button = new SkinButton(QString::fromUtf8(caption), &form);
      button->setGeometry(40 + 80 * static_cast<int>(buttons.size()), 150, 65, 25);
      QObject::connect(button, &SkinButton::Click, [this, caption] { clicked.push_back(caption); });
      buttons.push_back(button);
    }
    form.show();
  }
  FakeForm form;
  std::vector<SkinButton*> buttons;
  std::vector<std::string> clicked;
};

// Keys as the window gets them: at the focused control, passed up when it
// does not take them.
void Key(QWidget* window, Qt::Key key) {
  // With no focused widget, the window itself receives the key.
  QWidget* target = window->focusWidget() ? window->focusWidget() : window;
  QTest::keyClick(target, key);
}

// With nothing focused, Return and Enter each click the first button. With the second button
// focused, Return clicks that one instead. Neither key closes the window.
TEST_F(SkinnedWindowChrome, EnterPressesTheFocusedButtonElseOk) {
  DialogWithButtons dialog("FormSkin");
  Key(&dialog.form, Qt::Key_Return);
  Key(&dialog.form, Qt::Key_Enter);
  EXPECT_EQ(dialog.clicked, (std::vector<std::string>{"确定", "确定"}));
  dialog.buttons[1]->setFocus();
  Key(&dialog.form, Qt::Key_Return);
  EXPECT_EQ(dialog.clicked.back(), "取消");
  EXPECT_TRUE(dialog.form.isVisible());
}

// Esc does what the close image does. It hides the setting, folder and scan windows, and runs the
// custom close once for FormAlertVirus. FormAbout neither hides nor runs a custom close. No button
// is ever clicked.
TEST_F(SkinnedWindowChrome, EscActsAsTheCloseImage) {
  const struct {
    const char* window;
    bool hides;
    int customCloses;
  } cases[] = {{"FormSetting", true, 0},
               {"FormSelectFolders", true, 0},
               {"FormScan", true, 0},
               {"FormAlertVirus", false, 1},
               {"FormAbout", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    DialogWithButtons dialog(c.window);
    dialog.buttons[0]->setFocus();  // Esc on a button still reaches the window
    Key(&dialog.form, Qt::Key_Escape);
    EXPECT_EQ(!dialog.form.isVisible(), c.hides);
    EXPECT_EQ(dialog.form.customCloses, c.customCloses);
    EXPECT_TRUE(dialog.clicked.empty());
  }
}

// The focus chain follows position: top to bottom, then left to right. Buttons a (20,100) and b
// (200,102) share a row although their y differs by 2.
TEST_F(SkinnedWindowChrome, TabFollowsTheLayoutRowByRow) {
  FakeForm form("FormQuarantine");
  form.Load();
  // Made in another order than they stand.
  const std::pair<const char*, QPoint> places[] = {
      {"d", {200, 300}}, {"a", {20, 100}}, {"c", {20, 300}}, {"b", {200, 102}}};
  std::map<std::string, SkinButton*> buttons;
  for (const auto& [name, at] : places) {
    auto* button = new SkinButton(QString::fromUtf8(name), &form);
    button->setGeometry(QRect(at, QSize(65, 25)));
    buttons[name] = button;
  }
  form.show();
  std::string order;
  QWidget* w = buttons["a"];
  // Walks the focus chain from a and skips any widget that is not a SkinButton.
  for (int i = 0; i < 4; ++i) {
    order += static_cast<SkinButton*>(w)->Caption().toStdString();
    w = w->nextInFocusChain();
    while (!qobject_cast<SkinButton*>(w)) w = w->nextInFocusChain();
  }
  EXPECT_EQ(order, "abcd");
}

// A dialog is centred to within 2 pixels (Manhattan distance). While the main window is hidden it
// is centred on the screen. Otherwise it is centred over the main window after that window has
// moved away from the screen origin.
TEST_F(SkinnedWindowChrome, DialogsOpenCentredOverTheMainWindowElseOnTheScreen) {
  FakeForm main("FormScan");
  main.Load();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const char* window : {"FormSetting", "FormSkin", "FormAbout", "FormQuarantine"}) {
    SCOPED_TRACE(window);
    FakeForm dialog(window);
    dialog.Load();
    // The main window hidden: the middle of the screen, never the corner.
    main.hide();
    dialog.show();
    EXPECT_LE((dialog.geometry().center() - screen.center()).manhattanLength(), 2);
    dialog.hide();
    // Shown, wherever it was moved: over its middle.
    main.move(screen.x() + 37, screen.y() + 21);
    main.show();
    dialog.show();
    EXPECT_LE((dialog.geometry().center() - main.geometry().center()).manhattanLength(), 2);
    dialog.hide();
  }
}

// A Leave event on the window returns the close image to look 0. A modal window shown over it
// resets the close image at once. It also ends the button's hover on the next tick, although the
// pointer source still reports a point inside. The pointer source is cleared at the end.
TEST_F(SkinnedWindowChrome, HoverLooksEndWhenThePointerLeavesOrADialogComesOver) {
  FakeForm setting("FormSetting");
  setting.Load();
  setting.show();
  ImageArray* close = setting.CloseImages();
  MoveOver(close, QPoint(5, 5));
  ASSERT_EQ(close->VisibleIndex(), 1);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&setting, &leave);
  EXPECT_EQ(close->VisibleIndex(), 0);

  MoveOver(close, QPoint(5, 5));
  ASSERT_EQ(close->VisibleIndex(), 1);
  // A button's hover ends as well, though the pointer has not moved.
  auto* button = new SkinButton(QStringLiteral("确定"), &setting);
  button->setGeometry(40, 150, 65, 25);
  button->show();
  SkinButton::SetPointerSource([button] { return button->mapToGlobal(QPoint(5, 5)); });
  MoveOver(button, QPoint(5, 5));
  button->HoverTick();
  ASSERT_TRUE(button->IsHover());

  QWidget over;
  over.setWindowModality(Qt::ApplicationModal);
  over.show();
  EXPECT_EQ(close->VisibleIndex(), 0);
  button->HoverTick();
  EXPECT_FALSE(button->IsHover());
  SkinButton::SetPointerSource({});
}

}  // namespace
}  // namespace zq
