#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Http.h"
#include "update/Downloader.h"
#include "update/UpdateViews.h"

namespace zq {

// The update window's logic: fetches the update list from the update server
// ([Server] UpdateServer), compares it with Version.ini [Version]
// WholeVersion and downloads every listed file into the program folder, one
// after the other, showing each file's progress in its own row.
//
// Everything runs on the caller's thread; a run yields at every row and
// inside every transfer, so Stop, the automatic-update tick and the rest of
// the program go on meanwhile.
class UpdateRun {
 public:
  UpdateRun(UpdateRunView& view, UpdateHost& host);
  UpdateRun(const UpdateRun&) = delete;
  UpdateRun& operator=(const UpdateRun&) = delete;

  // Window load: 检测更新 enabled, 停止更新 disabled.
  void Load();

  // The body of the update list at `url` without its leading word "Update"
  // (compared without regard to case), decoded to UTF-8 (GBK when it is not
  // UTF-8). "" on any failure: a connection failure is reported with its
  // numbered message first; a body that is not a list, an error status, a
  // body cut short or one larger than kMaxListBytes give "" silently.
  std::string DetectUpdateFile(const std::string& url);
  static constexpr size_t kMaxListBytes = 1 << 20;

  // 检测更新, also started by the automatic-update timer. Returns when the
  // run has ended or was stopped. Ignored while a run is in progress.
  void Run();
  // 停止更新: the transfer in progress is cancelled, no later file is fetched,
  // the buttons are reset and no completion message follows.
  void Stop();
  bool Running() const { return running_; }

  // A message box while the window is shown, the message line otherwise.
  void ReportUpdateMessage(const std::string& text);

  // Connect and silence limits of the list and the file requests.
  void SetLimits(const HttpLimits& limits);

 private:
  enum class RowState { Pending, Refused, Downloading, Done, Failed };
  struct Row {
    std::string name;        // as listed
    std::string storedName;  // "" when refused
    RowState state = RowState::Pending;
  };

  void RunList(std::vector<std::string> names);
  void FetchRow(int index, const std::string& base);
  void FinishRun();
  void SetRow(int index, RowState state, const std::string& progress);
  std::string CompletionMessage() const;
  std::string CompletionNotice() const;

  // Downloader events.
  void OnProgress(std::int64_t bytes);
  void OnFinished();
  void OnError(const std::string& text);

  UpdateRunView& view_;
  UpdateHost& host_;
  Downloader downloader_;
  HttpLimits limits_;
  bool running_ = false;
  bool stopRequested_ = false;
  std::vector<Row> rows_;
  int current_ = -1;
  std::int64_t currentLength_ = 0;  // Content-Length of the current file; 0 when unknown
};

}  // namespace zq
