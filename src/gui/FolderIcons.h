#pragma once

#include <QIcon>

#include "scan/FolderTree.h"

namespace zq {

// The folder dialog's seven small pictures (computer, network drive, fixed
// disk, CD-ROM, removable disk, RAM disk, folder), painted by the program
// itself so that they look alike on every desktop. The same icon object is
// returned for a kind every time.
const QIcon& FolderIconPicture(FolderIcon icon);

}  // namespace zq
