#pragma once

#include <optional>
#include <string>

namespace zq {

// ListViewScanResult as the scan-result menu's commands see it: rows with
// the file path and the outcome text, a check box per row, and the current
// row. The list may change while a quarantine command yields (a scan run
// started meanwhile empties it), so every row is looked up anew.
class ScanResultRows {
 public:
  virtual ~ScanResultRows() = default;
  virtual int RowCount() const = 0;
  virtual std::string RowPath(int row) const = 0;
  virtual std::string RowOutcome(int row) const = 0;
  virtual bool RowTicked(int row) const = 0;
  virtual void SetRowOutcome(int row, const std::string& outcome) = 0;
  // The highlighted row; nullopt when none is.
  virtual std::optional<int> SelectedRow() const = 0;
};

// Every command passes over a row already cleared or quarantined (it keeps
// its outcome), and a row whose file is gone since says "文件不存在".

// 清除所有 / 清除选中: deletes the file of every row (or every ticked row),
// never through a symbolic link in its place, and sets each row's outcome.
void ClearAllRows(ScanResultRows& rows);
void ClearTickedRows(ScanResultRows& rows);

// 隔离所有 / 隔离选中: yields before each row, then quarantines the row's file
// (every row, or only a ticked one) as a scan does and sets its outcome. The
// rows counted at the start are visited in order; the command stops at the
// first that no longer exists.
void QuarantineAllRows(ScanResultRows& rows);
void QuarantineTickedRows(ScanResultRows& rows);

// 定位: the path of the highlighted row; nullopt when no row is highlighted.
std::optional<std::string> SelectedRowPath(const ScanResultRows& rows);

}  // namespace zq
