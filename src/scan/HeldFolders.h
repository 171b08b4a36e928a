#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/FolderHandle.h"

namespace zq {

// The folders a run holds open while its queue has folders to walk. The
// queue keeps plain paths; each queued subfolder is reopened from a folder
// held here, one name at a time and never through a symbolic link, so a
// folder swapped for a link after it was queued is not followed out of the
// tree. A folder under no held one is a start folder: it is opened as named
// (links followed, as for any path a user names) and held from then on.
class HeldFolders {
 public:
  // The folder `path` (a queue entry, ending in the separator), or null with
  // `failure` filled.
  FolderHandle::Ptr Open(const std::string& path, OpenFailure* failure);

  // Closes every held folder (the queue is empty: nothing can refer to them).
  void Release();

 private:
  using Held = std::pair<std::string, FolderHandle::Ptr>;
  const Held* Base(const std::string& path) const;

  std::vector<Held> starts_;
  // The folder opened last and its parent: in a deep tree the next folder is
  // usually a child of the last one, in a wide one a sibling of it.
  Held last_, lastParent_;
};

}  // namespace zq
