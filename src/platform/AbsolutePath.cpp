/*
 * Makes a path absolute against the working folder and normalises its separators purely as text,
 * touching the file system only through getcwd.
 */
#include "platform/AbsolutePath.h"

#include <unistd.h>

#include <climits>
#include <string_view>

#include "platform/ProgramFolder.h"

namespace zq {

std::string AbsolutePath(const std::string& path) {
  std::string full = path;
  if (full.empty() || full.front() != kPathSeparator) {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) return "";
    full = std::string(buffer) + kPathSeparator + path;
  }
  // Drop "." parts and empty ones; ".." stays, as a link may lie before it.
  std::string out;
  size_t start = 0;
  // Splits on the separator and keeps each non-empty part other than "." with one separator before
  // it. Taking the separator as /, "a/./b//" under "/w" gives "/w/a/b/".
  while (start <= full.size()) {
    size_t end = full.find(kPathSeparator, start);
    if (end == std::string::npos) end = full.size();
    const std::string_view part(full.data() + start, end - start);
    if (!part.empty() && part != ".") {
      out += kPathSeparator;
      out += part;
    }
    start = end + 1;
  }
  const bool folder = full.back() == kPathSeparator || full.ends_with("/.");
  // A path made only of separators and dots gives the root alone. A trailing separator or "/."
  // keeps the result marked as a folder.
  if (out.empty() || folder) out += kPathSeparator;
  return out;
}

}  // namespace zq
