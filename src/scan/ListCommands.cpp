/*
 * Carries out the scan-result list's clear and quarantine commands. Each chosen row not already
 * handled is reopened by its path without following a link, then removed or moved to quarantine,
 * and its outcome text records what happened. Clearing runs straight through the rows, while
 * quarantining yields before each row and stops once the list has shrunk under it.
 */
#include "scan/ListCommands.h"

#include "platform/ExaminedFile.h"
#include "platform/Yield.h"
#include "scan/Detection.h"
#include "scan/Quarantine.h"

namespace zq {
namespace {

// A row the scan (or an earlier command) already cleared or quarantined:
// its file is gone from that path, and its outcome says where it went.
bool AlreadyHandled(const std::string& outcome) {
  // Missing and failed outcomes are not in this set, so those rows are tried again by a later
  // command.
  for (const char* handled : {kOutcomeCleared, kOutcomeQuarantined, kOutcomeClearedOtherLinksRemain,
                              kOutcomeQuarantinedOtherLinksRemain}) {
    if (outcome == handled) return true;
  }
  return false;
}

void ClearRow(ScanResultRows& rows, int row) {
  // A link is not the file a row names: deleting it would leave the virus
  // where it is and say it was removed.
  OpenFailure failure;
  const auto file = ExaminedFile::OpenPath(rows.RowPath(row), /*followLink=*/false, &failure);
  // Any other open failure is reported as a failed removal, not as a missing file.
  if (!file && failure.kind == OpenFailure::Kind::Missing) {
    rows.SetRowOutcome(row, kOutcomeFileMissing);
    return;
  }
  const auto removal = file ? file->Remove() : ExaminedFile::Removal::Failed;
  rows.SetRowOutcome(row, removal == ExaminedFile::Removal::Removed ? kOutcomeCleared
                          : removal == ExaminedFile::Removal::OtherLinksRemain
                              ? kOutcomeClearedOtherLinksRemain
                              : kOutcomeClearFailed);
}

void QuarantineRow(ScanResultRows& rows, int row) {
  const std::string path = rows.RowPath(row);
  OpenFailure failure;
  const auto file = ExaminedFile::OpenPath(path, /*followLink=*/false, &failure);
  if (!file && failure.kind == OpenFailure::Kind::Missing) {
    rows.SetRowOutcome(row, kOutcomeFileMissing);
    return;
  }
  const QuarantineOutcome outcome = file ? MoveToQuarantine(*file, path) : QuarantineOutcome::Failed;
  rows.SetRowOutcome(row, outcome == QuarantineOutcome::Moved ? kOutcomeQuarantined
                          : outcome == QuarantineOutcome::MovedOtherLinksRemain
                              ? kOutcomeQuarantinedOtherLinksRemain
                              : kOutcomeQuarantineFailed);
}

void ClearRows(ScanResultRows& rows, bool onlyTicked) {
  const int count = rows.RowCount();
  // Bounded by both the starting and the current count, so rows added meanwhile are not visited
  // and a shorter list ends the loop.
  for (int row = 0; row < count && row < rows.RowCount(); ++row) {
    if ((!onlyTicked || rows.RowTicked(row)) && !AlreadyHandled(rows.RowOutcome(row))) ClearRow(rows, row);
  }
}

void QuarantineRows(ScanResultRows& rows, bool onlyTicked) {
  const int count = rows.RowCount();
  for (int row = 0; row < count; ++row) {
    Yield();
    // A run started during the yield may have emptied the list; the remaining rows are dropped
    // rather than looked up out of range.
    if (row >= rows.RowCount()) return;
    if ((!onlyTicked || rows.RowTicked(row)) && !AlreadyHandled(rows.RowOutcome(row))) {
      QuarantineRow(rows, row);
    }
  }
}

}  // namespace

void ClearAllRows(ScanResultRows& rows) {
  ClearRows(rows, false);
}

void ClearTickedRows(ScanResultRows& rows) {
  ClearRows(rows, true);
}

void QuarantineAllRows(ScanResultRows& rows) {
  QuarantineRows(rows, false);
}

void QuarantineTickedRows(ScanResultRows& rows) {
  QuarantineRows(rows, true);
}

std::optional<std::string> SelectedRowPath(const ScanResultRows& rows) {
  const auto row = rows.SelectedRow();
  // Rejects a negative or out-of-range index as well as no selection.
  if (!row || *row < 0 || *row >= rows.RowCount()) return std::nullopt;
  return rows.RowPath(*row);
}

}  // namespace zq
