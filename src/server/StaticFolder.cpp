/*
 * Checks a request path below a served folder and maps it to a real file there, and picks a
 * content type from a file name. ResolveInside first rejects bad segments in the text itself, then
 * canonicalises both root and target and keeps the target only when it lies under the root and is
 * a regular file.
 */
#include "server/StaticFolder.h"

#include <filesystem>
#include <system_error>

namespace zq::server {

std::optional<std::string> ResolveInside(const std::string& root, std::string_view relative) {
  if (root.empty() || relative.empty()) return std::nullopt;
  // Walks the segments split at '/'. For "a/b.txt" they are "a" and "b.txt". "a//b", a trailing
  // "a/" and a leading "/a" each yield an empty segment and are refused.
  for (size_t start = 0;;) {
    const size_t slash = relative.find('/', start);
    const std::string_view segment =
        relative.substr(start, slash == std::string_view::npos ? slash : slash - start);
    // Any segment starting with '.' is refused, which covers "." and ".." as well as hidden names,
    // before anything touches the file system.
    if (segment.empty() || segment.front() == '.' || segment.find('\\') != std::string_view::npos ||
        segment.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::error_code ec;
  // canonical needs the root to exist and resolves its symbolic links, so the prefix test below
  // compares real paths.
  const auto base = std::filesystem::canonical(root, ec);
  if (ec) return std::nullopt;
  // This fails when the target does not exist. Links inside it are followed, so a link pointing
  // out of the root resolves to its real place and fails the prefix test.
  const auto target = std::filesystem::canonical(base / std::string(relative), ec);
  if (ec) return std::nullopt;
  // The trailing '/' keeps a sibling from passing. With base "/srv/www", the target "/srv/wwwx/f"
  // does not start with "/srv/www/".
  const std::string baseText = base.string() + (base.string().back() == '/' ? "" : "/");
  if (target.string().rfind(baseText, 0) != 0) return std::nullopt;
  if (!std::filesystem::is_regular_file(target, ec) || ec) return std::nullopt;
  return target.string();
}

std::string ContentTypeOf(std::string_view name) {
  auto endsWith = [name](std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
  };
  // Suffixes are matched case-sensitively, so "INDEX.HTML" falls through to
  // application/octet-stream.
  if (endsWith(".html") || endsWith(".htm")) return "text/html; charset=utf-8";
  if (endsWith(".css")) return "text/css; charset=utf-8";
  if (endsWith(".txt") || endsWith(".ini")) return "text/plain; charset=utf-8";
  if (endsWith(".png")) return "image/png";
  return "application/octet-stream";
}

}  // namespace zq::server
