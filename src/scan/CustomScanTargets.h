#pragma once

#include <string>
#include <vector>

#include "scan/FolderTree.h"
#include "scan/ScanRun.h"

namespace zq {

// One folder a custom scan walks whole, ending in the separator.
struct CustomScanTarget {
  std::string folder;
};

// What the ticks of the folder tree ask to be examined, each file once: every
// drive or folder ticked whole (TickState::Ticked) below no other such node,
// walked with all it holds. A partly ticked node gives only the targets below
// it, never its own files: ticking a deep folder ticks its ancestors too, and
// their files were not chosen. Order: the tree's, parents before children.
std::vector<CustomScanTarget> CustomScanTargets(const FolderTree& tree);

// A walk that keeps `inner` within bounds: after the inner walk of a folder,
// the subfolders it queued that are one of `mountPoints` are dropped again (a
// walk never crosses into another mount; each is a drive of its own). Mount
// points are spelt as the queue spells folders, ending in the separator.
FolderWalk BoundedWalk(FolderWalk inner, std::vector<std::string> mountPoints);

}  // namespace zq
