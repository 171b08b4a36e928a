#pragma once

#include <string>
#include <vector>

namespace zq {

// One present record of Quarantine.ini as the quarantine manager lists it.
struct QuarantineEntry {
  std::string key;     // the record key, "00002"
  std::string source;  // SourceFile, the path the file came from
};

// The present records, in increasing record number (a record whose
// SourceFile is blank is gone).
std::vector<QuarantineEntry> ListQuarantine();

// What a restore or a delete did. `message` is for the user ("" on plain
// success).
struct QuarantineActionResult {
  bool done = false;
  std::string message;
};

// Copies the quarantined file of record `key` back to its SourceFile,
// replacing a file there in one step (a symbolic link there is replaced, not
// followed). The restored file gets the mode a new file of the user gets
// (0666 less the umask). Only once it is there is the quarantined copy
// removed and the record blanked; when the copy back fails, both stay and the
// message says why. A record whose copy lies outside the quarantine folder is
// never acted on.
QuarantineActionResult RestoreQuarantined(const std::string& key);

// Removes the quarantined file of record `key` and blanks the record. A copy
// that is already gone blanks the record silently; a copy that cannot be
// removed keeps its record, and the message says so. A copy named outside the
// quarantine folder is left alone (the record is blanked).
QuarantineActionResult DeleteQuarantined(const std::string& key);

}  // namespace zq
