#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Drives.h"

namespace zq {

// Index of a node: nodes are numbered in the order they were added, the root
// first (0); a number stays valid for the life of the tree.
using FolderNodeId = size_t;

inline constexpr const char* kFolderTreeRootKey = "Lord";
inline constexpr const char* kFolderTreeRootText = "我的电脑";

// Icons of the image list, by index.
enum class FolderIcon : int {
  Computer = 1,
  NetworkDrive = 2,
  FixedDrive = 3,
  CdRom = 4,
  RemovableDrive = 5,
  RamDisk = 6,
  Folder = 7,
};

// The icon a drive node shows for its type.
FolderIcon DriveIcon(DriveType type);

enum class FolderNodeKind { Root, Drive, Folder };

// What a node's box shows. Ticked: the node and every loaded node below it;
// Unticked: neither the node nor any loaded node below it; Partly: anything
// between (a folder ticked because one below it is, or with some below it
// unticked).
enum class TickState { Unticked, Partly, Ticked };

struct FolderNode {
  FolderNodeKind kind = FolderNodeKind::Folder;
  std::string key;   // "Lord", a drive's mount point, or a folder's full path
  std::string text;  // "我的电脑", the mount point, or the folder's name
  FolderIcon icon = FolderIcon::Folder;
  FolderNodeId parent = 0;  // the root is its own parent
  std::vector<FolderNodeId> children;
  bool ticked = false;
};

class FolderTree;

// Lets the folder dialog mirror the model in its tree widget. Called after
// the change has been made; a listener may read the tree but must not change
// it from inside a call.
class FolderTreeListener {
 public:
  virtual ~FolderTreeListener() = default;
  // A node was appended (its parent already exists).
  virtual void NodeAdded(const FolderTree& tree, FolderNodeId node) = 0;
  // A node's tick changed; the state of its ancestors may have changed with it.
  virtual void NodeTickChanged(const FolderTree& tree, FolderNodeId node) = 0;
};

// The model of the folder dialog's tree: the computer, its drives and their
// folders, loaded level by level, each node with a tick. Created once and
// kept, so the ticks survive from one custom scan to the next. Every long
// step yields between nodes, so the tree may be clicked meanwhile: the
// methods take node numbers, never references that an addition could move.
class FolderTree {
 public:
  FolderTree() = default;
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  // Where additions and tick changes are reported (nullptr: nowhere).
  void SetListener(FolderTreeListener* listener) { listener_ = listener; }

  // The first opening: the root and a node per drive, the root ticked and
  // expanded (loading the first folder level of every drive), the ticks
  // spread down and up, then a yield. Folders that are mount points of the
  // table are never listed as folders: each is a drive of its own (or a
  // pseudo file system). A second call does nothing.
  void Load(const MountTable& mounts);
  bool IsLoaded() const { return !nodes_.empty(); }

  size_t NodeCount() const { return nodes_.size(); }
  const FolderNode& Node(FolderNodeId id) const { return nodes_.at(id); }
  // The node's own tick together with those of the loaded nodes below it.
  TickState StateOf(FolderNodeId id) const;
  static constexpr FolderNodeId Root() { return 0; }

  // The tree's Expand event: loads the folders one level below the node's
  // children (each child that has none yet), or the node's own folders when
  // it has no children. Yields before each child. Nothing is loaded twice.
  void Expand(FolderNodeId node);

  // Adds a child for every real sub-folder of the node's folder (symbolic
  // links are not followed, mount points are left out), in listing order,
  // yielding between them. A new child takes its parent's tick, so what the
  // tree shows is what a scan walks. Does nothing for the root, for a node
  // that already has children, and for a folder that cannot be listed.
  void GetSubFolders(FolderNodeId node);

  // Gives every loaded descendant of the node the node's own tick.
  void CheckDescendants(FolderNodeId node);

  // Ticked: ticks every ancestor up to the root. Unticked: unless a sibling
  // is ticked, unticks the parent and every further ancestor up to the root
  // (not looking at siblings higher up). Nothing at all for a node whose
  // text is the root's ("我的电脑"), a folder of that name included.
  void UpdateAncestors(FolderNodeId node);

  // NodeCheck: the user changed a node's tick. Selects it, sets the tick,
  // then CheckDescendants and UpdateAncestors.
  void SetTicked(FolderNodeId node, bool ticked);
  // NodeClick / Click: selects a node, or re-applies both procedures to the
  // selected one.
  void Select(FolderNodeId node) { selected_ = node; }
  FolderNodeId Selected() const { return selected_; }
  void ApplyToSelected();

  // The one-shot timer's job: ticks every node in index order, yielding
  // before each.
  void TickAll();

  // The node's path in the file system: a drive's mount point, a folder's full
  // path without trailing separator; "" for the root.
  std::string FileSystemPath(FolderNodeId node) const;

 private:
  FolderNodeId Add(FolderNodeId parent, FolderNodeKind kind, std::string key, std::string text,
                   FolderIcon icon, bool ticked);
  void SetTick(FolderNodeId node, bool ticked);
  bool IsMountPoint(const std::string& path) const;

  // How many loaded nodes below each node are ticked and unticked, kept as
  // ticks change, so a state costs nothing to tell.
  struct Below {
    size_t ticked = 0;
    size_t unticked = 0;
  };
  void CountBelow(FolderNodeId node, bool ticked, int by);

  std::vector<FolderNode> nodes_;
  std::vector<Below> below_;
  std::vector<std::string> mountPoints_;
  FolderNodeId selected_ = 0;
  FolderTreeListener* listener_ = nullptr;
};

}  // namespace zq
