// The skin chooser, re-skinning every window, and the chooser's window chrome.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QTest>

#include "gui/FormSkin.h"
#include "gui/GuiWindows.h"
#include "storage/Profile.h"
#include "support/TempDir.h"
#include "support/qt/UiTestSupport.h"
#include "ui/FormRegistry.h"
#include "ui/ImageArray.h"
#include "ui/MessageBox.h"
#include "ui/SkinButton.h"
#include "ui/SkinTable.h"
#include "ui/Skins.h"

namespace zq {
namespace {

using test::DeleteAllForms;
using test::FakeForm;
using test::MoveOver;
using test::Press;
using test::Release;

// Registers the program's windows plus three fakes. Each fake records "name:skin" in
// FakeForm::Loads when it is created.
void RegisterWindows() {
  RegisterGuiWindows();
  for (const char* name : {"FormAbout", "FormScan", "FormVevezoRezezad"}) {
    RegisterForm(name, [name] { return new FakeForm(name); });
  }
}

// Solid skins fill every pixel with one colour, so the pixel at (2,2) identifies the skin in use.
QColor BackgroundColour(SkinnedWindow* window) {
  return window->Background().toImage().pixelColor(2, 2);
}

// Two skins, a blue default and a red one, with Settings.ini naming the default. Tests compare the
// saved and current names against it.
class SkinChooser : public ::testing::Test {
 protected:
  SkinChooser() {
    RegisterWindows();
    // Clears the loads recorded by earlier tests, so each test sees only its own window creations.
    FakeForm::Loads().clear();
    MessageBoxHook::Reset();
    test::WriteSolidSkin(kDefaultSkinName, Qt::blue);
    test::WriteSolidSkin("Red", Qt::red);
    folder.Write("Settings.ini", "[Normal]\r\nSkin=经典蓝\r\n");
    SetCurrentSkinName(kDefaultSkinName);
  }
  // The current skin name is global, so it goes back to the default along with the deleted
  // windows.
  ~SkinChooser() override {
    DeleteAllForms();
    SetCurrentSkinName(kDefaultSkinName);
  }

  // Creates the chooser through the registry, as the program does, then shows it.
  FormSkin* OpenChooser() {
    auto* form = static_cast<FormSkin*>(LoadForm("FormSkin"));
    form->show();
    return form;
  }
  std::string SavedSkin() { return ReadIniValue(GetAppFilePath("Settings.ini"), "Normal", "Skin"); }
  static QStringList Items(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
  }

  test::TempProgramFolder folder;
};

// readme.txt is a file and .hidden starts with a dot, so neither is listed. Blue.v2 is a folder
// and is listed despite its dot. In the second call the path padded with spaces still finds the
// folder, and the pattern "R*" keeps only Red.
TEST_F(SkinChooser, ListsOnlySkinFolders) {
  folder.Write("Skin/readme.txt", "not a skin");
  folder.Write("Skin/.hidden/x", "");
  folder.Write("Skin/Blue.v2/x", "");
  FormSkin* chooser = OpenChooser();
  EXPECT_EQ(Items(chooser->ComboSkin()), (QStringList{"Blue.v2", "Red", QStringLiteral("经典蓝")}));

  chooser->ComboSkin()->clear();
  chooser->InitSkins(QString::fromStdString("  " + folder.path() + "/Skin  "), QStringLiteral("R*"));
  EXPECT_EQ(Items(chooser->ComboSkin()), QStringList{"Red"});
}

// A current name with no folder is still shown as the edit text.
TEST_F(SkinChooser, ShowsTheCurrentNameEvenWhenItIsNoFolder) {
  SetCurrentSkinName("Gone");
  FormSkin* chooser = OpenChooser();
  EXPECT_EQ(chooser->ComboSkin()->currentText(), QStringLiteral("Gone"));
}

// Ok with Red shows no box, sets and saves the name, and repaints the open window red. Windows not
// yet created were first built hidden under the old skin name, in the order recorded, and then
// re-skinned red. Posted deferred deletes are run so the QPointer can show that the chooser was
// deleted.
TEST_F(SkinChooser, OkAppliesTheSkinEverywhereAndThenSavesIt) {
  auto* main = static_cast<FakeForm*>(LoadForm("FormScan"));
  main->show();
  ASSERT_EQ(BackgroundColour(main), QColor(Qt::blue));
  FakeForm::Loads().clear();
  QPointer<FormSkin> chooser = OpenChooser();
  chooser->ComboSkin()->setEditText(QStringLiteral("Red"));
  QTest::mouseClick(chooser->CommandOK(), Qt::LeftButton);

  EXPECT_TRUE(MessageBoxHook::AskedTexts().empty());
  EXPECT_EQ(CurrentSkinName(), "Red");
  EXPECT_EQ(SavedSkin(), "Red");
  EXPECT_EQ(BackgroundColour(main), QColor(Qt::red));
  // Missing registered windows were created hidden, in order, before the name was saved.
  EXPECT_EQ(FakeForm::Loads(), (std::vector<std::string>{"FormVevezoRezezad:经典蓝", "FormAbout:经典蓝"}));
  ASSERT_EQ(LiveForms("FormAbout").size(), 1u);
  EXPECT_FALSE(LiveForms("FormAbout")[0]->isVisible());
  EXPECT_EQ(BackgroundColour(LiveForms("FormAbout")[0]), QColor(Qt::red));
  // The chooser closed and went away.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(chooser.isNull());
}

// A skin folder lacking Min1.bmp is refused. One box names the missing file, the name, saved value
// and window colour stay as they were, and the chooser stays open.
TEST_F(SkinChooser, RefusesASkinThatLacksAFile) {
  test::WriteSolidSkin("Broken", Qt::green);
  QFile::remove(QString::fromStdString(SkinFilePath("Broken", "Min1.bmp")));
  auto* main = static_cast<FakeForm*>(LoadForm("FormScan"));
  FormSkin* chooser = OpenChooser();
  chooser->ComboSkin()->setEditText(QStringLiteral("Broken"));
  QTest::mouseClick(chooser->CommandOK(), Qt::LeftButton);

  ASSERT_EQ(MessageBoxHook::AskedTexts().size(), 1u);
  EXPECT_TRUE(MessageBoxHook::AskedTexts()[0].contains(QStringLiteral("Min1.bmp")));
  EXPECT_EQ(CurrentSkinName(), kDefaultSkinName);
  EXPECT_EQ(SavedSkin(), kDefaultSkinName);
  EXPECT_EQ(BackgroundColour(main), QColor(Qt::blue));
  EXPECT_TRUE(chooser->isVisible());
}

// A name that matches no folder gets one box naming it, and Settings.ini keeps the default.
TEST_F(SkinChooser, RefusesANameThatNamesNoFolder) {
  FormSkin* chooser = OpenChooser();
  chooser->ComboSkin()->setEditText(QStringLiteral("Nowhere"));
  QTest::mouseClick(chooser->CommandOK(), Qt::LeftButton);
  ASSERT_EQ(MessageBoxHook::AskedTexts().size(), 1u);
  EXPECT_TRUE(MessageBoxHook::AskedTexts()[0].contains(QStringLiteral("Nowhere")));
  EXPECT_EQ(SavedSkin(), kDefaultSkinName);
}

// The close image sits at x = 4560 / 15 = 304. It shows index 1 under the pointer, 0 away from it
// and 2 while pressed. Releasing on it deletes the chooser without applying the Red typed into the
// box.
TEST_F(SkinChooser, CloseImageHasThreeLooksAndClosesWithoutChanges) {
  QPointer<FormSkin> chooser = OpenChooser();
  chooser->ComboSkin()->setEditText(QStringLiteral("Red"));
  ImageArray* close = chooser->CloseImages();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->pos(), QPoint(4560 / 15, 0));
  MoveOver(close, QPoint(5, 5));
  EXPECT_EQ(close->VisibleIndex(), 1);
  MoveOver(chooser, QPoint(100, 100));
  EXPECT_EQ(close->VisibleIndex(), 0);
  Press(close, QPoint(5, 5));
  EXPECT_EQ(close->VisibleIndex(), 2);
  Release(close, QPoint(5, 5));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(chooser.isNull());
  EXPECT_EQ(CurrentSkinName(), kDefaultSkinName);
  EXPECT_EQ(SavedSkin(), kDefaultSkinName);
}

// A release at (60, 5), away from the press, counts as outside: the chooser stays open and the
// image goes back to index 0.
TEST_F(SkinChooser, ReleaseOutsideTheCloseImageDoesNothing) {
  FormSkin* chooser = OpenChooser();
  ImageArray* close = chooser->CloseImages();
  Press(close, QPoint(5, 5));
  Release(close, QPoint(60, 5));
  EXPECT_TRUE(chooser->isVisible());
  EXPECT_EQ(close->VisibleIndex(), 0);
}

// A right-button drag leaves the window where it was. A left press at (50,60) and a move to
// (80,100) with the left button held moves it by (30,40).
TEST_F(SkinChooser, LeftButtonOnTheBackgroundDragsTheWindow) {
  FormSkin* chooser = OpenChooser();
  chooser->move(100, 100);
  const QPoint start = chooser->pos();
  Press(chooser, QPoint(50, 60), Qt::RightButton);
  MoveOver(chooser, QPoint(80, 100), Qt::RightButton);
  Release(chooser, QPoint(80, 100), Qt::RightButton);
  EXPECT_EQ(chooser->pos(), start);
  Press(chooser, QPoint(50, 60));
  test::SendMouse(chooser, QEvent::MouseMove, QPoint(80, 100), Qt::NoButton, Qt::LeftButton);
  Release(chooser, QPoint(80, 100));
  EXPECT_EQ(chooser->pos(), start + QPoint(30, 40));
}

// The program's list of windows: a window left out of it would never be
// created by LoadForm or re-skinned by ReSkinAllForms.
TEST_F(SkinChooser, TheProgramsWindowListCreatesTheChooserHidden) {
  auto* chooser = LoadForm("FormSkin");
  ASSERT_NE(chooser, nullptr);
  EXPECT_NE(qobject_cast<FormSkin*>(chooser), nullptr);
  // The registry creates windows hidden; only OpenChooser shows the chooser.
  EXPECT_FALSE(chooser->isVisible());
}

}  // namespace
}  // namespace zq
