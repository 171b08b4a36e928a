#pragma once

#include <string>

namespace zq::guard {

// Why root must not run or trust the file at `path`: "" when only root can
// change it, that is when the file and every folder above it belong to root
// and no other user or group may write them (a sticky folder open to all, as
// /tmp, is fine: nobody else may replace what root owns in it). Otherwise the
// first place anyone else could change, and who. Links are resolved first.
std::string WhyNotRootOnly(const std::string& path);

// The desktop program the guard accepts by default: the installed one
// (../../lib/zq/ZQ) when the guard lies in a libexec/zq folder, otherwise
// the ZQ beside it.
std::string DefaultClientExe(const std::string& guardFolder);

}  // namespace zq::guard
