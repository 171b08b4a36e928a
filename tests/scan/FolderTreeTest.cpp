/*
 * Tests FolderTree, the model behind a folder-selection tree. Load builds a root node, one node
 * per drive of a MountTable and the first level of folders below each drive. Expand and
 * GetSubFolders add further levels on demand. SetTicked, ApplyToSelected and TickAll keep the
 * ticks of a node, its descendants and its ancestors consistent. Each node added and each tick
 * change is reported to a FolderTreeListener, and Mirror records these reports so the tests can
 * check a widget would be told each change exactly once. Yields occur during loading and ticking,
 * and one test calls back into the model from a yield.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Yield.h"
#include "scan/FolderTree.h"
#include "support/TempDir.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

// Mirrors the model as a tree widget would and checks it is told each thing once.
struct Mirror : FolderTreeListener {
  void NodeAdded(const FolderTree& tree, FolderNodeId node) override {
    // Node ids are indices handed out in order, so a new node's id must equal the number of nodes
    // added before it.
    EXPECT_EQ(node, added.size());  // numbers are handed out in order
    added.push_back(tree.Node(node).text);
  }
  void NodeTickChanged(const FolderTree& tree, FolderNodeId node) override {
    // The node's text with "+" for ticked or "-" for unticked.
    tickEvents.push_back(tree.Node(node).text + (tree.Node(node).ticked ? "+" : "-"));
  }
  std::vector<std::string> added;
  std::vector<std::string> tickEvents;
};

class FolderTreeTest : public ::testing::Test {
 protected:
  // The listener is set before any Load, so Mirror sees every node from the root on.
  FolderTreeTest() { model.SetListener(&mirror); }
  ~FolderTreeTest() override { SetYieldHandler({}); }

  void MakeFolders(const std::vector<std::string>& relatives) {
    for (const auto& r : relatives) fs::create_directories(dir.Path(r));
  }
  // A MountTable with one Fixed drive whose path is also the only mount point.
  MountTable OneDrive(const std::string& relative) {
    fs::create_directories(dir.Path(relative));
    return {{{dir.Path(relative), DriveType::Fixed}}, {dir.Path(relative)}};
  }
  // Searches every id by FileSystemPath. After a failure it returns 0, the root's id, so the test
  // can go on.
  FolderNodeId Find(const std::string& path) const {
    for (FolderNodeId id = 0; id < model.NodeCount(); ++id) {
      if (model.FileSystemPath(id) == path) return id;
    }
    ADD_FAILURE() << "no node " << path;
    return 0;
  }
  bool Ticked(const std::string& path) const { return model.Node(Find(path)).ticked; }
  std::vector<std::string> ChildTexts(FolderNodeId id) const {
    std::vector<std::string> texts;
    for (auto c : model.Node(id).children) texts.push_back(model.Node(c).text);
    // Sorted, because the order in which folders are listed is not fixed.
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  test::TempDir dir;
  Mirror mirror;
  FolderTree model;
};

TEST_F(FolderTreeTest, LoadShowsTheComputerItsDrivesByTypeAndTheirFirstFolders) {
  MakeFolders({"d1/a/deep", "d1/.hidden", "d2", "d3", "d4", "d5"});
  // A file and a link to a folder are placed in d1 to check that neither shows up as a folder.
  std::ofstream(dir.Path("d1/file.txt")) << "not a folder";
  fs::create_directory_symlink(dir.Path("d2"), dir.Path("d1/link"));
  MountTable mounts;
  mounts.drives = {{dir.Path("d1"), DriveType::Removable},
                   {dir.Path("d2"), DriveType::Network},
                   {dir.Path("d3"), DriveType::CdRom},
                   {dir.Path("d4"), DriveType::RamDisk},
                   {dir.Path("d5"), DriveType::Fixed}};
  // One drive per type; the expected icons below follow the same order.
  mounts.mountPoints = {dir.Path("d1"), dir.Path("d2"), dir.Path("d3"), dir.Path("d4"), dir.Path("d5")};
  int yields = 0;
  SetYieldHandler([&] { ++yields; });

  model.Load(mounts);

  const FolderNode& root = model.Node(FolderTree::Root());
  // The root's key is "Lord", and its text is the one the propagation test later reuses as a
  // folder name.
  EXPECT_EQ(root.key, "Lord");
  EXPECT_EQ(root.text, "我的电脑");
  EXPECT_EQ(root.icon, FolderIcon::Computer);
  ASSERT_EQ(root.children.size(), 5u);
  const FolderIcon icons[] = {FolderIcon::RemovableDrive, FolderIcon::NetworkDrive, FolderIcon::CdRom,
                              FolderIcon::RamDisk, FolderIcon::FixedDrive};
  for (size_t i = 0; i < 5; ++i) {
    const FolderNode& drive = model.Node(root.children[i]);
    EXPECT_EQ(drive.text, mounts.drives[i].mountPoint);
    EXPECT_EQ(drive.key, mounts.drives[i].mountPoint);
    EXPECT_EQ(drive.icon, icons[i]);
  }
  // Real folders only, hidden ones included; links and files are not folders.
  EXPECT_EQ(ChildTexts(root.children[0]), (std::vector<std::string>{".hidden", "a"}));
  // Load reads one level below each drive only: d1/a gets no child, although d1/a/deep exists.
  EXPECT_TRUE(model.Node(Find(dir.Path("d1/a"))).children.empty());  // one level only
  EXPECT_EQ(model.Node(Find(dir.Path("d1/a"))).icon, FolderIcon::Folder);
  // Every node starts out ticked.
  for (FolderNodeId id = 0; id < model.NodeCount(); ++id) EXPECT_TRUE(model.Node(id).ticked);
  EXPECT_EQ(mirror.added.size(), model.NodeCount());
  EXPECT_GT(yields, 0);

  // Loading again must report no new node.
  model.Load(mounts);  // a second load adds nothing
  EXPECT_EQ(mirror.added.size(), model.NodeCount());
}

TEST_F(FolderTreeTest, FolderPathsJoinTheMountPointAndNamesWithOneSeparator) {
  MakeFolders({"d/a/b"});
  model.Load(OneDrive("d"));
  // Expanding the drive loads the level below its children, which is where d/a/b comes from.
  model.Expand(Find(dir.Path("d")));
  EXPECT_EQ(model.Node(Find(dir.Path("d/a/b"))).key, dir.Path("d/a/b"));
  EXPECT_EQ(model.FileSystemPath(FolderTree::Root()), "");

  // The root file system: "/" and a name, never "//".
  FolderTree whole;
  // A MountTable with "/" as the only drive and mount point.
  whole.Load({{{"/", DriveType::Fixed}}, {"/"}});
  ASSERT_GT(whole.NodeCount(), 2u);
  for (auto child : whole.Node(whole.Node(FolderTree::Root()).children[0]).children) {
    EXPECT_EQ(whole.FileSystemPath(child), "/" + whole.Node(child).text);
  }
}

TEST_F(FolderTreeTest, MountPointsAreDrivesOfTheirOwnNotFolders) {
  MakeFolders({"d/home/user", "d/proc/1", "d/etc"});
  // d/home is both a drive and a mount point. d/proc is a mount point without being a drive, so it
  // appears nowhere, and drive d keeps only etc.
  MountTable mounts{{{dir.Path("d"), DriveType::Fixed}, {dir.Path("d/home"), DriveType::Fixed}},
                    {dir.Path("d"), dir.Path("d/home"), dir.Path("d/proc")}};
  model.Load(mounts);
  const auto drives = model.Node(FolderTree::Root()).children;
  EXPECT_EQ(ChildTexts(drives[0]), std::vector<std::string>{"etc"});
  EXPECT_EQ(ChildTexts(drives[1]), std::vector<std::string>{"user"});
}

TEST_F(FolderTreeTest, ExpandLoadsTheLevelBelowTheChildrenAndNothingTwice) {
  MakeFolders({"d/a/a1/a11", "d/a/a2", "d/b"});
  model.Load(OneDrive("d"));
  const FolderNodeId drive = Find(dir.Path("d"));
  const size_t afterLoad = model.NodeCount();

  // a gains a1 and a2; b has no subfolders, so 2 nodes are added.
  model.Expand(drive);
  EXPECT_EQ(model.NodeCount(), afterLoad + 2);  // a1 and a2
  model.Expand(drive);
  EXPECT_EQ(model.NodeCount(), afterLoad + 2);

  const FolderNodeId a1 = Find(dir.Path("d/a/a1"));
  // a1 has no children yet, so expanding it loads its own folders instead.
  model.Expand(a1);  // no children yet: its own folders
  EXPECT_EQ(ChildTexts(a1), std::vector<std::string>{"a11"});
  // Reading the subfolders again after that must add nothing.
  model.GetSubFolders(a1);
  EXPECT_EQ(ChildTexts(a1), std::vector<std::string>{"a11"});
  EXPECT_EQ(mirror.added.size(), model.NodeCount());
}

TEST_F(FolderTreeTest, AClickDuringTheYieldsOfAnExpandAddsNoNodeTwice) {
  MakeFolders({"d/a/a1", "d/a/a2", "d/b/b1", "d/c/c1"});
  model.Load(OneDrive("d"));
  const FolderNodeId drive = Find(dir.Path("d"));
  bool inside = false;
  // The guard stops the handler from running inside its own calls. The nested Expand and SetTicked
  // run in the middle of the outer Expand, as a user's clicks would.
  SetYieldHandler([&] {
    if (inside) return;
    inside = true;
    model.Expand(drive);  // the user expands the same node again meanwhile
    model.SetTicked(drive, false);
    inside = false;
  });

  model.Expand(drive);

  for (FolderNodeId id = 0; id < model.NodeCount(); ++id) {
    const auto texts = ChildTexts(id);
    // adjacent_find on sorted texts finds any name listed twice under the same node.
    EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end()) << model.Node(id).text;
  }
  EXPECT_EQ(ChildTexts(Find(dir.Path("d/a"))), (std::vector<std::string>{"a1", "a2"}));
}

TEST_F(FolderTreeTest, NewFoldersTakeTheirParentsTick) {
  MakeFolders({"d/a/a1", "d/b/b1"});
  model.Load(OneDrive("d"));
  // b is unticked before its subfolders are loaded, so b1 must take b's tick while a1 takes a's.
  model.SetTicked(Find(dir.Path("d/b")), false);
  model.Expand(Find(dir.Path("d")));
  EXPECT_TRUE(Ticked(dir.Path("d/a/a1")));
  EXPECT_FALSE(Ticked(dir.Path("d/b/b1")));
}

TEST_F(FolderTreeTest, UntickingTheLastTickedFolderOfADriveUnticksTheDriveAndTheRoot) {
  MakeFolders({"d1/a", "d2/x"});
  MountTable mounts{{{dir.Path("d1"), DriveType::Fixed}, {dir.Path("d2"), DriveType::Fixed}},
                    {dir.Path("d1"), dir.Path("d2")}};
  model.Load(mounts);
  // Clears the tick events reported during Load, so only the change below is compared.
  mirror.tickEvents.clear();

  // a is the only folder of d1, so unticking it unticks d1 and the root as well, even though d2
  // stays ticked.
  model.SetTicked(Find(dir.Path("d1/a")), false);

  EXPECT_FALSE(Ticked(dir.Path("d1")));
  EXPECT_FALSE(model.Node(FolderTree::Root()).ticked);  // although d2 is still ticked
  EXPECT_TRUE(Ticked(dir.Path("d2")));
  // Reported in order: the node, then its drive, then the root.
  EXPECT_EQ(mirror.tickEvents, (std::vector<std::string>{"a-", dir.Path("d1") + "-", "我的电脑-"}));
  // SetTicked also selects the node it was given.
  EXPECT_EQ(model.Selected(), Find(dir.Path("d1/a")));
}

TEST_F(FolderTreeTest, UntickingOneOfTwoTickedFoldersLeavesTheDriveTicked) {
  MakeFolders({"d/a", "d/b"});
  model.Load(OneDrive("d"));
  // b is still ticked, so the drive and the root keep their ticks.
  model.SetTicked(Find(dir.Path("d/a")), false);
  EXPECT_TRUE(Ticked(dir.Path("d")));
  EXPECT_TRUE(model.Node(FolderTree::Root()).ticked);
}

TEST_F(FolderTreeTest, TickingADeepFolderTicksItsDriveAndTheRootButNotItsSiblings) {
  MakeFolders({"d/a/a1/a11", "d/a/a2", "d/b"});
  model.Load(OneDrive("d"));
  model.Expand(Find(dir.Path("d")));
  model.Expand(Find(dir.Path("d/a")));
  // Unticking the root unticks every node below it.
  model.SetTicked(FolderTree::Root(), false);
  for (FolderNodeId id = 0; id < model.NodeCount(); ++id) EXPECT_FALSE(model.Node(id).ticked);

  // Ticking reaches each ancestor up to the root, but no sibling on the way.
  model.SetTicked(Find(dir.Path("d/a/a1/a11")), true);

  EXPECT_TRUE(Ticked(dir.Path("d/a/a1")));
  EXPECT_TRUE(Ticked(dir.Path("d/a")));
  EXPECT_TRUE(Ticked(dir.Path("d")));
  EXPECT_TRUE(model.Node(FolderTree::Root()).ticked);
  EXPECT_FALSE(Ticked(dir.Path("d/a/a2")));
  EXPECT_FALSE(Ticked(dir.Path("d/b")));
}

TEST_F(FolderTreeTest, AFolderNamedLikeTheRootPropagatesNothingUpwards) {
  MakeFolders({"d/我的电脑/inner", "d/other"});
  model.Load(OneDrive("d"));
  model.Expand(Find(dir.Path("d")));
  // other is unticked so that the folder named like the root is the last ticked folder of the
  // drive.
  model.SetTicked(Find(dir.Path("d/other")), false);

  model.SetTicked(Find(dir.Path("d/我的电脑")), false);
  // A node whose text equals the root's text does not pass its tick upwards, though it still
  // passes it down to its subfolders.
  EXPECT_TRUE(Ticked(dir.Path("d")));                  // the last ticked folder, yet the drive stays ticked
  EXPECT_FALSE(Ticked(dir.Path("d/我的电脑/inner")));  // downwards as usual

  model.SetTicked(Find(dir.Path("d")), false);
  model.SetTicked(Find(dir.Path("d/我的电脑")), true);
  // Ticking it leaves the unticked drive as it was, while its subfolder follows.
  EXPECT_FALSE(Ticked(dir.Path("d")));
  EXPECT_TRUE(Ticked(dir.Path("d/我的电脑/inner")));
}

TEST_F(FolderTreeTest, ClicksReapplyBothRulesToTheSelectedNode) {
  MakeFolders({"d/a/a1", "d/b"});
  model.Load(OneDrive("d"));
  model.Expand(Find(dir.Path("d")));
  model.SetTicked(Find(dir.Path("d/a")), false);
  model.Select(Find(dir.Path("d/b")));
  // ApplyToSelected reapplies both rules to b: being ticked, b keeps its ancestors ticked and does
  // not touch a1.
  model.ApplyToSelected();  // b is ticked: its ancestors stay ticked
  EXPECT_TRUE(Ticked(dir.Path("d")));
  EXPECT_FALSE(Ticked(dir.Path("d/a/a1")));
}

TEST_F(FolderTreeTest, TickAllTicksEveryNodeInIndexOrderYieldingBeforeEach) {
  MakeFolders({"d/a", "d/b"});
  model.Load(OneDrive("d"));
  model.SetTicked(FolderTree::Root(), false);
  mirror.tickEvents.clear();
  std::vector<size_t> tickedAtYield;
  // Records how many tick events have happened at each yield: 0, 1, 2 and 3 show a yield before
  // each node's tick.
  SetYieldHandler([&] { tickedAtYield.push_back(mirror.tickEvents.size()); });

  model.TickAll();

  // Four nodes, in index order: the root, the drive, a and b.
  EXPECT_EQ(tickedAtYield, (std::vector<size_t>{0, 1, 2, 3}));
  ASSERT_EQ(mirror.tickEvents.size(), 4u);
  EXPECT_EQ(mirror.tickEvents[0], "我的电脑+");
  EXPECT_EQ(mirror.tickEvents[1], dir.Path("d") + "+");
}

TEST_F(FolderTreeTest, ADriveThatCannotBeReadGetsNoFolders) {
  // The drive's folder does not exist, so only the root and the drive node are made.
  model.Load({{{dir.Path("absent"), DriveType::Removable}}, {dir.Path("absent")}});
  ASSERT_EQ(model.NodeCount(), 2u);
  // Id 1 is the drive, the first node added after the root; expanding it adds nothing.
  model.Expand(1);
  EXPECT_EQ(model.NodeCount(), 2u);
}

}  // namespace
}  // namespace zq
