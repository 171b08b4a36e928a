/*
 * Checks one colon-separated line of a hash database and fills a HashLine from it. The order
 * argument decides which of the first two fields is the size and which is the hash. MD5 digests
 * are stored in upper case, while SHA-1 and SHA-256 lines are reported as well formed but not
 * stored. FitName cuts a UTF-8 name to a byte limit.
 */
#include "engine/HashDatabase.h"

#include <array>

#include "platform/Encoding.h"

namespace zq {
namespace {

bool IsHex(std::string_view s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return !s.empty();
}

bool IsDecimal(std::string_view s) {
  // Ten digits at most fit an unsigned long long, so the UINT32_MAX check below sees the true
  // value: 4294967296 passes here and is rejected there.
  if (s.empty() || s.size() > 10) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

HashLineResult ParseHashLine(std::string_view line, HashLineOrder order, HashLine& out) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::array<std::string_view, 6> fields;
  size_t count = 0;
  for (size_t start = 0;;) {
    const size_t colon = line.find(':', start);
    // Checked before each store so the six-slot array never overflows: seven or more fields stop
    // here, and six stop at the count check below.
    if (count == fields.size()) return HashLineResult::kMalformed;
    // With no colon left, npos as the length takes the rest of the line, so an empty line yields
    // one empty field.
    fields[count++] = line.substr(start, colon == std::string_view::npos ? colon : colon - start);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  // "a:b" gives 2 fields and fails; "a:b:c:1:" gives 5, with an empty MaxFL allowed below.
  if (count < 3 || count > 5) return HashLineResult::kMalformed;
  // MinFL is a number; MaxFL a number or empty.
  if (count >= 4 && !IsDecimal(fields[3])) return HashLineResult::kMalformed;
  if (count == 5 && !fields[4].empty() && !IsDecimal(fields[4])) return HashLineResult::kMalformed;

  const std::string_view sizeField = order == HashLineOrder::kSizeFirst ? fields[0] : fields[1];
  const std::string_view hash = order == HashLineOrder::kSizeFirst ? fields[1] : fields[0];
  const std::string_view name = Trim(fields[2]);

  if (sizeField == "*") {
    out.anySize = true;
    out.size = 0;
  } else {
    if (!IsDecimal(sizeField)) return HashLineResult::kMalformed;
    unsigned long long size = 0;
    for (char c : sizeField) size = size * 10 + static_cast<unsigned>(c - '0');
    if (size > UINT32_MAX) return HashLineResult::kMalformed;
    out.anySize = false;
    out.size = static_cast<uint32_t>(size);
  }
  if (!IsHex(hash)) return HashLineResult::kMalformed;
  if (name.empty() || !IsValidUtf8(name)) return HashLineResult::kMalformed;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return HashLineResult::kMalformed;
  }
  // out.name is a view into the caller's line and must not outlive it.
  out.name = name;
  // Size and name are already set in out, but md5 keeps whatever it held before.
  if (hash.size() == 40 || hash.size() == 64) return HashLineResult::kNotMd5;
  if (hash.size() != 32) return HashLineResult::kMalformed;
  out.md5.resize(32);
  for (size_t i = 0; i < 32; ++i) {
    const char c = hash[i];
    // Only lower-case letters shift, so "ab12" becomes "AB12".
    out.md5[i] = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return HashLineResult::kMd5;
}

std::string_view FitName(std::string_view name, size_t maxBytes) {
  // The result views the same storage as name.
  return name.substr(0, Utf8PrefixLength(name, maxBytes));
}

}  // namespace zq
