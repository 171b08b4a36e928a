#include "platform/FolderOps.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zq {
namespace {

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  // Depth first: a folder's entries are gone by the time it is reached.
  const int rc = (type == FTW_DP) ? ::rmdir(path) : ::unlink(path);
  return (rc == 0 || errno == ENOENT) ? 0 : -1;
}

}  // namespace

bool MakeFolder(const std::string& path, unsigned mode) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RenameEntry(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
  // FTW_PHYS: links are entries of their own, never followed; FTW_MOUNT: a
  // mount point placed inside is not entered.
  return ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) == 0;
}

}  // namespace zq
