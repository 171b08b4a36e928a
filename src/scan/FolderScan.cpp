#include "scan/FolderScan.h"

#include "engine/PeCheck.h"
#include "platform/Directory.h"
#include "platform/ExaminedFile.h"
#include "platform/Yield.h"
#include "scan/Quarantine.h"
#include "scan/ScanText.h"

namespace zq {
namespace {

enum class Listing { ScanResultOnly, RightClickToo };

// Every step after the extension filter works on the file as it was opened
// in `folder`: the check reads it, and an action removes exactly it.
std::string ExamineWalkedFile(ScanContext& context, const FolderHandle::Ptr& folder, const std::string& name,
                              const std::string& path, bool followLink, Listing listing) {
  const ScanSettings settings = SettingsForFile(context);
  if (!settings.ScanAllFiles && !HasExecutableExtension(path)) return "";
  // A walk never enters the quarantine folder; a module path may lead there.
  if (!folder && LiesInQuarantine(path)) return "";
  ShowExaminedFile(context, path);
  OpenFailure failure;
  const auto file = folder ? ExaminedFile::Open(folder, name, followLink, &failure)
                           : ExaminedFile::OpenPath(path, followLink, &failure);
  const std::string found = file ? CheckPeFile(file->Content()) : "";
  if (!file) NoteUnopenedFile(context, path, failure);
  if (listing == Listing::RightClickToo) {
    if (RightClickResultList* list = context.rightClickList) {
      list->AddRightClickRow(std::to_string(list->RightClickRowCount() + 1), path, RightClickVerdict(found));
    }
    Yield();
  }
  if (!found.empty()) RecordDetection(context, file ? &*file : nullptr, path, found, settings);
  return found;
}

// `folder` is taken by value: callers pass the queue's front entry, which a
// handler run from a yield (another scan run) may remove from the queue.
void Walk(ScanContext& context, const std::string folder, Listing listing) {
  OpenFailure failure;
  const FolderHandle::Ptr held = context.run.heldFolders.Open(folder, &failure);
  if (!held) {
    // Gone, or a link or file now: nothing to walk. Anything else is a
    // folder the user would expect scanned, so it is told.
    if (failure.kind == OpenFailure::Kind::Unreadable) {
      ++context.run.UnreadableFolders;
      if (context.problems) context.problems->ReportUnreadableFolder(folder, failure.reason);
    }
    return;
  }
  DirectoryListing entries(*held);
  // Kernel interfaces are no files to scan: reading some of them blocks or
  // consumes data (a walk of "/" would otherwise reach /proc and /sys).
  if (held->OnPseudoFileSystem()) return;
  // Quarantined copies would be found again, and clearing them would destroy
  // the only copy a restore can bring back.
  if (IsQuarantineFolder(*held)) return;
  if (!entries.IsOpen()) {
    ++context.run.UnreadableFolders;
    if (context.problems) context.problems->ReportUnreadableFolder(folder, "cannot be listed");
    return;
  }
  DirectoryEntry entry;
  while (entries.Next(entry)) {
    Yield();
    if (context.run.StopRequested) return;
    // The listing gives exact names, so they are taken as they are: trimming
    // blanks would name another file, or none, and hide this one.
    switch (entry.kind) {
      case EntryKind::Directory:
        // Dot-folders are walked too: Wine and Proton prefixes live in them.
        if (!entry.name.empty() && entry.name != "." && entry.name != "..") {
          context.folders.push_back(WithTrailingSeparator(folder + entry.name));
        }
        break;
      case EntryKind::Regular:
        ExamineWalkedFile(context, held, entry.name, CollapseSeparators(folder + entry.name), false, listing);
        break;
      default:
        // Links are not followed (no loops, no acting on a file elsewhere
        // through its link), and FIFOs or devices would block or never end.
        break;
    }
  }
}

}  // namespace

void ScanFolder(ScanContext& context, const std::string& folder) {
  Walk(context, folder, Listing::ScanResultOnly);
}

void RightClickScanFolder(ScanContext& context, const std::string& folder) {
  Walk(context, folder, Listing::RightClickToo);
}

std::string ScanWalkedFile(ScanContext& context, const std::string& path) {
  return ExamineWalkedFile(context, nullptr, "", path, /*followLink=*/true, Listing::ScanResultOnly);
}

}  // namespace zq
