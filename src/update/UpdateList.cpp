#include "update/UpdateList.h"

#include "engine/SignatureDb.h"

namespace zq {
namespace {

constexpr size_t kVersionChars = 6;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// A whole number in decimal digits with optional blanks around it.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<UpdateList> ParseUpdateList(std::string_view list) {
  if (list.size() < kVersionChars) return std::nullopt;
  const auto version = ParseWholeNumber(list.substr(0, kVersionChars));
  if (!version) return std::nullopt;
  UpdateList parsed;
  parsed.version = *version;
  std::string_view rest = list.substr(kVersionChars);
  for (size_t end = rest.find('$'); end != std::string_view::npos; end = rest.find('$')) {
    parsed.names.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return parsed;
}

std::int64_t ParseInstalledVersion(std::string_view text) {
  return ParseWholeNumber(text).value_or(0);
}

std::optional<std::string> StoredUpdateFileName(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return std::nullopt;
  }
  return std::string(name);
}

std::string PrintableUpdateFileName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

bool IsProgramExecutable(std::string_view storedName) {
  return storedName == kDesktopExecutable || storedName == "zqscan" || storedName == "zqsig" ||
         storedName == kGuardExecutable;
}

bool IsSignatureFile(std::string_view storedName) {
  for (int bucket = 0; bucket < kSignatureBucketCount; ++bucket) {
    if (storedName == SignatureFileName(bucket)) return true;
  }
  return false;
}

}  // namespace zq
