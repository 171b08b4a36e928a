#include "scan/CustomScanTargets.h"

#include <algorithm>
#include <utility>

#include "scan/ScanText.h"

namespace zq {
namespace {

// A node ticked whole is walked whole, its own files included; a partly
// ticked one gives only what is ticked below it, never its own files (it may
// be ticked only because a folder below it is).
void Collect(const FolderTree& tree, FolderNodeId node, std::vector<CustomScanTarget>& targets) {
  switch (tree.StateOf(node)) {
    case TickState::Unticked:
      return;
    case TickState::Ticked:
      if (tree.Node(node).kind != FolderNodeKind::Root) {
        targets.push_back({WithTrailingSeparator(tree.FileSystemPath(node))});
        return;
      }
      break;
    case TickState::Partly:
      break;
  }
  for (const FolderNodeId child : tree.Node(node).children) Collect(tree, child, targets);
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

FolderWalk BoundedWalk(FolderWalk inner, std::vector<std::string> mountPoints) {
  return [inner = std::move(inner), mountPoints = std::move(mountPoints)](ScanContext& context,
                                                                          const std::string& queued) {
    // A copy: the entry is the queue's front, which a run started from a
    // yield inside the walk may remove.
    const std::string folder = queued;
    const size_t before = context.folders.size();
    inner(context, folder);
    FolderQueue& folders = context.folders;
    // Someone else emptied the queue meanwhile: what is there is not ours.
    if (folders.size() < before) return;
    const auto added = folders.begin() + static_cast<std::ptrdiff_t>(before);
    folders.erase(std::remove_if(added, folders.end(),
                                 [&](const std::string& sub) { return Contains(mountPoints, sub); }),
                  folders.end());
  };
}

}  // namespace zq
