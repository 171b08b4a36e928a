#pragma once

#include <string>

namespace zq {

// The window side of a scan, one small interface per thing it reports. The
// main window implements them all; zqscan implements what a console shows;
// tests fake them.

// The scan-state panel: how many files were examined and found infected, the
// time used, and the file being examined now.
class ScanProgressView {
 public:
  virtual ~ScanProgressView() = default;
  virtual void ShowScannedCount(const std::string& text) = 0;
  virtual void ShowVirusCount(const std::string& text) = 0;
  virtual void ShowTimeUsed(const std::string& text) = 0;
  virtual void ShowCurrentFile(const std::string& text) = 0;
  // The progress bar: the share done in thousandths (0 to 1000), or -1 when
  // it cannot be told (a busy bar).
  virtual void ShowProgress(int /*permille*/) {}
};

// ListViewScanResult: ID, 文件, 病毒名称, 处理结果.
class ScanResultList {
 public:
  virtual ~ScanResultList() = default;
  virtual int ResultRowCount() const = 0;
  virtual void AddResultRow(const std::string& id, const std::string& path, const std::string& name,
                            const std::string& outcome) = 0;
};

// What the user chose in the virus alert. Closing the alert counts as Ignore.
enum class AlertChoice { Clear, Ignore, Quarantine };

// The virus alert, shown modally with the main window brought to the front
// first. Returns the button the user pressed.
class AlertQuestion {
 public:
  virtual ~AlertQuestion() = default;
  virtual AlertChoice AskAlert(const std::string& path, const std::string& name) = 0;
};

// What a scan could not do, with the system's reason: a file it could not
// open for the check, a folder it could not enter, an action on a detection
// that failed for a reason the outcome text does not tell. The desktop
// program counts them for its summary (the run state keeps the counts);
// zqscan prints them.
class ScanProblemReport {
 public:
  virtual ~ScanProblemReport() = default;
  virtual void ReportUnreadableFile(const std::string& path, const std::string& reason) = 0;
  virtual void ReportUnreadableFolder(const std::string& path, const std::string& reason) = 0;
  virtual void ReportActionFailure(const std::string& path, const std::string& reason) = 0;
};

// The context-menu result window's list: ID, 文件, 扫描结果.
class RightClickResultList {
 public:
  virtual ~RightClickResultList() = default;
  virtual int RightClickRowCount() const = 0;
  virtual void AddRightClickRow(const std::string& id, const std::string& path,
                                const std::string& verdict) = 0;
};

}  // namespace zq
