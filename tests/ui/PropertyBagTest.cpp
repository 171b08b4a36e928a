// Loading and saving the button's properties in a form's stored data.
#include <gtest/gtest.h>

#include "support/qt/UiTestSupport.h"
#include "ui/PropertyBag.h"
#include "ui/SkinButton.h"

namespace zq {
namespace {

using test::RgbText;

// Wraps a colour as a 64-bit integer variant, the form in which stored colours are put into the
// bag here.
QVariant C(Colour colour) {
  return QVariant::fromValue<qint64>(colour);
}

// An empty bag makes ReadProperties ask for each of the 22 keys exactly once, in a fixed order.
// Finding none, it keeps the shipped defaults, for example caption "wwbutton" and percent 16.
TEST(SkinButtonProperties, LoadReadsKeysInTheDescribedOrder) {
  PropertyBag bag;
  SkinButton button;
  button.ReadProperties(bag);
  const QStringList expected = {"BackColor",
                                "ForeColor",
                                "Enabled",
                                "Font",
                                "hWnd",
                                "ButtonType",
                                "XpType",
                                "Caption",
                                "ColorScheme",
                                "ShowFocusRect",
                                "rectcolor",
                                "Percent",
                                "MidColor",
                                "EndColor",
                                "MouseMoveEndColor",
                                "MouseMoveMidColor",
                                "MouseDownEndColor",
                                "MouseDownMidColor",
                                "OfficeXpFillColor",
                                "OfficeXpFrameColor",
                                "OfficeXpMousemoveFillColor",
                                "OfficeXpMousemoveFrameColor"};
  // ReadLog records every key requested, including keys the bag does not hold.
  EXPECT_EQ(bag.ReadLog(), expected);
  EXPECT_EQ(button.Caption(), QStringLiteral("wwbutton"));
  EXPECT_EQ(button.Percent(), 16);
  EXPECT_EQ(RgbText(button.RectColor()), "RGB(250,195,88)");
}

// ButtonType 4 and ColorScheme 3 would each apply preset colours. The stored MidColor and
// OfficeXpFillColor must still come out as stored.
TEST(SkinButtonProperties, StoredColoursWinOverSchemePresets) {
  PropertyBag bag;
  bag.Set("ButtonType", 4);
  bag.Set("ColorScheme", 3);
  bag.Set("MidColor", C(Rgb(1, 2, 3)));
  bag.Set("OfficeXpFillColor", C(Rgb(4, 5, 6)));
  SkinButton button;
  button.ReadProperties(bag);
  EXPECT_EQ(RgbText(button.MidColor()), "RGB(1,2,3)");
  EXPECT_EQ(RgbText(button.OfficeXpFillColor()), "RGB(4,5,6)");
  // Not stored: the shipped default, not the scheme's preset.
  EXPECT_EQ(RgbText(button.OfficeXpFrameColor()), "RGB(188,188,66)");
}

// Changing the scheme or type through a setter at run time does apply its presets. Scheme 3 sets
// the Office XP colours and a grey face, and type 4 sets percent 53 and its gradient colours.
TEST(SkinButtonProperties, SchemePresetsApplyWhenSetAtRunTime) {
  SkinButton button;
  button.SetColorScheme(3);
  EXPECT_EQ(RgbText(button.OfficeXpFillColor()), "RGB(236,233,216)");
  EXPECT_EQ(RgbText(button.OfficeXpMousemoveFrameColor()), "RGB(49,105,198)");
  EXPECT_EQ(RgbText(button.Colours().face), "RGB(192,192,192)");

  SkinButton glass;
  glass.SetButtonType(4);
  EXPECT_EQ(glass.Percent(), 53);
  EXPECT_EQ(RgbText(glass.MidColor()), "RGB(124,171,255)");
  EXPECT_EQ(RgbText(glass.MouseDownMidColor()), "RGB(100,153,255)");

  // Under scheme 2 the derived shades follow the back colour. Starting from grey 100, the expected
  // light, highlight and shadow are 100+31, 100+47 and 100−64, and the dark shadow is 0.
  SkinButton scheme2;
  scheme2.SetBackColor(Rgb(100, 100, 100));
  scheme2.SetColorScheme(2);
  const DerivedColours& d = scheme2.Colours();
  EXPECT_EQ(RgbText(d.light), "RGB(131,131,131)");
  EXPECT_EQ(RgbText(d.highlight), "RGB(147,147,147)");
  EXPECT_EQ(RgbText(d.shadow), "RGB(36,36,36)");
  EXPECT_EQ(RgbText(d.darkShadow), "RGB(0,0,0)");
}

// After loading an empty bag, every property equals its default. WriteProperties still offers all
// 22 to the bag, as WriteLog shows, but stores none of them.
TEST(SkinButtonProperties, SaveWritesOnlyWhatDiffersFromTheDefaults) {
  SkinButton button;
  PropertyBag empty;
  button.ReadProperties(empty);
  PropertyBag saved;
  button.WriteProperties(saved);
  EXPECT_TRUE(saved.Keys().isEmpty());
  EXPECT_EQ(saved.WriteLog().size(), 22);

  button.SetCaption(QStringLiteral("隔离"));
  button.SetXpType(3);
  EXPECT_EQ(button.SetPercent(53), PropertyError::None);
  PropertyBag changed;
  button.WriteProperties(changed);
  // Only the three changed properties are stored, in the same order as they are read. Percent is
  // stored as a short, not an int.
  EXPECT_EQ(changed.Keys(), (QStringList{"XpType", "Caption", "Percent"}));
  EXPECT_EQ(changed.Value("Percent").userType(), QMetaType::Short);
}

// Round trip: a button with many non-default properties is saved and then loaded into a fresh one.
// Both are sized 65×25 before loading, so their painted surfaces can be compared pixel for pixel.
TEST(SkinButtonProperties, SavedDataLoadsBackTheSameButton) {
  SkinButton original;
  original.SetCaption(QStringLiteral("&Ok"));
  original.SetButtonType(5);
  original.SetColorScheme(2);
  original.SetBackColor(Rgb(90, 140, 200));
  original.SetRectColor(Rgb(1, 1, 1));
  original.SetShowFocusRect(false);
  original.SetEnabled(false);
  PropertyBag bag;
  original.WriteProperties(bag);

  SkinButton copy;
  copy.resize(65, 25);
  original.resize(65, 25);
  copy.ReadProperties(bag);
  EXPECT_EQ(copy.Caption(), original.Caption());
  // The access key comes from the caption "&Ok" and is lower-cased.
  EXPECT_EQ(copy.AccessKey(), QLatin1Char('o'));
  EXPECT_EQ(copy.ButtonType(), 5);
  EXPECT_EQ(copy.BackColor(), original.BackColor());
  EXPECT_EQ(copy.RectColor(), original.RectColor());
  EXPECT_FALSE(copy.ShowFocusRect());
  EXPECT_FALSE(copy.Enabled());
  EXPECT_EQ(copy.Surface().Image(), original.Surface().Image());
}

// InitNew takes the name given to it as the caption, uses XpType 1 and starts in visual state 0.
TEST(SkinButtonProperties, NewInstanceIsCaptionedWithItsName) {
  SkinButton button;
  button.InitNew(QStringLiteral("CommandOK"));
  EXPECT_EQ(button.Caption(), QStringLiteral("CommandOK"));
  EXPECT_EQ(button.XpType(), 1);
  EXPECT_EQ(button.VisualState(), 0);
}

// A Percent of 500 is outside the 0–100 range that SetPercent accepts, and a string is not a
// colour. Both are dropped, and the defaults stay.
TEST(SkinButtonProperties, MalformedStoredValuesFallBackToDefaults) {
  PropertyBag bag;
  bag.Set("Percent", 500);
  bag.Set("MidColor", QStringLiteral("green"));
  SkinButton button;
  button.resize(65, 25);
  button.ReadProperties(bag);
  EXPECT_EQ(button.Percent(), 16);
  EXPECT_EQ(RgbText(button.MidColor()), "RGB(116,200,115)");
}

}  // namespace
}  // namespace zq
