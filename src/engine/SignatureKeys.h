#pragma once

// The key and name handling shared by the signature database's lookups and
// its loading (src/engine only).
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/SignatureDb.h"

namespace zq::signature_detail {

inline uint64_t Load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline constexpr size_t kBinaryKeySize = kSignatureKeySize / 2;

// A key held as its 16 bytes.
inline uint64_t HashKey(const uint8_t* key) {
  uint64_t h = Load64(reinterpret_cast<const char*>(key)) * 0x9E3779B97F4A7C15ull;
  h = (std::rotl(h, 31) ^ Load64(reinterpret_cast<const char*>(key) + 8)) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

// The 16 bytes of a 32-byte key field, or false when it is not a section
// key; one branch instead of one per digit, as the loader runs it on every
// record.
inline bool ParseSectionKey(const char* field, uint8_t* out) {
  static constexpr auto kValue = [] {
    std::array<uint8_t, 256> table{};
    table.fill(0x10);
    for (uint8_t d = 0; d < 16; ++d) table[static_cast<unsigned char>("0123456789ABCDEF"[d])] = d;
    return table;
  }();
  // Runs of records that cannot match (zeros, say) mostly fail at once.
  if (kValue[static_cast<unsigned char>(field[0])] & 0x10) return false;
  unsigned bad = 0;
  for (size_t i = 0; i < kBinaryKeySize; ++i) {
    const unsigned high = kValue[static_cast<unsigned char>(field[2 * i])];
    const unsigned low = kValue[static_cast<unsigned char>(field[2 * i + 1])];
    bad |= high | low;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return (bad & 0x10) == 0;
}

}  // namespace zq::signature_detail
