#include "scan/CustomScanTargets.h"

#include <algorithm>
#include <utility>

#include "scan/ScanText.h"

namespace zq {
namespace {

bool WholeSubtreeTicked(const FolderTree& tree, FolderNodeId node) {
  for (const FolderNodeId child : tree.Node(node).children) {
    if (!tree.Node(child).ticked || !WholeSubtreeTicked(tree, child)) return false;
  }
  return true;
}

void Collect(const FolderTree& tree, FolderNodeId node, std::vector<CustomScanTarget>& targets) {
  const FolderNode& n = tree.Node(node);
  if (n.kind != FolderNodeKind::Root && n.ticked) {
    const bool whole = WholeSubtreeTicked(tree, node);
    CustomScanTarget target{WithTrailingSeparator(tree.FileSystemPath(node)), whole};
    // The same folder reached twice (two drives on one mount point cannot be,
    // but a hand-built tree can) is examined once, as its widest target.
    const auto same = std::find_if(targets.begin(), targets.end(),
                                   [&](const CustomScanTarget& t) { return t.folder == target.folder; });
    if (same == targets.end()) {
      targets.push_back(std::move(target));
    } else {
      same->wholeTree = same->wholeTree || whole;
    }
    if (whole) return;
  }
  for (const FolderNodeId child : n.children) Collect(tree, child, targets);
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::vector<CustomScanTarget> CustomScanTargets(const FolderTree& tree) {
  std::vector<CustomScanTarget> targets;
  if (tree.IsLoaded()) Collect(tree, FolderTree::Root(), targets);
  return targets;
}

FolderWalk BoundedWalk(FolderWalk inner, std::vector<std::string> mountPoints,
                       std::vector<std::string> ownFilesOnly) {
  return [inner = std::move(inner), mountPoints = std::move(mountPoints),
          ownFilesOnly = std::move(ownFilesOnly)](ScanContext& context, const std::string& queued) {
    // A copy: the entry is the queue's front, which a run started from a
    // yield inside the walk may remove.
    const std::string folder = queued;
    const size_t before = context.folders.size();
    inner(context, folder);
    FolderQueue& folders = context.folders;
    // Someone else emptied the queue meanwhile: what is there is not ours.
    if (folders.size() < before) return;
    const bool ownOnly = Contains(ownFilesOnly, folder);
    const auto added = folders.begin() + static_cast<std::ptrdiff_t>(before);
    folders.erase(
        std::remove_if(added, folders.end(),
                       [&](const std::string& sub) { return ownOnly || Contains(mountPoints, sub); }),
        folders.end());
  };
}

}  // namespace zq
