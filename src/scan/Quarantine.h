#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ExaminedFile.h"

namespace zq {

// `count` random capital letters, each one of A to Y (Z never occurs).
std::string RandomLetters(int32_t count);

// The quarantine folder of the installation, ending in the separator.
std::string QuarantineFolder();

// True when `path` (links followed) is the quarantine folder or lies in it.
// Its files are the only copies a restore can bring back, so no scan
// examines them.
bool LiesInQuarantine(const std::string& path);

// True when `folder` is the quarantine folder, by whatever path it was reached
// (a link or a bind mount included).
bool IsQuarantineFolder(const FolderHandle& folder);

// True when `value` comes back unchanged from a profile file: at most 254
// bytes, valid UTF-8, no line break or NUL, no blanks at either end and not
// wrapped in quotes (the reader would strip them).
bool CanStoreInProfile(std::string_view value);

// Appends one record to Quarantine.ini: the file's former path, its copy and
// its permission bits (`mode`, kept as four octal digits). Returns its
// number, 0 when nothing was stored.
int32_t AddQuarantineRecord(const std::string& source, const std::string& quarantined, unsigned mode);

// The permission bits a record's FileMode holds: one to four octal digits of
// at most 0777. A record written before modes were kept, or a value that is
// no plain permission (a set-user-ID bit, not octal), gives 0600: a file that
// was quarantined as a virus comes back for its owner alone.
unsigned RecordedFileMode(const std::string& value);

// Moves a detected file into the quarantine folder under a random name and
// records it. True only when the copy is on disk, the record reads back
// exactly and the original is gone. On false the original is where it was,
// and neither a copy nor a live record is left behind.
bool MoveToQuarantine(const std::string& path);

enum class QuarantineOutcome { Moved, MovedOtherLinksRemain, Failed };

// The same for a file as it was examined, recorded under `path`: the copy is
// taken from the examined file itself, and only its name in the folder it was
// found in is removed, while that name still refers to it. MovedOtherLinksRemain:
// quarantined, but the file lives on under another name (a hard link). On
// Failed, `why` (when given) says what went wrong, in a short English phrase.
QuarantineOutcome MoveToQuarantine(const ExaminedFile& file, const std::string& path,
                                   std::string* why = nullptr);

}  // namespace zq
