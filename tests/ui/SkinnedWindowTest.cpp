// The chrome every skinned window shares: the close image and what it does.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/TempDir.h"
#include "support/qt/UiTestSupport.h"
#include "ui/FormRegistry.h"
#include "ui/ImageArray.h"
#include "ui/Skins.h"

namespace zq {
namespace {

using test::FakeForm;
using test::MoveOver;
using test::Press;
using test::Release;

class SkinnedWindowChrome : public ::testing::Test {
 protected:
  SkinnedWindowChrome() {
    test::WriteSolidSkin(kDefaultSkinName, Qt::blue);
    SetCurrentSkinName(kDefaultSkinName);
  }
  ~SkinnedWindowChrome() override { test::DeleteAllForms(); }

  test::TempProgramFolder folder;
};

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

}  // namespace
}  // namespace zq
