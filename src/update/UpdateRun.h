#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Http.h"
#include "update/Downloader.h"
#include "update/UpdateList.h"
#include "update/UpdateManifest.h"
#include "update/UpdateViews.h"

namespace zq {

// How an update run ended.
enum class UpdateOutcome {
  UpToDate,     // nothing newer on the server
  Installed,    // the whole set is in place
  Refused,      // the set is not trustworthy or names a file no update may write; nothing changed
  Failed,       // a file could not be fetched or installed; nothing changed
  Unreachable,  // the server could not be reached
  Stopped,      // 停止更新; nothing changed
};

// The update window's logic: fetches the update list from the update server
// ([Server] UpdateServer) and, when it is newer than what is installed, the
// signed manifest beside it. Only a set whose manifest carries a valid
// signature of the trusted key, has not expired, is newer than the version
// last installed and names only files an update may write is fetched: every
// file into a staging folder of the program folder, checked against its size
// and SHA-256, and only then put in place, each by one rename. Anything that
// goes wrong leaves the installed files as they were.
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
  static constexpr size_t kMaxManifestBytes = 1 << 20;
  static constexpr size_t kMaxSignatureBytes = 1024;

  // 检测更新, also started by the automatic-update timer. Returns when the
  // run has ended or was stopped. Ignored while a run is in progress.
  UpdateOutcome Run();
  // 停止更新: the request or transfer in progress is cancelled at once, no
  // later file is fetched, nothing is installed, the buttons are reset and no
  // completion message follows.
  void Stop();
  bool Running() const { return running_; }
  UpdateOutcome LastOutcome() const { return outcome_; }

  // A message box while the window is shown, the message line otherwise.
  void ReportUpdateMessage(const std::string& text);

  // Connect and silence limits of the list and the file requests.
  void SetLimits(const HttpLimits& limits);
  // The calendar clock manifests' validity is checked against (tests).
  void SetWallClock(std::function<std::int64_t()> clock) { wallClock_ = std::move(clock); }

  // The version last installed: the higher of Version.ini's WholeVersion and
  // the one recorded in Settings.ini [Update] InstalledVersion, which no
  // update may write.
  static std::int64_t InstalledVersion();
  // Where the files of a set wait for their check, inside the program folder.
  static constexpr const char* kStagingFolder = "UpdateStaging";

 private:
  enum class RowState { Pending, Skipped, Downloading, Verified, Failed };
  struct Row {
    std::string name;  // as listed
    const ManifestFile* file = nullptr;
    RowState state = RowState::Pending;
  };

  UpdateOutcome RunChecked();
  std::optional<std::string> FetchSmall(const std::string& url, size_t maxBytes, bool* unreachable);
  UpdateOutcome Refuse(const std::string& reason);
  UpdateOutcome FailRun(const std::string& reason);
  bool CheckSet(const UpdateList& list, const UpdateManifest& manifest, std::string* reason);
  bool FetchRow(int index, const std::string& base, std::string* reason, bool* differs);
  bool VerifyStagedVersions(const UpdateManifest& manifest, std::string* reason);
  bool InstallRows(std::string* reason);
  std::string StagedPath(int index) const;
  void SetRow(int index, RowState state, const std::string& progress);
  void Complete(int version);
  void RemoveStaging();

  // Downloader events.
  void OnProgress(std::int64_t bytes);
  void OnFinished();
  void OnError(const std::string& text);

  UpdateRunView& view_;
  UpdateHost& host_;
  Downloader downloader_;
  HttpLimits limits_;
  std::function<std::int64_t()> wallClock_;
  bool running_ = false;
  bool stopRequested_ = false;
  HttpGet* request_ = nullptr;  // the list or manifest request in progress
  UpdateOutcome outcome_ = UpdateOutcome::UpToDate;
  UpdateManifest manifest_;
  std::vector<Row> rows_;
  int current_ = -1;
  std::int64_t currentLength_ = 0;  // Content-Length of the current file; 0 when unknown
};

}  // namespace zq
