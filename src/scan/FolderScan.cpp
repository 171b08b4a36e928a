#include "scan/FolderScan.h"

#include "engine/PeCheck.h"
#include "platform/Directory.h"
#include "platform/ExaminedFile.h"
#include "scan/Quarantine.h"
#include "scan/ScanText.h"

namespace zq {
namespace {

enum class Listing { ScanResultOnly, RightClickToo };

// The file is checked as it was opened in `folder`, and the action on a
// detection removes exactly that file. The settings are read when the walk
// reaches the file, so the filter and the action agree.
void ExamineWalkedFile(ScanContext& context, const FolderHandle::Ptr& folder, const std::string& name,
                       const std::string& path, bool followLink, Listing listing) {
  const ScanSettings settings = SettingsForFile(context);
  if (!settings.ScanAllFiles && !HasExecutableExtension(path)) return;
  // A walk never enters the quarantine folder; a module path may lead there.
  if (!folder && LiesInQuarantine(path)) return;
  auto check = std::make_unique<CheckedFile>();
  check->folder = folder;
  check->name = name;
  check->path = path;
  check->followLink = followLink;
  check->listedRegular = folder != nullptr;
  CheckInOrder(context, std::move(check), [&context, settings, listing](CheckedFile& checked) {
    if (listing == Listing::RightClickToo) {
      if (RightClickResultList* list = context.rightClickList) {
        list->AddRightClickRow(std::to_string(list->RightClickRowCount() + 1), checked.path,
                               RightClickVerdict(checked.found));
      }
    }
    TakeCheckedFile(context, checked, settings);
  });
}

void ReportUnreadableFolder(ScanContext& context, const std::string& folder, const std::string& reason) {
  ReportInOrder(context, [&context, folder, reason] {
    ++context.run.UnreadableFolders;
    if (context.problems) context.problems->ReportUnreadableFolder(folder, reason);
  });
}

// `folder` is taken by value: callers pass the queue's front entry.
void Walk(ScanContext& context, const std::string folder, Listing listing) {
  OpenFailure failure;
  const FolderHandle::Ptr held = context.run.heldFolders.Open(folder, &failure);
  if (!held) {
    // Gone, or a link or file now: nothing to walk. Anything else is a
    // folder the user would expect scanned, so it is told.
    if (failure.kind == OpenFailure::Kind::Unreadable)
      ReportUnreadableFolder(context, folder, failure.reason);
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
    ReportUnreadableFolder(context, folder, "cannot be listed");
    return;
  }
  uint64_t walked = 1;
  // However the walk ends, what it has walked is counted and handed on.
  struct Counted {
    ScanContext& context;
    uint64_t& walked;
    ~Counted() {
      if (context.feed) context.feed->Walked(walked);
    }
  } counted{context, walked};
  DirectoryEntry entry;
  while (entries.Next(entry)) {
    if (context.run.StopRequested) return;
    ++walked;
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

void ScanWalkedFile(ScanContext& context, const std::string& path) {
  ExamineWalkedFile(context, nullptr, "", path, /*followLink=*/true, Listing::ScanResultOnly);
}

}  // namespace zq
