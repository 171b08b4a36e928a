#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

// The update list after its leading word "Update": six characters of whole
// version, then file names, each followed by "$".
struct UpdateList {
  std::int64_t version = 0;
  std::vector<std::string> names;
};

// Reads a list as DetectUpdateFile returns it. nullopt when the six version
// characters are not a number (blanks around the digits allowed). Text after
// the last "$" is no name: a list cut short must not yield half a name.
std::optional<UpdateList> ParseUpdateList(std::string_view list);

// WholeVersion as stored in Version.ini; 0 when it is missing or not a number,
// so that any update list counts as newer and brings a readable one.
std::int64_t ParseInstalledVersion(std::string_view text);

// The name a listed file is stored under in the program folder (trailing
// blanks go, as the downloader trims its target), or nullopt when the name
// could leave the folder or is not a plain file name: empty, ".", "..", or
// holding "/", "\", NUL or another control character.
std::optional<std::string> StoredUpdateFileName(std::string_view name);

// A listed name made fit for a row or a message: control characters as \xNN.
std::string PrintableUpdateFileName(std::string_view name);

// The program's own executables, which an update makes executable; the names
// are those of the program folder.
inline constexpr std::string_view kDesktopExecutable = "ZQ";
inline constexpr std::string_view kGuardExecutable = "zq-guard";
bool IsProgramExecutable(std::string_view storedName);

// One of the seventeen signature files.
bool IsSignatureFile(std::string_view storedName);

}  // namespace zq
