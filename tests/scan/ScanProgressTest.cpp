// The progress estimate: used inodes of the drives a run walks, and the share
// of them walked so far.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "scan/ScanProgress.h"
#include "support/TempDir.h"

namespace zq {
namespace {

TEST(ScanProgressTest, PermilleOfTheEstimateNeverReachesDone) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const struct {
    uint64_t walked, total;
    int permille;
  } cases[] = {
      {0, 0, -1},  // no estimate: a busy bar
      {5, 0, -1},
      {0, 100, 0},
      {42, 100, 420},
      {1, 3, 333},  // rounded down
      {1, 2000, 0},
      {999, 1000, 999},
      {1000, 1000, 999},  // all the estimate walked, the run still going
      {5000, 1000, 999},  // more entries than inodes (hard links, a growing tree)
      {kMax / 2, kMax, 499},
      {kMax - 1, kMax, 999},
      {kMax, 1, 999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressPermille(c.walked, c.total), c.permille) << c.walked << " of " << c.total;
  }
}

TEST(ScanProgressTest, UsedInodesCountEachFileSystemOnceAndSkipWhatHasNoCount) {
  const std::map<std::string, InodeUsage> machine = {
      {"/", {1, 100, 40}},         // 60 used
      {"/home", {2, 50, 10}},      // 40 used
      {"/srv/home", {2, 50, 10}},  // /home mounted a second time
      {"/btrfs", {3, 0, 0}},       // keeps no inode count
      {"/odd", {4, 10, 20}},       // more free than in all
  };
  const InodeUsageReader reader = [&](const std::string& path) -> std::optional<InodeUsage> {
    const auto it = machine.find(path);
    if (it == machine.end()) return std::nullopt;
    return it->second;
  };
  const struct {
    std::vector<std::string> mounts;
    uint64_t used;
  } cases[] = {
      {{}, 0},
      {{"/"}, 60},
      {{"/", "/home"}, 100},
      {{"/", "/"}, 60},
      {{"/home", "/srv/home", "/"}, 100},
      {{"/", "/gone"}, 60},
      {{"/btrfs", "/"}, 60},
      {{"/odd", "/home"}, 40},
  };
  for (const auto& c : cases) {
    std::string named;
    for (const std::string& m : c.mounts) named += m + " ";
    EXPECT_EQ(UsedInodes(c.mounts, reader), c.used) << named;
  }
}

// On the machine itself. Other programs create and remove files meanwhile,
// so counts of the same file system are compared loosely.
TEST(ScanProgressTest, UsedInodesOfThisMachinesMounts) {
  const std::optional<InodeUsage> root = InodeUsageOf("/");
  ASSERT_TRUE(root.has_value());
  if (root->files == 0) GTEST_SKIP() << "the root file system keeps no inode count";
  const uint64_t once = UsedInodes({"/"});
  ASSERT_GT(once, 0u);

  const auto aboutOnce = [once](uint64_t used) { return used > once / 2 && used < once + once / 2; };
  EXPECT_PRED1(aboutOnce, UsedInodes({"/", "/"}));
  EXPECT_PRED1(aboutOnce, UsedInodes({"/", "/no/such/mount"}));
  EXPECT_EQ(UsedInodes({"/no/such/mount"}), 0u);

  // A folder of the root file system is the same file system again.
  test::TempDir temp;
  const std::optional<InodeUsage> tempUsage = InodeUsageOf(temp.path());
  ASSERT_TRUE(tempUsage.has_value());
  if (tempUsage->device == root->device) {
    EXPECT_PRED1(aboutOnce, UsedInodes({temp.path(), "/"}));
  }

  // proc keeps no inode count.
  const std::optional<InodeUsage> proc = InodeUsageOf("/proc");
  if (proc && proc->files == 0) {
    EXPECT_EQ(UsedInodes({"/proc"}), 0u);
    EXPECT_PRED1(aboutOnce, UsedInodes({"/proc", "/"}));
  }
}

}  // namespace
}  // namespace zq
