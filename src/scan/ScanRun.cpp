#include "scan/ScanRun.h"

#include "platform/Directory.h"
#include "platform/Yield.h"
#include "scan/Quarantine.h"
#include "scan/ScanText.h"

namespace zq {

void RunFolderQueue(ScanContext& context, const FolderWalk& walk) {
  FolderQueue& folders = context.folders;
  while (!folders.empty()) {
    Yield();
    if (folders.empty()) break;  // a run started from the yield took them
    walk(context, folders.front());
    // A run started from a yield inside the walk may have emptied the queue.
    if (!folders.empty()) folders.pop_front();
    if (context.run.StopRequested) break;
  }
  if (folders.empty()) context.run.heldFolders.Release();
}

bool ScanPaths(ScanContext& context, const std::vector<std::string>& paths, const FolderWalk& walk,
               PathProblemReport& problems) {
  bool allUsable = true;
  bool quarantineTold = false;
  for (const auto& path : paths) {
    Yield();
    if (context.run.StopRequested) break;
    if (LiesInQuarantine(path)) {
      if (!quarantineTold) problems.ReportPathProblem(path, PathProblem::InQuarantine, "");
      quarantineTold = true;
      continue;
    }
    OpenFailure failure;
    switch (TargetKind(path, &failure)) {
      case EntryKind::Directory:
        context.folders.push_back(WithTrailingSeparator(path));
        RunFolderQueue(context, walk);
        break;
      case EntryKind::Regular:
        ScanOneFile(context, path);
        break;
      case EntryKind::Missing:
        if (failure.kind == OpenFailure::Kind::Missing) {
          problems.ReportPathProblem(path, PathProblem::Missing, "");
        } else {
          problems.ReportPathProblem(path, PathProblem::Unreachable, failure.reason);
        }
        allUsable = false;
        break;
      default:
        problems.ReportPathProblem(path, PathProblem::NotFileOrFolder, "");
        allUsable = false;
        break;
    }
  }
  return allUsable;
}

}  // namespace zq
