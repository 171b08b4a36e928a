#pragma once

#include <QPixmap>
#include <string>

namespace zq {

// The two sizes active defense shows a program's icon in.
inline constexpr int kSmallIconPixels = 16;
inline constexpr int kLargeIconPixels = 32;

// The picture of a file at `pixels` square, for the start prompt and the
// shield log: for a PE file the icon of its resource section where it has
// one (read by our own checked reader; nothing of the file is run), else the
// desktop's icon for the file's type; a null picture when none can be had
// (a missing file, a FIFO or device, a type without an icon). Each call
// gives an independent picture (shared until changed); unchanged files are
// served from a small cache.
QPixmap FileIconPicture(const std::string& path, int pixels);

// The built-in 16 by 16 picture shown for a program without a small icon.
const QPixmap& DefaultSmallProgramIcon();

}  // namespace zq
