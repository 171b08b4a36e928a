/*
 * Opens queued folders by reusing the nearest held folder handle. Base picks the candidate whose
 * path is the longest prefix of the request, choosing among the last opened folder, its parent and
 * every start folder. Open then descends from that handle one name at a time with OpenChild. A
 * path under no held folder, or with "." or ".." parts, is opened by name instead, and is kept as
 * a start folder if it ends in the separator.
 */
#include "scan/HeldFolders.h"

#include <algorithm>
#include <string_view>

#include "platform/ProgramFolder.h"

namespace zq {
namespace {

// The base must end in the separator, so a held "/a/" never matches "/ab/" by prefix.
bool IsUnder(const std::string& path, const std::string& base) {
  return !base.empty() && base.back() == kPathSeparator && path.size() >= base.size() &&
         path.compare(0, base.size(), base) == 0;
}

}  // namespace

const HeldFolders::Held* HeldFolders::Base(const std::string& path) const {
  const Held* best = nullptr;
  const auto consider = [&](const Held& held) {
    // Entries without a handle, such as a cleared last_ or lastParent_, are skipped; the longest
    // match wins, e.g. for "/s/x/y/" a held "/s/x/" beats "/s/".
    if (held.second && IsUnder(path, held.first) && (!best || held.first.size() > best->first.size()))
      best = &held;
  };
  consider(last_);
  consider(lastParent_);
  for (const auto& start : starts_) consider(start);
  return best;
}

FolderHandle::Ptr HeldFolders::Open(const std::string& path, OpenFailure* failure) {
  const Held* base = Base(path);
  // Only names as a listing gives them lead down from a held folder; a path
  // with "." or ".." parts is a folder someone named.
  if (base) {
    for (size_t at = base->first.size(); at < path.size();) {
      const size_t end = path.find(kPathSeparator, at);
      const std::string_view part(path.data() + at, (end == std::string::npos ? path.size() : end) - at);
      if (part == "." || part == "..") base = nullptr;
      if (!base || end == std::string::npos) break;
      at = end + 1;
    }
  }
  if (!base) {
    FolderHandle::Ptr folder = FolderHandle::OpenNamed(path, failure);
    if (!folder) return nullptr;
    if (!path.empty() && path.back() == kPathSeparator) starts_.emplace_back(path, folder);
    lastParent_ = {};
    last_ = {path, folder};
    return folder;
  }

  Held parent;
  Held current = *base;
  size_t at = base->first.size();
  while (at < path.size()) {
    size_t end = path.find(kPathSeparator, at);
    if (end == std::string::npos) end = path.size();
    // Empty parts from doubled separators are skipped without opening anything.
    if (end > at) {
      FolderHandle::Ptr child = current.second->OpenChild(path.substr(at, end - at), failure);
      // A failed child returns before last_ and lastParent_ are touched, so they keep their
      // earlier folders.
      if (!child) return nullptr;
      parent = std::move(current);
      // Example: from base "/s/", "/s/x/y/" opens x, then y, leaving last_ at "/s/x/y/" and
      // lastParent_ at "/s/x/", so a sibling "/s/x/z/" needs one OpenChild.
      current = {path.substr(0, std::min(end + 1, path.size())), std::move(child)};
    }
    at = end + 1;
  }
  if (parent.second) lastParent_ = std::move(parent);
  last_ = current;
  return current.second;
}

void HeldFolders::Release() {
  starts_.clear();
  last_ = {};
  lastParent_ = {};
}

}  // namespace zq
