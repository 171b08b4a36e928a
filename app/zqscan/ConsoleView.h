#pragma once

#include <cstdio>
#include <string>

#include "scan/ScanRun.h"
#include "scan/ScanViews.h"

namespace zq {

// zqscan's output: one line per detection on `out`, and on `err` one line
// per path on the command line that could not be scanned. It never asks
// (zqscan has no alert) and shows no progress.
class ConsoleView : public ScanResultList, public PathProblemReport {
 public:
  // With `showOutcome` the outcome of the action follows " FOUND".
  ConsoleView(std::FILE* out, std::FILE* err, bool showOutcome)
      : out_(out), err_(err), showOutcome_(showOutcome) {}

  int ResultRowCount() const override { return rows_; }
  void AddResultRow(const std::string& id, const std::string& path, const std::string& name,
                    const std::string& outcome) override;

  void ReportPathProblem(const std::string& path, PathProblem problem) override;

 private:
  std::FILE* out_;
  std::FILE* err_;
  bool showOutcome_;
  int rows_ = 0;
};

// The text with control characters and backslashes escaped, so a file name
// cannot forge or break an output line.
std::string PrintablePath(const std::string& path);

}  // namespace zq
