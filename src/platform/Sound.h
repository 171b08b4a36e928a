#pragma once

#include <string>

namespace zq {

// Starts playing a sound file and returns at once. False when it could not be
// started: no such file, no sound service or device (then nothing is heard
// and nothing else happens).
bool PlaySoundFile(const std::string& path);

}  // namespace zq
