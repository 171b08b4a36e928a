#pragma once

#include <string>

namespace zq {

// Sets the permission bits of a regular file to `mode` (the umask does not
// apply). A symbolic link is refused, not followed, and so is anything that is
// not a regular file. False when refused or when the change failed.
bool SetFileMode(const std::string& path, unsigned mode);

}  // namespace zq
