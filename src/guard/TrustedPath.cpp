/*
 * Decides whether only root can change a file by resolving its real path and checking each entry
 * from it up to "/", stopping at the first one another user could change, and derives the guard's
 * default desktop program from the guard's folder. ParentOf is shared by both: it drives the
 * upward walk and climbs out of libexec/zq.
 */
#include "guard/TrustedPath.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace zq::guard {
namespace {

std::string ParentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // No slash or a slash only at the start both give "/", e.g. "/usr" → "/", so the upward walk
  // always ends at the root.
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string WhyNotRootOnlyEntry(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "cannot examine " + path + ": " + std::strerror(errno);
  if (st.st_uid != 0) return path + " belongs to user " + std::to_string(st.st_uid);
  // Group write is accepted only when the group is root's (gid 0).
  if ((st.st_mode & S_IWGRP) && st.st_gid != 0)
    return path + " is writable by group " + std::to_string(st.st_gid);
  // World write is accepted only on a sticky folder, as the header explains.
  const bool openSticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
  if ((st.st_mode & S_IWOTH) && !openSticky) return path + " is writable by every user";
  return "";
}

}  // namespace

std::string WhyNotRootOnly(const std::string& path) {
  // realpath returns malloc'd memory, so it is freed with ::free.
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (!real) return "cannot examine " + path + ": " + std::strerror(errno);
  // Ends because ParentOf eventually yields "/", which returns at once; realpath removed links, so
  // lstat sees real entries.
  for (std::string at = real.get();; at = ParentOf(at)) {
    std::string why = WhyNotRootOnlyEntry(at);
    if (!why.empty() || at == "/") return why;
  }
}

std::string DefaultClientExe(const std::string& guardFolder) {
  std::string folder = guardFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // "/usr/libexec/zq/" trims to "/usr/libexec/zq", climbs twice to "/usr", giving
  // "/usr/lib/zq/ZQ".
  if (EndsWith(folder, "/libexec/zq")) return ParentOf(ParentOf(folder)) + "/lib/zq/ZQ";
  return folder + "/ZQ";
}

}  // namespace zq::guard
