#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zq {

// The hand-off file RCS.ini: a second start of the program (from the file
// manager's context menu) leaves its path there as a numbered request, and the
// running instance takes every pending request in one batch.
//
// The file keeps its format ([Normal] WRFlag, RC, and the keys "1" to RC), but
// WRFlag is no longer the lock: every reader and writer holds an flock on
// RCS.ini.lock around its read-modify-write (the reader for its whole batch),
// so two writers can never take the same number, and a WRFlag of 1 met by a
// process that holds the lock can only have been left by a process that died:
// it is taken over.

// The most requests one batch holds. A writer that finds this many pending
// is refused; a count above it (or below 0, or not a number) can only come
// from a damaged or hand-edited file, and the reader resets it to 0.
inline constexpr int kMaxHandOffRequests = 10000;

// Writer: adds one request, waiting while another process holds the file. The path is stored exactly (quoted
// when it has blanks at either end). False when the request could not be stored (a path with a line break, a
// file that cannot be written).
bool HandOffRequest(const std::string& path);

// Reader: takes every pending request, in request order, and keeps the file
// taken until ReleaseHandOffBatch. nullopt when another process holds the file
// right now (ask again at the next tick) or a batch is already taken; an empty
// list when nothing is pending, and then nothing is written and nothing stays
// taken.
std::optional<std::vector<std::string>> TakeHandOffBatch();

// Ends the taken batch: RC 0, WRFlag 0, the file free for writers again.
void ReleaseHandOffBatch();

// True while this process holds a batch.
bool HandOffBatchTaken();

}  // namespace zq
