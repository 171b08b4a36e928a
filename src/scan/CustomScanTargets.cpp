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

void Collect(const FolderTree& tree, FolderNodeId node, std::vector<CustomScanTarget>& targets);

// A folder walk never queues a sub-folder whose name begins with ".", yet the
// tree lists such folders: those loaded (and ticked) below a folder walked
// whole are examined as targets of their own. Node paths are unique, so no
// folder becomes a target twice.
void CollectHiddenBelow(const FolderTree& tree, FolderNodeId node, std::vector<CustomScanTarget>& targets) {
  for (const FolderNodeId child : tree.Node(node).children) {
    if (tree.Node(child).text.starts_with('.')) {
      Collect(tree, child, targets);
    } else {
      CollectHiddenBelow(tree, child, targets);
    }
  }
}

void Collect(const FolderTree& tree, FolderNodeId node, std::vector<CustomScanTarget>& targets) {
  const FolderNode& n = tree.Node(node);
  if (n.kind != FolderNodeKind::Root && n.ticked) {
    const bool whole = WholeSubtreeTicked(tree, node);
    targets.push_back({WithTrailingSeparator(tree.FileSystemPath(node)), whole});
    if (whole) {
      CollectHiddenBelow(tree, node, targets);
      return;
    }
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
