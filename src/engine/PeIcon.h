#pragma once

#include <cstdint>
#include <string>

#include "platform/BinaryFile.h"

namespace zq {

// Icon images larger than this are not read.
inline constexpr uint32_t kMaxIconImageBytes = 1u << 20;

// The icon a PE image (PE32 or PE32+) carries in its resource section, as
// the bytes of an icon file (.ico) with one image: of the first icon group,
// the image whose width is `pixels` (most colours first), else the smallest
// larger one, else the largest. "" for a file that is not a PE image, has no
// icon group, or whose resources point outside the file; every offset and
// count is checked against the file before it is used, and the resource tree
// is walked to its fixed depth only. Nothing of the file is run or trusted:
// it is only read.
std::string ReadPeIcon(const BinaryFile& file, int pixels);
std::string ReadPeIcon(const std::string& path, int pixels);

}  // namespace zq
