/*
 * Reads update lists and installed versions, and decides which file names an update may write.
 * ParseUpdateList splits the six version characters from the "$"-terminated names.
 * UpdateFileKindOf sorts a name into a signature file, Version.ini, the page, an executable or a
 * skin file, and any other name gets nullopt. PrintableUpdateFileName escapes control bytes for
 * display.
 */
#include "update/UpdateList.h"

#include "engine/SignatureDb.h"
#include "update/UpdateManifest.h"

namespace zq {
namespace {

constexpr size_t kVersionChars = 6;

// One plain name of a folder entry: not empty, not "." or "..", and without
// a separator or a control character (DEL included).
bool IsPlainComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

std::optional<UpdateList> ParseUpdateList(std::string_view list) {
  if (list.size() < kVersionChars) return std::nullopt;
  const auto version = ParseSixDigitVersion(list.substr(0, kVersionChars));
  if (!version) return std::nullopt;
  UpdateList parsed;
  parsed.version = *version;
  std::string_view rest = list.substr(kVersionChars);
  // Only text followed by a "$" becomes a name, and the remainder is dropped. Example:
  // "000101a$b$c" yields the names a and b. An empty name between two "$" is kept.
  for (size_t end = rest.find('$'); end != std::string_view::npos; end = rest.find('$')) {
    parsed.names.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return parsed;
}

std::int64_t ParseInstalledVersion(std::string_view text) {
  // Any text ParseSixDigitVersion refuses, an empty one included, counts as version 0.
  return ParseSixDigitVersion(text).value_or(0);
}

std::optional<UpdateFileKind> UpdateFileKindOf(std::string_view name) {
  if (IsSignatureFile(name)) return UpdateFileKind::Signature;
  if (name == "Version.ini") return UpdateFileKind::Versions;
  if (name == "software.html") return UpdateFileKind::Page;
  if (IsProgramExecutable(name)) return UpdateFileKind::Executable;
  constexpr std::string_view kSkinFolder = "Skin/";
  // A skin file must be exactly two plain components below Skin/. "Skin/a/b/c" fails because its
  // second part "b/c" holds a slash, and "Skin/a" fails for lack of one.
  if (name.substr(0, kSkinFolder.size()) == kSkinFolder) {
    const std::string_view rest = name.substr(kSkinFolder.size());
    const size_t slash = rest.find('/');
    if (slash != std::string_view::npos && IsPlainComponent(rest.substr(0, slash)) &&
        IsPlainComponent(rest.substr(slash + 1))) {
      return UpdateFileKind::Skin;
    }
  }
  return std::nullopt;
}

std::string PrintableUpdateFileName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      // The high nibble comes first, then the low one, so byte 0x1B is shown as \x1B.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

bool IsProgramExecutable(std::string_view name) {
  return name == kDesktopExecutable || name == "zqscan" || name == "zqsig" || name == kGuardExecutable ||
         name == "zqupdate";
}

bool IsSignatureFile(std::string_view name) {
  for (int bucket = 0; bucket < kSignatureBucketCount; ++bucket) {
    if (name == SignatureFileName(bucket)) return true;
  }
  return false;
}

}  // namespace zq
