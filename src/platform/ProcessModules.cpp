/*
 * Lists the running processes from the numeric entries of /proc and turns each process's maps text
 * into the ordered list of file-backed mapping paths, with no repeats. ParseMapsModules does all
 * the text work, one line at a time, through PathColumn and DecodeLineBreaks, so it accepts any
 * maps text. ReadProcessModules only adds the file read.
 */
#include "platform/ProcessModules.h"

#include <algorithm>
#include <charconv>

#include "platform/Directory.h"
#include "platform/FileContent.h"

namespace zq {
namespace {

constexpr std::string_view kDeleted = " (deleted)";

// The kernel escapes a line break in a mapped file's name as "\012".
std::string DecodeLineBreaks(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    // Each four-character "\012" becomes one newline; i += 3 plus the loop step moves past all
    // four characters.
    if (path.substr(i, 4) == "\\012") {
      out.push_back('\n');
      i += 3;
    } else {
      out.push_back(path[i]);
    }
  }
  return out;
}

// The path column of one maps line: what follows the fifth field and its blanks.
std::string_view PathColumn(std::string_view line) {
  size_t pos = 0;
  // Skips five blank-separated fields; a line with no sixth field yields an empty view.
  for (int field = 0; field < 5; ++field) {
    pos = line.find_first_not_of(' ', pos);
    if (pos == std::string_view::npos) return {};
    pos = line.find(' ', pos);
    if (pos == std::string_view::npos) return {};
  }
  pos = line.find_first_not_of(' ', pos);
  return pos == std::string_view::npos ? std::string_view() : line.substr(pos);
}

}  // namespace

std::vector<std::string> ParseMapsModules(std::string_view maps) {
  std::vector<std::string> modules;
  size_t pos = 0;
  while (pos < maps.size()) {
    // A last line without a newline ends at maps.size(), and pos then moves past the end, which
    // stops the loop.
    const size_t end = std::min(maps.find('\n', pos), maps.size());
    const std::string_view path = PathColumn(maps.substr(pos, end - pos));
    pos = end + 1;
    // Only file-backed mappings name an absolute path; "[heap]" and the like do not.
    if (path.empty() || path.front() != '/') continue;
    if (path.size() >= kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted) continue;
    std::string module = DecodeLineBreaks(path);
    // The linear search keeps map order and drops repeats, so a file mapped in several segments
    // appears once.
    if (std::find(modules.begin(), modules.end(), module) == modules.end())
      modules.push_back(std::move(module));
  }
  return modules;
}

std::optional<std::vector<int>> ListProcessIds() {
  DirectoryListing proc("/proc");
  if (!proc.IsOpen()) return std::nullopt;
  std::vector<int> ids;
  DirectoryEntry entry;
  while (proc.Next(entry)) {
    if (entry.kind != EntryKind::Directory) continue;
    int id = 0;
    const char* first = entry.name.data();
    const char* last = first + entry.name.size();
    const auto [stop, error] = std::from_chars(first, last, id);
    // Only a name that parses completely as a positive number counts, so names such as "12a" or
    // "sys" are skipped.
    if (error == std::errc() && stop == last && id > 0) ids.push_back(id);
  }
  return ids;
}

std::optional<std::vector<std::string>> ReadProcessModules(int pid) {
  const auto maps = ReadWholeFile("/proc/" + std::to_string(pid) + "/maps");
  if (!maps) return std::nullopt;
  return ParseMapsModules(*maps);
}

}  // namespace zq
