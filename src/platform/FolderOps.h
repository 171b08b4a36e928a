#pragma once

#include <string>

namespace zq {

// Creates one folder with `mode` (before the umask). True when a real folder
// (not a link to one) is there afterwards, made now or before.
bool MakeFolder(const std::string& path, unsigned mode = 0700);

// Renames `from` to `to` in one step, replacing a file at `to`; the
// permission bits travel with the file. False when the rename failed.
bool RenameEntry(const std::string& from, const std::string& to);

// Removes `path` and everything below it. A symbolic link is removed itself,
// never followed, wherever it is in the tree. True when nothing is left.
bool RemoveTree(const std::string& path);

}  // namespace zq
