#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zq::server {

// The regular file that `relative` (a decoded request path below the
// folder's address, "a/b.txt") names inside `root`, or nullopt: an empty,
// "." or ".." segment, a segment beginning with "." (no hidden files), a
// backslash or NUL, anything that resolves (through symbolic links too)
// outside `root`, and anything but a regular file. No listing is ever made.
std::optional<std::string> ResolveInside(const std::string& root, std::string_view relative);

// Content type for a file name: HTML, plain text (UTF-8) or bytes.
std::string ContentTypeOf(std::string_view name);

}  // namespace zq::server
