/*
 * Builds paths to files in the program folder and reads and writes INI values there. Every value
 * read goes through ProfileValueFromRaw: it is cut to the prefix Utf8PrefixLength gives for
 * kProfileValueLimit, then at its first NUL, then trimmed of spaces.
 */
#include "storage/Profile.h"

#include "platform/Encoding.h"
#include "platform/Ini.h"
#include "platform/ProgramFolder.h"

namespace zq {

std::string GetAppFilePath(const std::string& name) {
  std::string folder = ProgramFolder();
  // The separator is added only when missing, so a folder with or without a trailing separator
  // gives the same path. An empty folder yields the separator followed by the name.
  if (folder.empty() || folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder + name;
}

std::string TrimAtNull(std::string_view text) {
  const auto nul = text.find('\0');
  // Text after the first NUL is dropped, then only spaces are trimmed (tabs are kept). For
  // example, "  5\0junk" gives "5".
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string ProfileValueFromRaw(std::string_view raw) {
  return TrimAtNull(raw.substr(0, Utf8PrefixLength(raw, kProfileValueLimit)));
}

std::string ReadIniValue(const std::string& file, const std::string& section, const std::string& key) {
  const auto value = LookUpIniKey(file, section, key);
  // A missing key and an empty value both give "".
  return value ? ProfileValueFromRaw(*value) : std::string();
}

bool WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value) {
  return IniWriteValue(file, section, key, value);
}

}  // namespace zq
