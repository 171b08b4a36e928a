#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

// Hands over the lines of one database. `overlong` marks a line cut short at
// kMaxHashLineLength (it is malformed whatever it says).
using HashLineSink = std::function<void(std::string_view database, std::string_view line, bool overlong)>;

inline constexpr size_t kMaxHashLineLength = 4096;
// A container that unpacks to more than this is refused (a small file that
// inflates without end would otherwise keep the reader busy for good).
inline constexpr unsigned long long kMaxUnpackedContainer = 4ull << 30;

// Reads the hash database lines of one file named on a command line:
// - a database file whose name ends in one of `extensions` (".mdb", say):
//   every line;
// - a signature container (.cvd or .cld: a 512-byte header beginning
//   "ClamAV-VDB:", then a tar archive, gzip-compressed in the .cvd form):
//   every line of the archive's entries whose names end in one of
//   `extensions`; other entries are skipped unread.
// Returns "" when the whole file was read and is sound, otherwise why it was
// refused: unreadable, neither kind, a damaged header or archive, an archive
// whose MD5 differs from the header's, an entry that names a path (anything
// but a plain file name), more than kMaxUnpackedContainer bytes. Lines are
// handed over while reading, so a caller must act on them only after "".
std::string ReadHashDatabaseFile(const std::string& path, const std::vector<std::string>& extensions,
                                 const HashLineSink& sink);

}  // namespace zq
