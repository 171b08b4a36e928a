#pragma once

#include <cstdio>
#include <string>

#include "scan/ScanRun.h"
#include "scan/ScanViews.h"

namespace zq {

// zqscan's output: one line per detection on `out`, and on `err` one line
// per path on the command line that could not be scanned, per file or folder
// that could not be read and per action that failed for a reason the outcome
// does not tell. It never asks (zqscan has no alert) and shows no progress.
class ConsoleView : public ScanResultList, public PathProblemReport, public ScanProblemReport {
 public:
  // With `showOutcome` the outcome of the action follows " FOUND".
  ConsoleView(std::FILE* out, std::FILE* err, bool showOutcome)
      : out_(out), err_(err), showOutcome_(showOutcome) {}

  int ResultRowCount() const override { return rows_; }
  void AddResultRow(const std::string& id, const std::string& path, const std::string& name,
                    const std::string& outcome) override;

  void ReportPathProblem(const std::string& path, PathProblem problem, const std::string& reason) override;

  void ReportUnreadableFile(const std::string& path, const std::string& reason) override;
  void ReportUnreadableFolder(const std::string& path, const std::string& reason) override;
  void ReportActionFailure(const std::string& path, const std::string& reason) override;

 private:
  std::FILE* out_;
  std::FILE* err_;
  bool showOutcome_;
  int rows_ = 0;
};

// The text with backslashes and every character that can change how a line
// reads escaped: control characters (C0, DEL and C1), the line and paragraph
// separators and the bidirectional controls, so a file name can neither
// forge or break an output line nor make it read differently. Bytes are
// escaped as \xNN, characters beyond ASCII as \uNNNN.
std::string PrintablePath(const std::string& path);

}  // namespace zq
