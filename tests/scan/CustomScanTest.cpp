#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FakeRunView.h"
#include "ScanTestSupport.h"
#include "scan/CustomScanTargets.h"
#include "scan/FolderScan.h"
#include "scan/ScanRunner.h"
#include "storage/Settings.h"

namespace zq {
namespace {

// Two drives, d and e, with the folder dialog's first levels loaded and one
// level more below d (so a1 and a2 are loaded, a2's "deep" is not):
//   d/root.exe  d/a/a.exe  d/a/a1/a1.exe  d/a/a2/a2.exe  d/a/a2/deep/deep.exe
//   d/b/b.exe   e/e.exe
class CustomScanTest : public ::testing::Test, protected test::ScanFixture {
 protected:
  CustomScanTest() {
    WriteScanSettings({.IgnoreVirus = true});
    WriteSetting(SettingKey::CheckLowCPU, "0");
    for (const char* file : {"d/root.exe", "d/a/a.exe", "d/a/a1/a1.exe", "d/a/a2/a2.exe",
                             "d/a/a2/deep/deep.exe", "d/b/b.exe", "e/e.exe"}) {
      WriteVirus(file);
    }
    mounts.drives = {{tree.Path("d"), DriveType::Fixed}, {tree.Path("e"), DriveType::Fixed}};
    mounts.mountPoints = {tree.Path("d"), tree.Path("e")};
  }

  FolderNodeId Find(const FolderTree& model, const std::string& relative) const {
    for (FolderNodeId id = 0; id < model.NodeCount(); ++id) {
      if (model.FileSystemPath(id) == tree.Path(relative)) return id;
    }
    ADD_FAILURE() << "no node " << relative;
    return 0;
  }

  // The dialog as the user leaves it: loaded, d expanded, everything ticked
  // by the one-shot timer, then the given ticks changed in order.
  void Prepare(FolderTree& model, const std::vector<std::pair<std::string, bool>>& changes) {
    model.Load(mounts);
    model.Expand(Find(model, "d"));
    model.TickAll();
    for (const auto& [relative, ticked] : changes) {
      model.SetTicked(relative.empty() ? FolderTree::Root() : Find(model, relative), ticked);
    }
  }

  MountTable mounts;
};

struct TickCase {
  const char* name;
  std::vector<std::pair<std::string, bool>> changes;
  std::vector<std::string> examined;  // relative to the tree, sorted
};

// A folder (or drive) is walked whole only when it and every loaded folder
// below it are ticked. One that is only partly ticked, ticked because a
// folder below it is, gives its ticked descendants and never its own files.
TEST_F(CustomScanTest, EveryFileATickPatternAsksForIsExaminedExactlyOnce) {
  const std::vector<std::string> all = {"d/a/a.exe", "d/a/a1/a1.exe", "d/a/a2/a2.exe", "d/a/a2/deep/deep.exe",
                                        "d/b/b.exe", "d/root.exe",    "e/e.exe"};
  const std::vector<TickCase> cases = {
      {"everything ticked", {}, all},
      {"one folder unticked",
       {{"d/b", false}},
       {"d/a/a.exe", "d/a/a1/a1.exe", "d/a/a2/a2.exe", "d/a/a2/deep/deep.exe", "e/e.exe"}},
      {"a grandchild unticked",
       {{"d/a/a1", false}},
       {"d/a/a2/a2.exe", "d/a/a2/deep/deep.exe", "d/b/b.exe", "e/e.exe"}},
      {"a folder and what it holds unticked", {{"d/a", false}}, {"d/b/b.exe", "e/e.exe"}},
      {"every folder of a drive unticked", {{"d/a", false}, {"d/b", false}}, {"e/e.exe"}},
      {"a drive unticked", {{"d", false}}, {"e/e.exe"}},
      {"the other drive unticked",
       {{"e", false}},
       {"d/a/a.exe", "d/a/a1/a1.exe", "d/a/a2/a2.exe", "d/a/a2/deep/deep.exe", "d/b/b.exe", "d/root.exe"}},
      {"the computer unticked", {{"", false}}, {}},
      {"only a deep folder ticked again",
       {{"d", false}, {"d/a/a2", true}},
       {"d/a/a2/a2.exe", "d/a/a2/deep/deep.exe", "e/e.exe"}},
      {"unticked then ticked again", {{"d/a", false}, {"d/a", true}}, all},
      {"one deep folder ticked", {{"", false}, {"d/a/a2", true}}, {"d/a/a2/a2.exe", "d/a/a2/deep/deep.exe"}},
      {"a drive ticked, one child unticked",
       {{"", false}, {"d", true}, {"d/b", false}},
       {"d/a/a.exe", "d/a/a1/a1.exe", "d/a/a2/a2.exe", "d/a/a2/deep/deep.exe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeRunView window;
    FolderTree model;
    ScanRunner runner(window, run, folders, model, {.readMounts = [this] { return mounts; }});
    window.onSelectFolders = [&](FolderTree& shown) {
      Prepare(shown, c.changes);
      return true;
    };

    ASSERT_TRUE(runner.CustomScan());

    std::vector<std::string> examined;
    for (const auto& row : window.rows) examined.push_back(row.path.substr(tree.path().size() + 1));
    std::sort(examined.begin(), examined.end());
    EXPECT_EQ(examined, c.examined);
    EXPECT_EQ(run.ScannedCount, static_cast<int64_t>(c.examined.size()));
  }
}

TEST_F(CustomScanTest, TargetsAreTheHighestWhollyTickedFolders) {
  FolderTree model;
  const auto targets = [&] {
    std::vector<std::string> got;
    for (const auto& t : CustomScanTargets(model)) got.push_back(t.folder.substr(tree.path().size() + 1));
    std::sort(got.begin(), got.end());  // siblings come in listing order
    return got;
  };
  Prepare(model, {{"d/a/a1", false}});
  EXPECT_EQ(targets(), (std::vector<std::string>{"d/a/a2/", "d/b/", "e/"}));
  Prepare(model, {{"d/a/a1", true}});
  EXPECT_EQ(targets(), (std::vector<std::string>{"d/", "e/"}));
}

TEST_F(CustomScanTest, DotFoldersAreWalkedLikeAnyOther) {
  // h/x/.inner is loaded by the expansion of h; h/x/.inner/.deeper is not.
  for (const char* file :
       {"h/.cfg/c.exe", "h/x/x.exe", "h/x/.inner/i.exe", "h/x/.inner/.deeper/z.exe", "h/.off/o.exe"}) {
    WriteVirus(file);
  }
  mounts = {{{tree.Path("h"), DriveType::Fixed}}, {tree.Path("h")}};
  test::FakeRunView window;
  FolderTree model;
  ScanRunner runner(window, run, folders, model, {.readMounts = [this] { return mounts; }});
  window.onSelectFolders = [&](FolderTree& shown) {
    shown.Load(mounts);
    shown.Expand(Find(shown, "h"));
    shown.TickAll();
    shown.SetTicked(Find(shown, "h/.off"), false);
    return true;
  };

  ASSERT_TRUE(runner.CustomScan());

  std::vector<std::string> examined;
  for (const auto& row : window.rows) examined.push_back(row.path.substr(tree.path().size() + 1));
  std::sort(examined.begin(), examined.end());
  EXPECT_EQ(examined, (std::vector<std::string>{"h/.cfg/c.exe", "h/x/.inner/.deeper/z.exe",
                                                "h/x/.inner/i.exe", "h/x/x.exe"}));
}

TEST_F(CustomScanTest, ATreeNeverLoadedHasNoTargets) {
  FolderTree model;
  EXPECT_TRUE(CustomScanTargets(model).empty());
}

TEST_F(CustomScanTest, BoundedWalkDropsMountPointsAndKeepsEarlierEntries) {
  WriteScanSettings({.ScanAllFiles = true, .IgnoreVirus = true});
  const std::string d = tree.Path("d/");
  const std::string a = tree.Path("d/a/");
  folders = {d, "earlier/"};
  BoundedWalk(ScanFolder, {a})(context, d);
  EXPECT_EQ(folders, (FolderQueue{d, "earlier/", tree.Path("d/b/")}));
  EXPECT_EQ(view.rows.size(), 1u);  // root.exe
}

}  // namespace
}  // namespace zq
