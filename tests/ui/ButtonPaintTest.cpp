// Pixel checks on the button's own surface.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>

#include "support/qt/UiTestSupport.h"
#include "ui/SkinButton.h"

namespace zq {
namespace {

using test::PixelText;
using test::RgbText;

// Colours of the default button as RgbText prints them, shared by several tests.
const std::string kFace = "RGB(236,233,216)";
const std::string kFrame = "RGB(0,60,115)";
const std::string kFrameCorner = "RGB(16,77,123)";
const std::string kHover = "RGB(250,195,88)";

class ButtonPaint : public ::testing::Test {
 protected:
  // Every test starts from a 65x25 default button with a caption and no parent; the pixel
  // positions below depend on that size.
  ButtonPaint() : button(QStringLiteral("确定"), nullptr) { button.resize(65, 25); }
  // The pointer source is static on SkinButton, so it is cleared after each test to keep an
  // override from reaching the next one.
  ~ButtonPaint() override { SkinButton::SetPointerSource(nullptr); }

  // A mouse move inside the button is what turns hover on.
  void Hover() { test::MoveOver(&button, QPoint(10, 10)); }
  void PointerOutside() {
    // Reports the pointer 20 pixels above and to the left of the button, so the next HoverTick
    // finds it outside.
    SkinButton::SetPointerSource([this] { return button.mapToGlobal(QPoint(-20, -20)); });
  }
  void Focus() {
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&button, &in);
  }

  SkinButton button;
};

TEST_F(ButtonPaint, Style1XpType3FadesFromTheBottomRowToWhite) {
  ASSERT_EQ(button.XpType(), 3);
  // 236 + 19/20, 235 + 20/20, 230 + 25/20 after rounding.
  EXPECT_EQ(PixelText(button, 5, 23), "RGB(237,236,231)");
  // Higher rows have already faded to the white cap.
  EXPECT_EQ(PixelText(button, 5, 1), "RGB(255,255,255)");
  EXPECT_EQ(PixelText(button, 5, 4), "RGB(255,255,255)");
}

TEST_F(ButtonPaint, FadeRoundsHalvesToEven) {
  // At H = 7 the blue step is 25 / 2 = 12.5: 242.5 rounds to 242, red 245.5 to 246.
  button.SetCaption(QString());
  // With no caption, text cannot touch the checked pixel. A height of 7 makes the blue step a
  // half.
  button.resize(20, 7);
  EXPECT_EQ(PixelText(button, 5, 5), "RGB(246,245,242)");
}

TEST_F(ButtonPaint, RoundFrameLeavesTheOutermostCornersFaceColoured) {
  EXPECT_EQ(PixelText(button, 2, 0), kFrame);
  EXPECT_EQ(PixelText(button, 62, 0), kFrame);
  EXPECT_EQ(PixelText(button, 63, 0), kFace);  // the end pixel of the line is left out
  EXPECT_EQ(PixelText(button, 0, 2), kFrame);
  EXPECT_EQ(PixelText(button, 64, 22), kFrame);
  // The diagonal corner pixels of the round frame take their own colour.
  EXPECT_EQ(PixelText(button, 1, 1), kFrameCorner);
  EXPECT_EQ(PixelText(button, 63, 23), kFrameCorner);
  // The two outermost corners are never drawn over.
  EXPECT_EQ(PixelText(button, 0, 0), kFace);
  EXPECT_EQ(PixelText(button, 64, 24), kFace);
}

TEST_F(ButtonPaint, HoverFrameShowsInsideTheOutlineAndGoesWhenThePointerLeaves) {
  // Kept to prove the pixel returns to exactly its unhovered colour.
  const std::string plain = PixelText(button, 2, 1);
  Hover();
  EXPECT_TRUE(button.IsHover());
  EXPECT_EQ(PixelText(button, 2, 1), kHover);
  EXPECT_EQ(PixelText(button, 1, 2), kHover);
  EXPECT_EQ(PixelText(button, 30, 2), kHover);
  EXPECT_EQ(PixelText(button, 63, 10), kHover);
  EXPECT_EQ(PixelText(button, 30, 22), kHover);
  // The outline on row 0 is unchanged, because the hover frame lies one pixel inside it.
  EXPECT_EQ(PixelText(button, 2, 0), kFrame);

  PointerOutside();
  // HoverTick polls the pointer source and clears hover once it reports a point outside.
  button.HoverTick();
  EXPECT_FALSE(button.IsHover());
  EXPECT_EQ(PixelText(button, 2, 1), plain);
}

TEST_F(ButtonPaint, XpType2HoversInOrange) {
  button.SetXpType(2);
  Hover();
  EXPECT_EQ(PixelText(button, 2, 1), "RGB(228,144,80)");
}

TEST_F(ButtonPaint, NewRectColourWaitsForTheNextHover) {
  Hover();
  // A new colour set while hovered neither repaints nor changes the frame already shown.
  const int repaints = button.RepaintCount();
  button.SetRectColor(Rgb(10, 200, 30));
  EXPECT_EQ(button.RepaintCount(), repaints);
  EXPECT_EQ(PixelText(button, 2, 1), kHover);
  PointerOutside();
  button.HoverTick();
  // Drops the outside pointer before hovering again.
  SkinButton::SetPointerSource(nullptr);
  Hover();
  EXPECT_EQ(PixelText(button, 2, 1), "RGB(10,200,30)");
}

TEST_F(ButtonPaint, FocusShowsBlueLinesAndDotsButNotWhileHovering) {
  Focus();
  // Focus draws blue lines on the left, bottom and top of the inner frame, plus corner shades and
  // a dotted rectangle.
  EXPECT_EQ(PixelText(button, 1, 10), "RGB(140,174,231)");
  EXPECT_EQ(PixelText(button, 10, 23), "RGB(107,130,239)");
  EXPECT_EQ(PixelText(button, 10, 1), "RGB(206,231,255)");
  EXPECT_EQ(PixelText(button, 3, 2), "RGB(189,215,247)");
  EXPECT_EQ(PixelText(button, 2, 11), "RGB(181,209,240)");
  // The dotted rectangle starts at (2, 2) and skips every other pixel.
  EXPECT_EQ(PixelText(button, 2, 2), "RGB(0,0,0)");
  EXPECT_EQ(PixelText(button, 4, 2), "RGB(0,0,0)");
  EXPECT_EQ(PixelText(button, 2, 4), "RGB(0,0,0)");

  // While hovered, the hover frame covers the dots at those same pixels.
  Hover();
  EXPECT_EQ(PixelText(button, 4, 2), kHover);
  EXPECT_EQ(PixelText(button, 2, 4), kHover);
}

TEST_F(ButtonPaint, NoFocusDecorationWhenShowFocusRectIsOff) {
  // The whole image is compared, so no pixel may change even though the focus flag is set.
  const QImage plain = button.Surface().Image();
  button.SetShowFocusRect(false);
  Focus();
  EXPECT_TRUE(button.HasFocusFlag());
  EXPECT_EQ(button.Surface().Image(), plain);
}

TEST_F(ButtonPaint, DefaultButtonIsDecoratedLikeAFocusedOne) {
  // Being the default button draws the focus decoration without focus, and ShowFocusRect switches
  // that off as well.
  button.SetDefault(true);
  EXPECT_EQ(PixelText(button, 1, 10), "RGB(140,174,231)");
  button.SetShowFocusRect(false);
  EXPECT_NE(PixelText(button, 1, 10), "RGB(140,174,231)");
}

TEST_F(ButtonPaint, PressedLookFadesDownFromTheTop) {
  const struct {
    int xpType;
    std::string top;
  } cases[] = {
      // One step lighter than the start colour already: 171 + 84/20, 170 + 85/20, 188 + 67/20.
      {1, "RGB(175,174,191)"},
      {3, "RGB(226,226,218)"},
  };
  for (const auto& c : cases) {
    button.SetXpType(c.xpType);
    // Paints the pressed look directly, without any mouse event.
    button.DrawButton(2, true);
    EXPECT_EQ(PixelText(button, 5, 1), c.top) << "XpType " << c.xpType;
    // Pressed, the fade runs downwards, so the white end is on the bottom row.
    EXPECT_EQ(PixelText(button, 5, 22), "RGB(255,255,255)") << "XpType " << c.xpType;
    EXPECT_EQ(PixelText(button, 2, 0), kFrame);
  }
}

TEST_F(ButtonPaint, DisabledLookIsFlatWithAPaleFrame) {
  button.SetEnabled(false);
  // Disabled means a flat face and one pale colour for both frame and corner; the outer corners
  // keep the face colour.
  EXPECT_EQ(PixelText(button, 3, 3), "RGB(244,244,234)");
  EXPECT_EQ(PixelText(button, 2, 0), "RGB(201,199,186)");
  EXPECT_EQ(PixelText(button, 1, 1), "RGB(201,199,186)");
  EXPECT_EQ(PixelText(button, 0, 0), "RGB(244,244,234)");
}

TEST_F(ButtonPaint, SchemeGradientRunsDarkerDownwards) {
  button.SetColorScheme(3);
  // base = (240,240,240); row i darkens by 25 * i / H, blue in proportion.
  EXPECT_EQ(PixelText(button, 5, 1), "RGB(239,239,239)");
  // At H = 25, row 1 loses 25 * 1 / 25 = 1 and row 23 loses 23.
  EXPECT_EQ(PixelText(button, 5, 23), "RGB(217,217,212)");
}

TEST_F(ButtonPaint, WrappedCaptionStartsAtHalfTheSpareHeight) {
  button.resize(57, 25);
  button.SetCaption(QStringLiteral("检测病毒库更新"));
  // Metrics come from the button's own font, so the expectation follows whatever font the platform
  // supplies.
  const QFontMetrics metrics(button.Font());
  const int width = metrics.horizontalAdvance(button.Caption());
  // The guards make sure the caption needs exactly two lines at width 57; otherwise the expected
  // top below would not apply.
  ASSERT_GT(width, 57);
  ASSERT_LE(width, 2 * 57);  // two lines
  // Two lines of height h leave 25 - 2h spare pixels, half of them above; h = 10 gives top (25 -
  // 20) / 2 = 2.
  EXPECT_EQ(button.PaintState().textRect.top, (25 - 2 * metrics.height()) / 2);
  button.DrawButton(2, true);
  // Pressed, the text moves 2 pixels down.
  EXPECT_EQ(button.PaintState().pressedTextRect.top, button.PaintState().textRect.top + 2);
  // A caption that fits again is centred in the whole height.
  button.SetCaption(QStringLiteral("确定"));
  // A single line spans the whole height, from top 0.
  EXPECT_EQ(button.PaintState().textRect.top, 0);
}

TEST_F(ButtonPaint, CaptionIsPaintedInTheMiddle) {
  // Some pixel of the middle row differs from the fade behind it.
  bool found = false;
  // Any pixel of row 12 between x 10 and 54 that differs from x 5 shows that text was drawn.
  for (int x = 10; x < 55 && !found; ++x) found = PixelText(button, x, 12) != PixelText(button, 5, 12);
  EXPECT_TRUE(found);
  button.SetCaption(QString());
  // Without a caption, every inner pixel of the row matches the fade at x 5.
  for (int x = 3; x < 62; ++x) ASSERT_EQ(PixelText(button, x, 12), PixelText(button, 5, 12));
}

TEST_F(ButtonPaint, ZeroHeightPaintsNothingAndSixPixelsIsEnough) {
  button.resize(40, 0);
  // Height 0 leaves either no image or a zero-height one.
  EXPECT_TRUE(button.Surface().Image().isNull() || button.Surface().H() == 0);
  button.resize(40, 6);
  // At six rows the frame is already drawn.
  EXPECT_EQ(PixelText(button, 2, 0), kFrame);
}

TEST(ButtonRegionTest, Styles3And4CutThreePixelsAtEachCorner) {
  for (int type : {3, 4}) {
    const QRegion region = MakeButtonRegion(type, 20, 10);
    for (QPoint cut :
         {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(19, 0), QPoint(18, 0), QPoint(19, 1), QPoint(0, 9),
          QPoint(1, 9), QPoint(0, 8), QPoint(19, 9), QPoint(18, 9), QPoint(19, 8)}) {
      // Each corner loses three pixels: the corner itself and its two neighbours along the edges.
      EXPECT_FALSE(region.contains(cut)) << type << ": " << cut.x() << "," << cut.y();
    }
    for (QPoint kept :
         {QPoint(2, 0), QPoint(1, 1), QPoint(0, 2), QPoint(17, 0), QPoint(18, 8), QPoint(10, 5)}) {
      // The diagonal pixel (1,1) and the pixels two steps along each edge stay inside.
      EXPECT_TRUE(region.contains(kept)) << type << ": " << kept.x() << "," << kept.y();
    }
  }
  // Other styles keep the whole rectangle.
  for (int type : {1, 2, 5}) EXPECT_EQ(MakeButtonRegion(type, 20, 10), QRegion(0, 0, 20, 10));
}

TEST(ButtonRegionTest, WidgetMaskFollowsTheStyle) {
  SkinButton button(QStringLiteral("确定"), nullptr);
  button.resize(30, 25);
  button.show();
  // The default style keeps the corner pixel in the mask. Style 3 cuts it, and (29,23) is the
  // right-edge pixel one row above the bottom of the 25-pixel button.
  EXPECT_TRUE(button.mask().contains(QPoint(0, 0)));
  button.SetButtonType(3);
  EXPECT_FALSE(button.mask().contains(QPoint(0, 0)));
  EXPECT_FALSE(button.mask().contains(QPoint(29, 23)));
}

// ---- styles 2 to 5 ----

class ButtonStyles : public ButtonPaint {};

TEST_F(ButtonStyles, Style2IsARaisedBevel) {
  button.SetButtonType(2);
  EXPECT_EQ(PixelText(button, 2, 0), "RGB(113,111,100)");  // dark shadow
  EXPECT_EQ(PixelText(button, 1, 1), "RGB(113,111,100)");
  EXPECT_EQ(PixelText(button, 3, 2), "RGB(255,255,255)");    // highlight
  EXPECT_EQ(PixelText(button, 63, 10), "RGB(172,168,153)");  // shadow
  EXPECT_EQ(PixelText(button, 5, 5), "RGB(241,239,226)");    // light fill
  // Pressed adds an inner outline just inside the dark frame.
  button.DrawButton(2, true);
  // Pressed: S-64 outline just inside the dark frame.
  EXPECT_EQ(PixelText(button, 10, 1), "RGB(108,104,89)");
}

TEST_F(ButtonStyles, Style3SheenHasAFrameOnlyFromTenPixelsUp) {
  button.SetButtonType(3);
  EXPECT_EQ(PixelText(button, 2, 0), "RGB(183,183,183)");
  // Scheme 2 gives a green frame. At 9 pixels high the frame takes neither colour.
  button.SetColorScheme(2);
  EXPECT_EQ(PixelText(button, 2, 0), "RGB(1,109,1)");
  button.resize(40, 9);
  EXPECT_NE(PixelText(button, 2, 0), "RGB(1,109,1)");
  EXPECT_NE(PixelText(button, 2, 0), "RGB(183,183,183)");
}

TEST_F(ButtonStyles, Style3PressedIsFlatOutsideSchemeOne) {
  button.SetButtonType(3);
  button.SetColorScheme(2);
  button.DrawButton(2, true);
  // Pressed outside scheme one, upper and lower rows share the mid colour, which is read back from
  // the button.
  EXPECT_EQ(PixelText(button, 5, 5), RgbText(button.MouseDownMidColor()));
  EXPECT_EQ(PixelText(button, 5, 20), RgbText(button.MouseDownMidColor()));
  EXPECT_EQ(PixelText(button, 2, 0), "RGB(84,157,84)");
}

TEST_F(ButtonStyles, Style4GlassHasLightInnerFrames) {
  button.SetButtonType(4);
  EXPECT_EQ(PixelText(button, 2, 0), "RGB(81,107,148)");
  EXPECT_EQ(PixelText(button, 10, 1), "RGB(211,229,255)");
  EXPECT_EQ(PixelText(button, 10, 2), "RGB(201,216,255)");
  EXPECT_EQ(PixelText(button, 10, 22), "RGB(207,234,255)");
  // Disabling also pales the glass frame.
  button.SetEnabled(false);
  EXPECT_EQ(PixelText(button, 2, 0), "RGB(128,140,162)");
}

TEST_F(ButtonStyles, Style5IsFlatAndChangesColourOnHoverAndPress) {
  button.SetButtonType(5);
  EXPECT_EQ(PixelText(button, 0, 0), "RGB(188,188,66)");
  EXPECT_EQ(PixelText(button, 1, 1), "RGB(222,222,160)");
  // Hover, press and a scheme change each repaint the flat face immediately.
  Hover();
  EXPECT_EQ(PixelText(button, 0, 0), "RGB(127,128,1)");
  EXPECT_EQ(PixelText(button, 1, 1), "RGB(220,220,186)");
  button.DrawButton(2, true);
  EXPECT_EQ(PixelText(button, 1, 1), "RGB(190,190,126)");
  button.SetColorScheme(3);
  EXPECT_EQ(PixelText(button, 1, 1), "RGB(153,180,223)");
}

TEST_F(ButtonStyles, UnknownStyleDrawsOnlyFaceAndCaption) {
  // An unknown type draws no frame and no fade, so even frame pixels and the bottom row show the
  // face colour.
  button.SetButtonType(9);
  EXPECT_EQ(PixelText(button, 0, 0), kFace);
  EXPECT_EQ(PixelText(button, 2, 0), kFace);
  EXPECT_EQ(PixelText(button, 5, 23), kFace);
}

}  // namespace
}  // namespace zq
