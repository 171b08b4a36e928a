// The folder dialog over a folder tree of a temporary folder: what it shows,
// lazy loading, ticks by real clicks, the one-shot tick timer and how it is left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <set>
#include <vector>

#include "gui/FolderIcons.h"
#include "gui/FormSelectFolders.h"
#include "scan/FolderTree.h"
#include "support/TempDir.h"
#include "support/qt/UiTestSupport.h"
#include "ui/ImageArray.h"
#include "ui/SkinButton.h"
#include "ui/Skins.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

// Five "drives", one of each kind that has its own picture, in a temporary folder.
class FolderDialog : public ::testing::Test {
 protected:
  // The skin is written and made current before the dialog is created and loaded. The hook is
  // reset so that no answer or count from an earlier test carries into this one.
  FolderDialog() {
    test::WriteSolidSkin(kDefaultSkinName, Qt::blue);
    SetCurrentSkinName(kDefaultSkinName);
    SelectFoldersHook::Reset();
    // The folders must exist before tree.Load runs. The chain a/a1/deep gives fixed three levels
    // below a drive, so lazy loading can be seen one level at a time.
    for (const char* folder : {"fixed/a/a1/deep", "fixed/a/a2", "fixed/b", "net/share", "cd", "usb", "ram"}) {
      fs::create_directories(fs::path(disks.path()) / folder);
    }
    // A plain file under a drive, used to check that files never become nodes.
    disks.Write("fixed/file.txt", "not a folder");
    // Each drive kind has its own picture. The first test expects the computer's children in
    // exactly this order.
    const std::pair<const char*, DriveType> drives[] = {{"fixed", DriveType::Fixed},
                                                        {"net", DriveType::Network},
                                                        {"cd", DriveType::CdRom},
                                                        {"usb", DriveType::Removable},
                                                        {"ram", DriveType::RamDisk}};
    // Each drive goes into both lists of the mount table: once with its type, and once as a mount
    // point.
    for (const auto& [name, type] : drives) {
      mounts.drives.push_back({disks.Path(name), type});
      mounts.mountPoints.push_back(disks.Path(name));
    }
    // The model is built before the dialog exists. The dialog only meets this tree when Choose is
    // called.
    tree.Load(mounts);
    // The fixture owns this unparented pointer and deletes it in the destructor.
    dialog = new FormSelectFolders;
    dialog->Load();
  }
  // The dialog is deleted before the hook is reset, because the hook's answers and counts are
  // static and outlive the fixture.
  ~FolderDialog() override {
    delete dialog;
    SelectFoldersHook::Reset();
  }

  // Finds a node by comparing its key with the absolute path through a linear scan over every id.
  // On a miss it records a failure and returns id 0 so that the test can go on.
  FolderNodeId Node(const std::string& relative) const {
    const std::string key = disks.Path(relative);
    for (FolderNodeId id = 0; id < tree.NodeCount(); ++id) {
      if (tree.Node(id).key == key) return id;
    }
    ADD_FAILURE() << "no node " << key;
    return 0;
  }
  QTreeWidgetItem* Item(const std::string& relative) const { return dialog->ItemOf(Node(relative)); }
  bool Ticked(const std::string& relative) const { return tree.Node(Node(relative)).ticked; }
  // A set, so the comparisons ignore the order of the children.
  static std::set<QString> ChildTexts(QTreeWidgetItem* item) {
    std::set<QString> texts;
    for (int i = 0; i < item->childCount(); ++i) texts.insert(item->child(i)->text(0));
    return texts;
  }

  // The widget shows exactly the model: one item per node, under its
  // parent's item, with the node's text, picture and tick.
  void ExpectMirror() const {
    // CountItems includes the invisible root item itself, hence the minus one. What is left must
    // equal the node count, the computer node included.
    ASSERT_EQ(static_cast<size_t>(CountItems(dialog->TreeViewScanTarget()->invisibleRootItem())) - 1,
              tree.NodeCount());
    for (FolderNodeId id = 0; id < tree.NodeCount(); ++id) {
      const FolderNode& node = tree.Node(id);
      QTreeWidgetItem* item = dialog->ItemOf(id);
      ASSERT_NE(item, nullptr) << node.key;
      EXPECT_EQ(item->text(0), QString::fromStdString(node.text));
      EXPECT_EQ(item->icon(0).cacheKey(), FolderIconPicture(node.icon).cacheKey()) << node.key;
      EXPECT_EQ(item->checkState(0), ShownState(id)) << node.key;
      // The computer's item is top level, so its parent() is not the item of any node, and the
      // parent check is skipped for it.
      if (id != FolderTree::Root()) {
        EXPECT_EQ(item->parent(), dialog->ItemOf(node.parent)) << node.key;
      }
    }
  }
  // Ticked with every loaded folder below it: checked; unticked with none
  // below it ticked: unchecked; anything between: partly checked.
  Qt::CheckState ShownState(FolderNodeId id) const {
    // Walks the node and its whole loaded subtree with an explicit stack. Example: a ticked, a1
    // unticked, a2 ticked sets both flags, so a shows PartiallyChecked. The shown state therefore
    // follows the subtree, not only the node's own ticked flag.
    bool anyTicked = false;
    bool anyUnticked = false;
    std::vector<FolderNodeId> pending{id};
    while (!pending.empty()) {
      const FolderNode& node = tree.Node(pending.back());
      pending.pop_back();
      (node.ticked ? anyTicked : anyUnticked) = true;
      pending.insert(pending.end(), node.children.begin(), node.children.end());
    }
    return !anyUnticked ? Qt::Checked : !anyTicked ? Qt::Unchecked : Qt::PartiallyChecked;
  }
  // Counts the item itself plus all descendants recursively.
  static int CountItems(QTreeWidgetItem* item) {
    int count = 1;
    for (int i = 0; i < item->childCount(); ++i) count += CountItems(item->child(i));
    return count;
  }

  // Where an item's check box is drawn, in the viewport.
  QRect CheckBoxRect(QTreeWidgetItem* item) const {
    // Scrolling first makes visualItemRect return the item's place inside the viewport, so the
    // click or grab lands on it.
    QTreeWidget* view = dialog->TreeViewScanTarget();
    view->scrollToItem(item);
    // The option is filled the way a painted item would be, with check indicator, text and icon.
    // This lets the style lay out the indicator where it is actually drawn.
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                      QStyleOptionViewItem::HasDecoration;
    option.text = item->text(0);
    option.icon = item->icon(0);
    option.decorationSize = view->iconSize();
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
  }

  // A real click on an item's check box.
  void ClickCheckBox(QTreeWidgetItem* item) const {
    // A click in viewport coordinates goes through the view's own mouse handling instead of
    // calling setCheckState directly.
    QTest::mouseClick(dialog->TreeViewScanTarget()->viewport(), Qt::LeftButton, {},
                      CheckBoxRect(item).center());
  }

  // The colour at the middle of an item's check box as drawn.
  QColor CheckBoxMiddle(QTreeWidgetItem* item) const {
    // grab(box) returns an image of just the box, so its middle is found in box-relative
    // coordinates.
    const QRect box = CheckBoxRect(item);
    return dialog->TreeViewScanTarget()->viewport()->grab(box).toImage().pixelColor(box.width() / 2,
                                                                                    box.height() / 2);
  }

  // Opens the dialog with `act` standing in for the person.
  bool Choose(SelectFoldersHook::Answer act) {
    // The answer runs while the dialog is shown. Choose's result still depends on how the dialog
    // was left, as FolderDialogLeaving shows.
    SelectFoldersHook::SetNextAnswer(std::move(act));
    return dialog->Choose(tree);
  }

  // Members are built in declaration order before the constructor body runs, so the temporary
  // folders exist when the skin and drives are written. They are destroyed in reverse order, after
  // the destructor has deleted the dialog.
  test::TempProgramFolder program;
  test::TempDir disks;
  MountTable mounts;
  FolderTree tree;
  FormSelectFolders* dialog = nullptr;
};

TEST_F(FolderDialog, ShowsTheComputerItsDrivesWithTheirPicturesAndTheFirstFolderLevel) {
  ASSERT_TRUE(Choose([&](FormSelectFolders& shown) {
    EXPECT_TRUE(shown.isVisible());
    QTreeWidget* view = shown.TreeViewScanTarget();
    // A single top-level item stands for the computer, with the drives below it.
    EXPECT_EQ(view->topLevelItemCount(), 1);
    QTreeWidgetItem* root = view->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("我的电脑"));
    EXPECT_TRUE(root->isExpanded());
    const std::pair<const char*, FolderIcon> drives[] = {{"fixed", FolderIcon::FixedDrive},
                                                         {"net", FolderIcon::NetworkDrive},
                                                         {"cd", FolderIcon::CdRom},
                                                         {"usb", FolderIcon::RemovableDrive},
                                                         {"ram", FolderIcon::RamDisk}};
    EXPECT_EQ(root->childCount(), 5);
    // The i < 5 bound keeps the drives array in range even when the child count is wrong.
    for (int i = 0; i < root->childCount() && i < 5; ++i) {
      EXPECT_EQ(root->child(i)->text(0), QString::fromStdString(disks.Path(drives[i].first)));
      EXPECT_EQ(root->child(i)->icon(0).cacheKey(), FolderIconPicture(drives[i].second).cacheKey());
    }
    // Drives come with their first folder level; files are no nodes.
    EXPECT_EQ(ChildTexts(Item("fixed")), (std::set<QString>{"a", "b"}));
    EXPECT_EQ(ChildTexts(Item("net")), std::set<QString>{"share"});
    EXPECT_EQ(Item("fixed/a")->childCount(), 0);
    ExpectMirror();
    return true;
  }));
}

// Kinds 1 through 7 are rendered at 16x16 and their pixel bytes hashed. Seven distinct hashes show
// that no two pictures come out the same.
TEST_F(FolderDialog, SevenDistinctPictures) {
  std::set<qint64> seen;
  for (int kind = 1; kind <= 7; ++kind) {
    const QImage image = FolderIconPicture(static_cast<FolderIcon>(kind)).pixmap(16, 16).toImage();
    ASSERT_FALSE(image.isNull());
    seen.insert(qHash(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes())));
  }
  EXPECT_EQ(seen.size(), 7u);
}

TEST_F(FolderDialog, ExpandingADriveLoadsTheLevelBelowItsFolders) {
  Choose([&](FormSelectFolders& shown) {
    QTreeWidget* view = shown.TreeViewScanTarget();
    view->setFocus();
    view->setCurrentItem(Item("fixed"));
    // The Right key expands the current item through the view's key handling. That expansion loads
    // the level below each of the drive's folders.
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_TRUE(Item("fixed")->isExpanded());
    EXPECT_EQ(ChildTexts(Item("fixed/a")), (std::set<QString>{"a1", "a2"}));
    EXPECT_EQ(Item("fixed/b")->childCount(), 0);
    // One level only, and nothing twice when expanded again.
    EXPECT_EQ(Item("fixed/a/a1")->childCount(), 0);
    // The node count is taken before collapsing and expanding again. If it stays the same,
    // expanding a second time added no duplicate nodes.
    const size_t count = tree.NodeCount();
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(tree.NodeCount(), count);
    // New folders take their parent's tick.
    EXPECT_TRUE(Ticked("fixed/a/a1"));
    ExpectMirror();
    return true;
  });
}

TEST_F(FolderDialog, ClicksOnCheckBoxesSpreadTicksDownAndUp) {
  Choose([&](FormSelectFolders& shown) {
    QTreeWidget* view = shown.TreeViewScanTarget();
    view->setCurrentItem(Item("fixed"));
    view->expandItem(Item("fixed"));
    view->expandItem(Item("fixed/a"));

    // Clicking a ticked box unticks a and its loaded folders. It also makes a both the model's
    // selected node and the view's current item.
    ClickCheckBox(Item("fixed/a"));
    EXPECT_FALSE(Ticked("fixed/a"));
    EXPECT_FALSE(Ticked("fixed/a/a1"));
    EXPECT_FALSE(Ticked("fixed/a/a2"));
    EXPECT_TRUE(Ticked("fixed")) << "its sibling b is still ticked";
    EXPECT_EQ(tree.Selected(), Node("fixed/a"));
    EXPECT_EQ(view->currentItem(), Item("fixed/a"));
    ExpectMirror();

    // The drive's last ticked folder: drive and computer go, other drives stay.
    ClickCheckBox(Item("fixed/b"));
    EXPECT_FALSE(Ticked("fixed"));
    EXPECT_FALSE(tree.Node(FolderTree::Root()).ticked);
    EXPECT_TRUE(Ticked("net"));
    ExpectMirror();

    // A deep folder ticks its way up to the computer.
    ClickCheckBox(Item("fixed/a/a1"));
    EXPECT_TRUE(Ticked("fixed/a/a1"));
    EXPECT_TRUE(Ticked("fixed/a"));
    EXPECT_TRUE(Ticked("fixed"));
    EXPECT_TRUE(tree.Node(FolderTree::Root()).ticked);
    EXPECT_FALSE(Ticked("fixed/a/a2"));
    EXPECT_FALSE(Ticked("fixed/b"));
    ExpectMirror();

    // A click on the name (not the box) re-applies that node's tick to its folders.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(Item("fixed/a")).center());
    EXPECT_EQ(tree.Selected(), Node("fixed/a"));
    EXPECT_TRUE(Ticked("fixed/a/a2"));
    ExpectMirror();

    // The keyboard's space bar ticks too.
    view->setFocus();
    view->setCurrentItem(Item("net"));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(Ticked("net"));
    EXPECT_FALSE(Ticked("net/share"));
    ExpectMirror();
    return true;
  });
}

TEST_F(FolderDialog, PartlyTickedNodesShowTheThirdStateAndAClickTicksThemWhole) {
  Choose([&](FormSelectFolders& shown) {
    QTreeWidget* view = shown.TreeViewScanTarget();
    view->expandItem(Item("fixed"));
    view->expandItem(Item("fixed/a"));
    QTreeWidgetItem* root = view->topLevelItem(0);

    // After a1 is unticked, a, fixed and the computer show the third state. ExpectMirror checks
    // that against ShownState of each subtree.
    ClickCheckBox(Item("fixed/a/a1"));
    EXPECT_EQ(Item("fixed/a/a1")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Item("fixed/a/a2")->checkState(0), Qt::Checked);
    EXPECT_EQ(Item("fixed/a")->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Item("fixed")->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(root->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Item("net")->checkState(0), Qt::Checked);
    ExpectMirror();
    // Drawn as a bar across an empty box, in the text's colour: not the
    // unticked box, and not a grey fill that reads as disabled.
    const QPalette& palette = view->viewport()->palette();
    EXPECT_EQ(CheckBoxMiddle(Item("fixed/a")), palette.color(QPalette::Text));
    EXPECT_NE(CheckBoxMiddle(Item("fixed/a/a1")), palette.color(QPalette::Text));

    // A click on a partly ticked box ticks it whole, never unticks it.
    ClickCheckBox(Item("fixed/a"));
    EXPECT_TRUE(Ticked("fixed/a/a1"));
    EXPECT_EQ(Item("fixed/a")->checkState(0), Qt::Checked);
    EXPECT_EQ(root->checkState(0), Qt::Checked);
    ExpectMirror();

    // Only a deep folder: everything above it is partly ticked.
    ClickCheckBox(root);
    EXPECT_EQ(root->checkState(0), Qt::Unchecked);
    ClickCheckBox(Item("fixed/a/a2"));
    for (const char* above : {"fixed/a", "fixed"})
      EXPECT_EQ(Item(above)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(root->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Item("net")->checkState(0), Qt::Unchecked);
    ExpectMirror();
    return true;
  });
}

TEST_F(FolderDialog, FoldersComeInTheLocalesOrderWithDotFoldersLast) {
  // QLocale::setDefault is process-wide. The old default is kept here and restored at the end so
  // that later tests sort as before.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  test::TempDir disk;
  // Expected order: a9 before a10 (numbers compared by value), b before C (case ignored), and dot
  // folders after all the others.
  for (const char* name : {".zeta", "b", ".Alpha", "C", "a", "a10", "a9"}) {
    fs::create_directories(fs::path(disk.path()) / name);
  }
  MountTable one;
  one.drives.push_back({disk.path(), DriveType::Fixed});
  one.mountPoints.push_back(disk.path());
  FolderTree sorted;
  sorted.Load(one);
  FormSelectFolders form;
  form.Load();
  // A separate tree and form are used, so the hook is set directly instead of through the
  // fixture's Choose, which always passes the fixture's tree.
  SelectFoldersHook::SetNextAnswer([&](FormSelectFolders& shown) {
    QTreeWidgetItem* drive = shown.TreeViewScanTarget()->topLevelItem(0)->child(0);
    QStringList names;
    for (int i = 0; i < drive->childCount(); ++i) names << drive->child(i)->text(0);
    EXPECT_EQ(names, (QStringList{"a", "a9", "a10", "b", "C", ".Alpha", ".zeta"}));
    return true;
  });
  form.Choose(sorted);
  QLocale::setDefault(previous);
}

TEST_F(FolderDialog, TheTimerTicksEverythingOnceAfterTheFirstShowing) {
  EXPECT_TRUE(Choose([&](FormSelectFolders& shown) {
    // On the first showing of a tree the timer runs with a 300 ms interval.
    EXPECT_TRUE(shown.TimerSelectTreeviewCheck()->isActive());
    EXPECT_EQ(shown.TimerSelectTreeviewCheck()->interval(), 300);
    ClickCheckBox(Item("fixed/b"));
    EXPECT_FALSE(Ticked("fixed/b"));
    // The click unticks b at once. Within two seconds the timer ticks every node, and afterwards
    // it is no longer active, so it fires once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Ticked("fixed/b"); }, 2000));
    for (FolderNodeId id = 0; id < tree.NodeCount(); ++id) EXPECT_TRUE(tree.Node(id).ticked);
    EXPECT_FALSE(shown.TimerSelectTreeviewCheck()->isActive());
    ExpectMirror();
    return true;
  }));
  // The next opening of the same tree keeps what the user unticks.
  Choose([&](FormSelectFolders& shown) {
    EXPECT_FALSE(shown.TimerSelectTreeviewCheck()->isActive());
    ClickCheckBox(Item("fixed/b"));
    QTest::qWait(450);
    EXPECT_FALSE(Ticked("fixed/b"));
    return true;
  });
}

TEST_F(FolderDialog, TheTimerWaitsWhileTheDialogIsHidden) {
  // The answer hides the dialog itself and returns false, leaving the timer running.
  Choose([&](FormSelectFolders& shown) {
    shown.hide();
    return false;
  });
  // The change is made in the model while the dialog is hidden. After longer than the interval, b
  // is still unticked and the timer is still pending, so it does not fire while hidden.
  tree.SetTicked(Node("fixed/b"), false);
  QTest::qWait(450);
  EXPECT_FALSE(Ticked("fixed/b"));
  EXPECT_TRUE(dialog->TimerSelectTreeviewCheck()->isActive());
}

// The order must match the names array in LeaveName, which is indexed by these values.
enum class Leave { Ok, CloseImageClick, CloseImagePressThenOk, Escape, WindowClose };

class FolderDialogLeaving : public FolderDialog,
                            public ::testing::WithParamInterface<std::pair<Leave, bool>> {};

TEST_P(FolderDialogLeaving, OnlyOkConfirms) {
  const auto [how, confirmed] = GetParam();
  QPointer<FormSelectFolders> alive(dialog);
  // An init-capture copies how, because structured bindings cannot be captured by a lambda before
  // C++20.
  const bool answer = Choose([how = how](FormSelectFolders& shown) {
    ImageArray* close = shown.CloseImages();
    switch (how) {
      case Leave::Ok:
        QTest::mouseClick(shown.CommandOK(), Qt::LeftButton);
        break;
      case Leave::CloseImageClick:
        // While the close image is held it shows picture index 2. Releasing at the press point
        // counts as a click on it.
        test::Press(close, QPoint(5, 5));
        EXPECT_EQ(close->VisibleIndex(), 2);
        test::Release(close, QPoint(5, 5));
        break;
      case Leave::CloseImagePressThenOk:
        test::Press(close, QPoint(5, 5));
        // Releasing far outside the image does not close the dialog. OK is then clicked, yet the
        // parameter table expects no confirmation for this case.
        test::Release(close, QPoint(-40, 60));
        EXPECT_TRUE(shown.isVisible());
        QTest::mouseClick(shown.CommandOK(), Qt::LeftButton);
        break;
      case Leave::Escape:
        shown.TreeViewScanTarget()->setFocus();
        QTest::keyClick(shown.TreeViewScanTarget(), Qt::Key_Escape);
        break;
      case Leave::WindowClose:
        shown.close();
        break;
    }
    EXPECT_FALSE(shown.isVisible());
    // Whatever the answer says, the dialog has already been left.
    return true;
  });
  EXPECT_EQ(answer, confirmed);
  EXPECT_EQ(SelectFoldersHook::TimesAsked(), 1);
  // Hidden, never destroyed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(alive.isNull());
  EXPECT_FALSE(dialog->isVisible());
  // The confirmation is set anew at each opening.
  EXPECT_TRUE(Choose([](FormSelectFolders&) { return true; }));
}

// Gives each instance a readable name, indexed by the Leave value.
std::string LeaveName(const ::testing::TestParamInfo<std::pair<Leave, bool>>& info) {
  static const char* const names[] = {"Ok", "CloseImageClick", "CloseImagePressThenOk", "Escape",
                                      "WindowClose"};
  return names[static_cast<int>(info.param.first)];
}

// Each pair is a way of leaving and the result Choose must return. Only Ok returns true.
INSTANTIATE_TEST_SUITE_P(Ways, FolderDialogLeaving,
                         ::testing::Values(std::pair{Leave::Ok, true},
                                           std::pair{Leave::CloseImageClick, false},
                                           std::pair{Leave::CloseImagePressThenOk, false},
                                           std::pair{Leave::Escape, false},
                                           std::pair{Leave::WindowClose, false}),
                         LeaveName);

TEST_F(FolderDialog, TheTreeAndItsTicksSurviveBetweenOpenings) {
  QTreeWidgetItem* before = nullptr;
  Choose([&](FormSelectFolders& shown) {
    shown.TreeViewScanTarget()->expandItem(Item("fixed"));
    ClickCheckBox(Item("fixed/b"));
    // The item pointer is kept to check, at the next opening, that the same items are reused.
    before = Item("fixed/b");
    return true;
  });
  // The scan reads the ticks while the dialog is away; it is not listening then.
  tree.SetTicked(Node("net"), false);
  Choose([&](FormSelectFolders& shown) {
    EXPECT_EQ(Item("fixed/b"), before) << "the same items, not a new tree";
    EXPECT_TRUE(Item("fixed")->isExpanded());
    EXPECT_EQ(shown.TreeViewScanTarget()->topLevelItem(0)->childCount(), 5);
    ExpectMirror();
    return true;
  });
  // Both changes stay in the model after the second opening closes.
  EXPECT_FALSE(Ticked("fixed/b"));
  EXPECT_FALSE(Ticked("net"));
}

TEST_F(FolderDialog, AnotherTreeIsShownFromScratch) {
  // The dialog first shows the fixture's tree, then a different tree with a single network drive.
  // It must rebuild its items and start the tick timer again.
  Choose([](FormSelectFolders&) { return true; });
  test::TempDir other;
  fs::create_directories(fs::path(other.path()) / "only");
  MountTable otherMounts;
  otherMounts.drives.push_back({other.path(), DriveType::Network});
  otherMounts.mountPoints.push_back(other.path());
  FolderTree otherTree;
  otherTree.Load(otherMounts);
  SelectFoldersHook::SetNextAnswer([&](FormSelectFolders& shown) {
    QTreeWidgetItem* root = shown.TreeViewScanTarget()->topLevelItem(0);
    EXPECT_EQ(shown.TreeViewScanTarget()->topLevelItemCount(), 1);
    EXPECT_EQ(root->childCount(), 1);
    EXPECT_EQ(ChildTexts(root->child(0)), std::set<QString>{"only"});
    EXPECT_TRUE(shown.TimerSelectTreeviewCheck()->isActive());
    return true;
  });
  EXPECT_TRUE(dialog->Choose(otherTree));
}

TEST_F(FolderDialog, StandingAnswerAndTheOneWindow) {
  // A standing answer serves every opening without a fresh SetNextAnswer. Both calls are counted,
  // and Instance() returns the fixture's dialog.
  SelectFoldersHook::SetStandingAnswer(false);
  EXPECT_FALSE(dialog->Choose(tree));
  EXPECT_FALSE(dialog->Choose(tree));
  EXPECT_EQ(SelectFoldersHook::TimesAsked(), 2);
  EXPECT_EQ(FormSelectFolders::Instance(), dialog);
}

}  // namespace
}  // namespace zq
