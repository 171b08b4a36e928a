#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scan/Detection.h"

namespace zq {

// How a run walks one queued folder (ScanFolder, RightClickScanFolder, or a
// walk that wraps one and keeps state, such as BoundedWalk).
using FolderWalk = std::function<void(ScanContext& context, const std::string& folder)>;

// The queue loop of a run: while folders are queued, walk the first with
// `walk` and remove it; ends early once StopRequested is set. A walk queues
// the subfolders it finds, so this walks whole trees. At the end, stopped or
// not, the queue is empty and the folders the walks held are let go.
void RunFolderQueue(ScanContext& context, const FolderWalk& walk);

// Why a path handed to a run was not scanned: nothing is there, something
// is there that is neither a regular file nor a folder, or it cannot be
// reached (a folder on the way that we may not search, a path too long).
// InQuarantine: the path lies in the quarantine folder, which no scan
// examines; told once per run, and no failure.
enum class PathProblem { Missing, NotFileOrFolder, Unreachable, InQuarantine };

// Where a run of given paths says what it could not scan; `reason` is the
// system's text for an unreachable path ("" otherwise).
class PathProblemReport {
 public:
  virtual ~PathProblemReport() = default;
  virtual void ReportPathProblem(const std::string& path, PathProblem problem, const std::string& reason) = 0;
};

// Scans the paths as given, in order: a folder (links followed) is queued and
// its whole tree walked with `walk`; a regular file is examined whatever its
// extension. Anything else is reported and skipped. Stop ends the run before
// the next path. Returns false when some path was reported.
bool ScanPaths(ScanContext& context, const std::vector<std::string>& paths, const FolderWalk& walk,
               PathProblemReport& problems);

}  // namespace zq
