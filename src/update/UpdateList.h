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

// WholeVersion as stored in Version.ini; 0 when it is missing, not a number
// or longer than six digits, so such a file never holds back a later set.
std::int64_t ParseInstalledVersion(std::string_view text);

// What an update may write. Everything else (Settings.ini, RCS.ini, the
// lists, the quarantine, lock files, any other name) is refused, and with it
// the whole set.
enum class UpdateFileKind {
  Signature,   // one of the seventeen signature files
  Versions,    // Version.ini
  Page,        // software.html
  Skin,        // Skin/<skin>/<file>
  Executable,  // ZQ, zqscan, zqsig, zq-guard, zqupdate
};
std::optional<UpdateFileKind> UpdateFileKindOf(std::string_view name);

// A name made fit for a row or a message: control characters as \xNN.
std::string PrintableUpdateFileName(std::string_view name);

// The program's own executables, which an update makes executable; the names
// are those of the program folder.
inline constexpr std::string_view kDesktopExecutable = "ZQ";
inline constexpr std::string_view kGuardExecutable = "zq-guard";
bool IsProgramExecutable(std::string_view name);

// One of the seventeen signature files.
bool IsSignatureFile(std::string_view name);

}  // namespace zq
