#pragma once

#include <string>
#include <vector>

#include "scan/FolderTree.h"
#include "scan/ScanRun.h"

namespace zq {

// One folder a custom scan examines, ending in the separator.
struct CustomScanTarget {
  std::string folder;
  bool wholeTree = true;  // false: only the files lying directly in it
};

// What the ticks of the folder tree ask to be examined, each file once. A
// ticked drive or folder whose loaded descendants are all ticked is walked
// whole (a node with nothing loaded below it counts so). One with some of
// them unticked gets its own files examined, and each ticked child is
// decided the same way. A ticked node below an unticked one (possible through
// the "我的电脑" rule of UpdateAncestors) is still a target. A loaded, ticked
// folder whose name begins with "." below a folder walked whole is a target
// of its own, since a walk never enters such folders. Order: the tree's,
// parents before children.
std::vector<CustomScanTarget> CustomScanTargets(const FolderTree& tree);

// A walk that keeps `inner` within bounds: after the inner walk of a folder,
// the subfolders it queued are dropped again when the folder is one of
// `ownFilesOnly`, and otherwise those that are one of `mountPoints` (a walk
// never crosses into another mount; each is a drive of its own). Both sets
// hold folders as the queue does, ending in the separator.
FolderWalk BoundedWalk(FolderWalk inner, std::vector<std::string> mountPoints,
                       std::vector<std::string> ownFilesOnly = {});

}  // namespace zq
