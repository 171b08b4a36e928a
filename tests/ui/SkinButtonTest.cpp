// Events, states, keyboard and focus of the push button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <thread>

#include "support/qt/UiTestSupport.h"
#include "ui/SkinButton.h"

namespace zq {
namespace {

using test::MoveOver;
using test::Press;
using test::Release;
using test::SendMouse;

// Every event of one button, in the order raised.
class EventLog : public QObject {
 public:
  // Connects every signal of the button. Mouse events are logged as name(button,shift,x,y) with x
  // and y truncated to int. Moves only increase a counter, so hover tests can count them without
  // filling the log.
  explicit EventLog(SkinButton* button) {
    auto mouse = [this](const char* name) {
      // The handlers take references because the signals pass their arguments that way. A handler
      // can change them, as the KeyDown test does.
      return [this, name](short& b, short& s, float& x, float& y) {
        events.push_back(std::string(name) + "(" + std::to_string(b) + "," + std::to_string(s) + "," +
                         std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) +
                         ")");
      };
    };
    connect(button, &SkinButton::Click, this, [this] { events.push_back("Click"); });
    connect(button, &SkinButton::MouseDown, this, mouse("MouseDown"));
    connect(button, &SkinButton::MouseUp, this, mouse("MouseUp"));
    connect(button, &SkinButton::MouseMove, this, [this](short&, short&, float&, float&) { ++moves; });
    connect(button, &SkinButton::MouseOut, this, [this] { events.push_back("MouseOut"); });
    connect(button, &SkinButton::KeyDown, this,
            [this](short& k, short&) { events.push_back("KeyDown(" + std::to_string(k) + ")"); });
    connect(button, &SkinButton::KeyUp, this,
            [this](short& k, short&) { events.push_back("KeyUp(" + std::to_string(k) + ")"); });
    connect(button, &SkinButton::KeyPress, this,
            [this](short& a) { events.push_back("KeyPress(" + std::to_string(a) + ")"); });
  }
  std::vector<std::string> events;
  int moves = 0;
};

class SkinButtonEvents : public ::testing::Test {
 protected:
  // The 65×25 size is what the hover edge checks rely on. The destructor clears the pointer source
  // so one test's fake pointer does not reach the next test.
  SkinButtonEvents() : button(QStringLiteral("确定"), nullptr), log(&button) { button.resize(65, 25); }
  ~SkinButtonEvents() override { SkinButton::SetPointerSource(nullptr); }

  // Replaces the global pointer query with a fixed point in button coordinates. HoverTick can then
  // be driven without moving the real cursor.
  void PointerAt(QPoint local) {
    SkinButton::SetPointerSource([this, local] { return button.mapToGlobal(local); });
  }
  // The key is sent straight to the button, whatever has focus.
  void Key(QEvent::Type type, int key, const QString& text = QString()) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    QApplication::sendEvent(&button, &event);
  }

  SkinButton button;
  EventLog log;
};

using Events = std::vector<std::string>;

// Left button code 1. Visual state 2 is the pressed look and 0 the normal one. Click is raised
// only after MouseUp.
TEST_F(SkinButtonEvents, LeftClickPressesReleasesAndClicks) {
  Press(&button, QPoint(10, 12));
  EXPECT_EQ(button.VisualState(), 2);
  Release(&button, QPoint(10, 12));
  EXPECT_EQ(button.VisualState(), 0);
  EXPECT_EQ(log.events, (Events{"MouseDown(1,0,10,12)", "MouseUp(1,0,10,12)", "Click"}));
}

// The right button is reported with code 2, but it changes neither the state nor the painted
// surface, and raises no Click.
TEST_F(SkinButtonEvents, RightButtonNeitherPressesNorClicks) {
  const QImage before = button.Surface().Image();
  Press(&button, QPoint(10, 12), Qt::RightButton);
  EXPECT_EQ(button.VisualState(), 0);
  EXPECT_EQ(button.Surface().Image(), before);
  Release(&button, QPoint(10, 12), Qt::RightButton);
  EXPECT_EQ(log.events, (Events{"MouseDown(2,0,10,12)", "MouseUp(2,0,10,12)"}));
}

// The double-click event is reported as MouseDown(1,1,1,1) and shows the pressed look again, but
// the release that follows it raises no Click.
TEST_F(SkinButtonEvents, SecondClickOfADoubleClickRaisesNoClick) {
  Press(&button, QPoint(10, 12));
  Release(&button, QPoint(10, 12));
  SendMouse(&button, QEvent::MouseButtonDblClick, QPoint(10, 12), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(button.VisualState(), 2);
  Release(&button, QPoint(10, 12));
  EXPECT_EQ(log.events, (Events{"MouseDown(1,0,10,12)", "MouseUp(1,0,10,12)", "Click", "MouseDown(1,1,1,1)",
                                "MouseUp(1,0,10,12)"}));
}

// The first move sets hover, starts the timer and repaints once. Later moves inside repaint
// nothing, yet each one still raises MouseMove, giving 3 moves.
TEST_F(SkinButtonEvents, HoverStartsTheTimerAndRepaintsOnce) {
  MoveOver(&button, QPoint(5, 5));
  EXPECT_TRUE(button.IsHover());
  EXPECT_TRUE(button.HoverTimerActive());
  const int repaints = button.RepaintCount();
  MoveOver(&button, QPoint(6, 5));
  MoveOver(&button, QPoint(7, 5));
  EXPECT_EQ(button.RepaintCount(), repaints);
  EXPECT_EQ(log.moves, 3);

  // HoverTick asks the pointer source where the pointer is. The point (65,25) is one past the last
  // pixel of a 65×25 button yet still counts as inside. The point (66,12) ends hover, stops the
  // timer and raises a single MouseOut.
  PointerAt(QPoint(30, 12));
  button.HoverTick();
  EXPECT_TRUE(button.HoverTimerActive());
  EXPECT_TRUE(button.IsHover());
  // The edges count as inside.
  PointerAt(QPoint(65, 25));
  button.HoverTick();
  EXPECT_TRUE(button.IsHover());

  PointerAt(QPoint(66, 12));
  button.HoverTick();
  EXPECT_FALSE(button.IsHover());
  EXPECT_FALSE(button.HoverTimerActive());
  EXPECT_EQ(log.events, (Events{"MouseOut"}));
}

TEST_F(SkinButtonEvents, HoverPollingRunsEveryTenMilliseconds) {
  // Uses the real timer: the pointer is already outside, and one move starts the polling. QTRY
  // waits up to a second for a tick to clear the hover.
  PointerAt(QPoint(-5, -5));
  MoveOver(&button, QPoint(5, 5));
  QTRY_VERIFY_WITH_TIMEOUT(!button.IsHover(), 1000);
  EXPECT_EQ(log.events, (Events{"MouseOut"}));
}

TEST_F(SkinButtonEvents, MovesWhileTheTimerRunsDoNotPostponeItsTick) {
  // Dragging off with the left button held: the button keeps getting moves
  // from outside, closer together than the 10 ms tick.
  Press(&button, QPoint(10, 10));
  PointerAt(QPoint(90, 10));
  MoveOver(&button, QPoint(90, 10), Qt::LeftButton);
  // If each move restarted the timer, the second move at 8 ms would put the tick at 18 ms. Then
  // nothing would have fired by 14 ms, and the state would still be 2.
  std::this_thread::sleep_for(std::chrono::milliseconds(8));
  MoveOver(&button, QPoint(92, 10), Qt::LeftButton);
  std::this_thread::sleep_for(std::chrono::milliseconds(6));
  // 14 ms after the first move the tick is due.
  QCoreApplication::processEvents();
  EXPECT_EQ(button.VisualState(), 0);
  EXPECT_EQ(log.events, (Events{"MouseDown(1,0,10,10)", "MouseOut"}));
}

// With the left button held, moves that leave the state unchanged do not repaint. A tick outside
// drops to state 0 and raises MouseOut. Moving back in restores state 2 without raising any event.
// A release outside raises MouseUp but no Click.
TEST_F(SkinButtonEvents, DraggingOffAndBackWithTheLeftButtonHeld) {
  Press(&button, QPoint(10, 10));
  MoveOver(&button, QPoint(12, 10), Qt::LeftButton);
  const int repaints = button.RepaintCount();
  MoveOver(&button, QPoint(13, 10), Qt::LeftButton);
  EXPECT_EQ(button.RepaintCount(), repaints);  // no change, no repaint

  MoveOver(&button, QPoint(90, 10), Qt::LeftButton);
  PointerAt(QPoint(90, 10));
  button.HoverTick();
  EXPECT_EQ(button.VisualState(), 0);

  MoveOver(&button, QPoint(20, 10), Qt::LeftButton);
  EXPECT_EQ(button.VisualState(), 2);

  MoveOver(&button, QPoint(90, 10), Qt::LeftButton);
  Release(&button, QPoint(90, 10));
  EXPECT_EQ(log.events, (Events{"MouseDown(1,0,10,10)", "MouseOut", "MouseUp(1,0,90,10)"}));
}

// The space bar is turned into a synthetic MouseDown and MouseUp around the key events, and then a
// Click. The key code 32 is passed through KeyDown, KeyPress and KeyUp.
TEST_F(SkinButtonEvents, SpaceBarPressesAndClicks) {
  Key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
  EXPECT_EQ(button.VisualState(), 2);
  Key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
  EXPECT_EQ(button.VisualState(), 0);
  EXPECT_EQ(log.events, (Events{"KeyDown(32)", "MouseDown(1,1,1,1)", "KeyPress(32)", "KeyUp(32)",
                                "MouseUp(1,1,1,1)", "Click"}));
}

TEST_F(SkinButtonEvents, AKeyDownHandlerCanSwallowTheSpaceBar) {
  // Setting the key code to 0 in a KeyDown handler stops the button from acting on the space bar:
  // no pressed look and no Click.
  QObject::connect(&button, &SkinButton::KeyDown, &log, [](short& key, short&) { key = 0; });
  Key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
  Key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
  EXPECT_EQ(button.VisualState(), 0);
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "Click"), 0);
}

// Hover starts before the button is disabled. While disabled, presses and keys raise nothing and
// the surface keeps its disabled look, but the earlier hover still ends with MouseOut.
TEST_F(SkinButtonEvents, DisabledButtonIgnoresInputButStillReportsMouseOut) {
  MoveOver(&button, QPoint(5, 5));
  button.SetEnabled(false);
  const QImage disabled = button.Surface().Image();
  Press(&button, QPoint(10, 10));
  Release(&button, QPoint(10, 10));
  Key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
  Key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
  EXPECT_EQ(button.VisualState(), 0);
  PointerAt(QPoint(-3, 5));
  button.HoverTick();
  EXPECT_EQ(log.events, (Events{"MouseOut"}));
  EXPECT_EQ(button.Surface().Image(), disabled);
}

// Qt's own setEnabled is reflected in Enabled() and repaints the button. Pixel (2,0) switches
// between the disabled colour and the normal border colour.
TEST_F(SkinButtonEvents, DisablingThroughQtShowsTheDisabledLook) {
  button.setEnabled(false);
  EXPECT_FALSE(button.Enabled());
  EXPECT_EQ(test::PixelText(button, 2, 0), "RGB(201,199,186)");
  button.setEnabled(true);
  EXPECT_TRUE(button.Enabled());
  EXPECT_EQ(test::PixelText(button, 2, 0), "RGB(0,60,115)");
}

// Rejected values leave Percent at 16 and cause no repaint. 0 and 100 are the accepted bounds. The
// window handle cannot be set at run time.
TEST_F(SkinButtonEvents, PropertyErrors) {
  const int repaints = button.RepaintCount();
  EXPECT_EQ(button.SetPercent(101), PropertyError::InvalidValue);
  EXPECT_EQ(button.SetPercent(-1), PropertyError::InvalidValue);
  EXPECT_EQ(button.Percent(), 16);
  EXPECT_EQ(button.RepaintCount(), repaints);
  EXPECT_EQ(button.SetPercent(100), PropertyError::None);
  EXPECT_EQ(button.SetPercent(0), PropertyError::None);
  EXPECT_EQ(button.Percent(), 0);
  EXPECT_EQ(button.SetWindowHandle(42), PropertyError::ReadOnlyAtRunTime);
}

// A single & marks the next character, lower-cased. && stands for a literal ampersand, and an & at
// the end marks nothing. For example, "&&&x" reads as a literal & followed by a marked x, giving
// 'x'.
TEST(AccessKeyTest, AmpersandMarksTheKey) {
  const struct {
    const char* caption;
    QChar key;
  } cases[] = {{"&", QChar()},
               {"x", QChar()},
               {"&Ok", QLatin1Char('o')},
               {"A&&B", QChar()},
               {"A&&B&C", QLatin1Char('c')},
               {"Ok&", QChar()},
               {"&&&x", QLatin1Char('x')},
               {"&&&&", QChar()},
               {"Save &As", QLatin1Char('a')},
               {"plain", QChar()}};
  for (const auto& c : cases) EXPECT_EQ(AccessKeyOf(QString::fromUtf8(c.caption)), c.key) << c.caption;
}

class SkinButtonInWindow : public ::testing::Test {
 protected:
  // Three buttons in a vertical layout inside a real window that is shown and activated, since
  // focus changes are checked on it.
  SkinButtonInWindow() {
    auto* layout = new QVBoxLayout(&window);
    for (const char* caption : {"一", "&Ok", "三"}) {
      buttons.push_back(new SkinButton(QString::fromUtf8(caption), &window));
      layout->addWidget(buttons.back());
    }
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  QWidget window;
  std::vector<SkinButton*> buttons;
};

// Right and Down move the focus to the next button, and Left and Up to the previous one.
// HasFocusFlag follows the focus, and arrow keys never press a button.
TEST_F(SkinButtonInWindow, ArrowKeysMoveTheFocus) {
  buttons[1]->setFocus();
  ASSERT_TRUE(buttons[1]->hasFocus());
  EXPECT_TRUE(buttons[1]->HasFocusFlag());
  QTest::keyClick(buttons[1], Qt::Key_Right);
  EXPECT_TRUE(buttons[2]->hasFocus());
  EXPECT_FALSE(buttons[1]->HasFocusFlag());
  QTest::keyClick(buttons[2], Qt::Key_Up);
  EXPECT_TRUE(buttons[1]->hasFocus());
  QTest::keyClick(buttons[1], Qt::Key_Left);
  EXPECT_TRUE(buttons[0]->hasFocus());
  QTest::keyClick(buttons[0], Qt::Key_Down);
  EXPECT_TRUE(buttons[1]->hasFocus());
  EXPECT_EQ(buttons[1]->VisualState(), 0);
}

// Alt+O clicks the button whose caption marks 'o', even while another button has focus. Once that
// button is disabled, the same key no longer clicks it.
TEST_F(SkinButtonInWindow, AccessKeyClicks) {
  int clicks = 0;
  QObject::connect(buttons[1], &SkinButton::Click, [&clicks] { ++clicks; });
  buttons[0]->setFocus();
  QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
  EXPECT_EQ(clicks, 1);
  buttons[1]->SetEnabled(false);
  QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace zq
