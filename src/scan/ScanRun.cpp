/*
 * Runs the walks of a scan run: RunFolderQueue drains the folder queue, and ScanPaths sorts each
 * given path by kind into a folder walk, a single-file scan or a reported problem, with problems
 * routed through ReportInOrder so they appear in walk order.
 */
#include "scan/ScanRun.h"

#include "platform/Directory.h"
#include "scan/Quarantine.h"
#include "scan/ScanText.h"

namespace zq {

void RunFolderQueue(ScanContext& context, const FolderWalk& walk) {
  FolderQueue& folders = context.folders;
  while (!folders.empty() && !context.run.StopRequested) {
    walk(context, folders.front());
    // Removed only after the walk returns, since the walk may queue subfolders behind it.
    folders.pop_front();
  }
  // A stopped run walks nothing more: it lets go of what it held, so a
  // scanned stick can be unmounted at once.
  folders.clear();
  context.run.heldFolders.Release();
}

bool ScanPaths(ScanContext& context, const std::vector<std::string>& paths, const FolderWalk& walk,
               PathProblemReport& problems) {
  bool allUsable = true;
  // Keeps the quarantine notice to the first such path of the run.
  bool quarantineTold = false;
  const auto report = [&context, &problems](const std::string& path, PathProblem problem,
                                            std::string reason) {
    ReportInOrder(context,
                  [&problems, path, problem, reason] { problems.ReportPathProblem(path, problem, reason); });
  };
  for (const auto& path : paths) {
    if (context.run.StopRequested) break;
    if (LiesInQuarantine(path)) {
      if (!quarantineTold) report(path, PathProblem::InQuarantine, "");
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
        // TargetKind gives Missing both for a path that is absent and for one it cannot reach; the
        // failure kind tells them apart.
        if (failure.kind == OpenFailure::Kind::Missing) {
          report(path, PathProblem::Missing, "");
        } else {
          report(path, PathProblem::Unreachable, failure.reason);
        }
        allUsable = false;
        break;
      default:
        report(path, PathProblem::NotFileOrFolder, "");
        allUsable = false;
        break;
    }
  }
  // Quarantined paths never clear this flag.
  return allUsable;
}

}  // namespace zq
