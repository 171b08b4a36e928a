/*
 * Builds and keeps the folder dialog's tick tree. Nodes live in one vector indexed by
 * FolderNodeId, and a parallel Below record per node counts the ticked and unticked loaded nodes
 * beneath it. Every node enters through Add and every tick change goes through SetTick, and both
 * keep those counts current on all ancestors, so StateOf answers without walking the tree. Load
 * creates the root and drives, Expand and GetSubFolders list folders level by level, and
 * CheckDescendants and UpdateAncestors spread a tick down and up.
 */
#include "scan/FolderTree.h"

#include <algorithm>

#include "platform/Directory.h"
#include "platform/ProgramFolder.h"
#include "platform/Yield.h"
#include "scan/ScanText.h"

namespace zq {

// Fixed, and any type the switch does not name, falls through to the fixed-drive icon.
FolderIcon DriveIcon(DriveType type) {
  switch (type) {
    case DriveType::Removable:
      return FolderIcon::RemovableDrive;
    case DriveType::Network:
      return FolderIcon::NetworkDrive;
    case DriveType::CdRom:
      return FolderIcon::CdRom;
    case DriveType::RamDisk:
      return FolderIcon::RamDisk;
    case DriveType::Fixed:
      break;
  }
  return FolderIcon::FixedDrive;
}

void FolderTree::Load(const MountTable& mounts) {
  if (IsLoaded()) return;
  mountPoints_ = mounts.mountPoints;
  // The root gets id 0, which is also Root(), so it is its own parent and Add leaves it out of its
  // own children list.
  const FolderNodeId root =
      Add(Root(), FolderNodeKind::Root, kFolderTreeRootKey, kFolderTreeRootText, FolderIcon::Computer, false);
  for (const Drive& drive : mounts.drives) {
    // Drives start unticked, and Expand below loads their first folder level unticked too; only
    // CheckDescendants then passes the root's tick down to all of them.
    Add(root, FolderNodeKind::Drive, drive.mountPoint, drive.mountPoint, DriveIcon(drive.type), false);
  }
  SetTick(root, true);
  Expand(root);
  CheckDescendants(root);
  UpdateAncestors(root);
  Yield();
}

void FolderTree::Expand(FolderNodeId node) {
  if (!IsLoaded() || node >= nodes_.size()) return;
  // A folder with no subfolders stays childless, so each Expand lists it again and adds nothing.
  if (nodes_[node].children.empty()) {
    GetSubFolders(node);
    return;
  }
  // By number: a yield may add nodes and move the vector.
  for (size_t i = 0; i < nodes_[node].children.size(); ++i) {
    Yield();
    const FolderNodeId child = nodes_[node].children[i];
    if (nodes_[child].children.empty()) GetSubFolders(child);
  }
}

void FolderTree::GetSubFolders(FolderNodeId node) {
  if (node >= nodes_.size() || nodes_[node].kind == FolderNodeKind::Root || !nodes_[node].children.empty()) {
    return;
  }
  const std::string folder = WithTrailingSeparator(FileSystemPath(node));
  // The whole level is read before anything is added or yielded.
  std::vector<std::string> names;
  {
    DirectoryListing entries(folder);
    // A folder that cannot be opened, or lies on a pseudo file system, gets no children.
    if (!entries.IsOpen() || entries.OnPseudoFileSystem()) return;
    DirectoryEntry entry;
    while (entries.Next(entry)) {
      if (entry.kind != EntryKind::Directory || entry.name == "." || entry.name == "..") continue;
      // Compared as exact strings with the mount table's entries, so the entry must match the path
      // without a trailing separator.
      if (IsMountPoint(folder + entry.name)) continue;
      names.push_back(entry.name);
    }
  }
  // Once the first child is in, a GetSubFolders run from a yield below sees
  // children and adds nothing.
  for (const std::string& name : names) {
    // The key is the listed folder plus the name, e.g. "/home/" and "docs" give "/home/docs",
    // which FileSystemPath later returns.
    Add(node, FolderNodeKind::Folder, folder + name, name, FolderIcon::Folder, nodes_[node].ticked);
    Yield();
  }
}

void FolderTree::CheckDescendants(FolderNodeId node) {
  if (node >= nodes_.size()) return;
  const bool ticked = nodes_[node].ticked;
  // Recurses depth first without yielding, so the vector cannot move under the loop as long as
  // listeners add no nodes.
  for (size_t i = 0; i < nodes_[node].children.size(); ++i) {
    const FolderNodeId child = nodes_[node].children[i];
    SetTick(child, ticked);
    if (!nodes_[child].children.empty()) CheckDescendants(child);
  }
}

void FolderTree::UpdateAncestors(FolderNodeId node) {
  if (node >= nodes_.size() || nodes_[node].text == kFolderTreeRootText) return;
  if (nodes_[node].ticked) {
    // Walks parent links until the root has been set; for a drive the only step is the root
    // itself.
    for (FolderNodeId up = node; up != Root();) {
      up = nodes_[up].parent;
      SetTick(up, true);
    }
    return;
  }
  // The node itself is unticked at this point, so this test finds only a ticked sibling.
  const FolderNode& parent = nodes_[nodes_[node].parent];
  if (std::any_of(parent.children.begin(), parent.children.end(),
                  [&](FolderNodeId c) { return nodes_[c].ticked; })) {
    return;
  }
  for (FolderNodeId up = node; up != Root();) {
    up = nodes_[up].parent;
    SetTick(up, false);
  }
}

void FolderTree::SetTicked(FolderNodeId node, bool ticked) {
  if (node >= nodes_.size()) return;
  selected_ = node;
  SetTick(node, ticked);
  CheckDescendants(node);
  UpdateAncestors(node);
}

void FolderTree::ApplyToSelected() {
  if (selected_ >= nodes_.size()) return;
  CheckDescendants(selected_);
  UpdateAncestors(selected_);
}

void FolderTree::TickAll() {
  // The size is read again each pass, so nodes added during a yield are ticked as well.
  for (FolderNodeId node = 0; node < nodes_.size(); ++node) {
    Yield();
    SetTick(node, true);
  }
}

TickState FolderTree::StateOf(FolderNodeId id) const {
  const FolderNode& node = nodes_.at(id);
  const Below& below = below_[id];
  // Example: a ticked folder with 4 loaded nodes below, 1 of them unticked, shows Partly; with 0
  // unticked it shows Ticked.
  if (node.ticked && below.unticked == 0) return TickState::Ticked;
  if (!node.ticked && below.ticked == 0) return TickState::Unticked;
  return TickState::Partly;
}

void FolderTree::CountBelow(FolderNodeId node, bool ticked, int by) {
  // Only strict ancestors are counted, so a node's own tick is not in its Below record; for node 7
  // under folder 3 under drive 1, below_ of 3, 1 and 0 change.
  for (FolderNodeId up = node; up != Root();) {
    up = nodes_[up].parent;
    size_t& count = ticked ? below_[up].ticked : below_[up].unticked;
    // Goes through a signed type so that a by of -1 subtracts from the unsigned count.
    count = static_cast<size_t>(static_cast<long long>(count) + by);
  }
}

std::string FolderTree::FileSystemPath(FolderNodeId node) const {
  if (node >= nodes_.size() || nodes_[node].kind == FolderNodeKind::Root) return "";
  return nodes_[node].key;
}

FolderNodeId FolderTree::Add(FolderNodeId parent, FolderNodeKind kind, std::string key, std::string text,
                             FolderIcon icon, bool ticked) {
  // Ids are vector positions, so below_ is grown in step to give each node the same index in both
  // vectors.
  const FolderNodeId id = nodes_.size();
  nodes_.push_back({kind, std::move(key), std::move(text), icon, parent, {}, ticked});
  below_.emplace_back();
  if (id != parent) nodes_[parent].children.push_back(id);
  // The new node joins the ticked or unticked count of every ancestor before the listener is told.
  CountBelow(id, ticked, +1);
  if (listener_) listener_->NodeAdded(*this, id);
  return id;
}

void FolderTree::SetTick(FolderNodeId node, bool ticked) {
  // An unchanged tick updates no count and calls no listener; otherwise the node moves from its
  // old count to its new one in every ancestor.
  if (nodes_[node].ticked == ticked) return;
  nodes_[node].ticked = ticked;
  CountBelow(node, !ticked, -1);
  CountBelow(node, ticked, +1);
  if (listener_) listener_->NodeTickChanged(*this, node);
}

bool FolderTree::IsMountPoint(const std::string& path) const {
  return std::find(mountPoints_.begin(), mountPoints_.end(), path) != mountPoints_.end();
}

}  // namespace zq
