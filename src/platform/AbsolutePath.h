#pragma once

#include <string>

namespace zq {

// `path` made absolute against the working folder, with "." parts and
// doubled separators dropped but links not resolved, so ".." stays ("" when
// the working folder cannot be read).
std::string AbsolutePath(const std::string& path);

}  // namespace zq
