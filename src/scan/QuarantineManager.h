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

// Copies the quarantined file of record `key` back to its SourceFile. The
// folders on the way are opened without following links (a link there fails
// the restore), and nothing standing at the former path is ever replaced:
// the file then comes back beside it, as "name (恢复).ext" (or "(恢复 2)", …),
// and the message names it. The restored file gets the permission bits the
// record keeps (0600 for a record without them). Only once it is there is the
// quarantined copy removed and the record blanked; a copy that cannot be
// removed keeps its record. When the copy back fails, both stay and the
// message says why. A record whose copy lies outside the quarantine folder is
// never acted on.
QuarantineActionResult RestoreQuarantined(const std::string& key);

// Removes the quarantined file of record `key` and blanks the record. A copy
// that is already gone blanks the record silently; a copy that cannot be
// removed keeps its record, and the message says so. A copy named outside the
// quarantine folder is left alone (the record is blanked).
QuarantineActionResult DeleteQuarantined(const std::string& key);

}  // namespace zq
