#include "scan/FolderTree.h"

namespace zq {

FolderIcon DriveIcon(DriveType) {
  return FolderIcon::FixedDrive;
}
void FolderTree::Load(const MountTable&) {}
void FolderTree::Expand(FolderNodeId) {}
void FolderTree::GetSubFolders(FolderNodeId) {}
void FolderTree::CheckDescendants(FolderNodeId) {}
void FolderTree::UpdateAncestors(FolderNodeId) {}
void FolderTree::SetTicked(FolderNodeId, bool) {}
void FolderTree::ApplyToSelected() {}
void FolderTree::TickAll() {}
std::string FolderTree::FileSystemPath(FolderNodeId) const {
  return "";
}

}  // namespace zq
