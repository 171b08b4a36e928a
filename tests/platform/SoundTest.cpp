#include <gtest/gtest.h>

#include "platform/Sound.h"
#include "support/TempDir.h"

namespace zq {
namespace {

// Whether a sound is heard depends on the machine; what must hold everywhere
// is that a missing or unusable file is refused at once and never blocks.
TEST(SoundTest, WhatIsNoSoundFileIsRefused) {
  test::TempDir dir;
  EXPECT_FALSE(PlaySoundFile(dir.Path("missing.wav")));
  EXPECT_FALSE(PlaySoundFile(dir.path()));
  EXPECT_FALSE(PlaySoundFile(""));
}

}  // namespace
}  // namespace zq
