#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zq {

// Lines of the hash databases other scanners publish:
//   section hashes (.mdb, .msb)   SectionSize:Hash:Name[:MinFL[:MaxFL]]
//   whole-file hashes (.hdb, .hsb) Hash:FileSize:Name[:MinFL[:MaxFL]]
// The size may be "*" (any size); the hash is MD5 (32 hex digits), SHA-1
// (40) or SHA-256 (64), whatever the file's extension says.
enum class HashLineOrder { kSizeFirst, kHashFirst };

enum class HashLineResult {
  kMd5,        // usable: an MD5 with its size (or any size)
  kNotMd5,     // a well-formed SHA-1 or SHA-256 line
  kMalformed,  // anything else
};

struct HashLine {
  std::string md5;        // 32 upper-case hex digits (kMd5 only)
  bool anySize = false;   // the size was "*"
  uint32_t size = 0;      // when !anySize
  std::string_view name;  // blanks trimmed; valid UTF-8 without control characters
};

// Parses one line (without its line end; a trailing CR is ignored). The
// functionality-level fields are checked for form and otherwise ignored.
HashLineResult ParseHashLine(std::string_view line, HashLineOrder order, HashLine& out);

// The longest prefix of `name` that fits `maxBytes` and ends on a character
// boundary (the name is valid UTF-8).
std::string_view FitName(std::string_view name, size_t maxBytes);

}  // namespace zq
