// Arbitrary bytes as a file on disk through the icon reader: it must never
// read outside the file, and what it returns is a well-formed icon file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "engine/PeIcon.h"

namespace {

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = zq::fuzz::WorkFolder() + "/input.exe";
  zq::fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  for (int pixels : {16, 32}) {
    const std::string icon = zq::ReadPeIcon(path, pixels);
    if (icon.empty()) continue;
    // One image, right after the header, of the size the header gives, and
    // taken from the file: never larger than it.
    if (icon.size() < 22 + 40 || icon.size() - 22 > size || icon.size() - 22 > zq::kMaxIconImageBytes)
      std::abort();
    if (std::memcmp(icon.data(), "\0\0\1\0\1\0", 6) != 0) std::abort();
    if (U32(icon, 14) != icon.size() - 22 || U32(icon, 18) != 22) std::abort();
  }
  return 0;
}
