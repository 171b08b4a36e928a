#include "update/UpdateRun.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/Directory.h"
#include "platform/Encoding.h"
#include "platform/FileMode.h"
#include "platform/ProgramFolder.h"
#include "platform/Yield.h"
#include "storage/Profile.h"
#include "storage/Settings.h"
#include "update/UpdateList.h"

namespace zq {
namespace {

constexpr const char* kAgentName = "Dovecrest";
constexpr const char* kListPath = "/update/update.txt";
constexpr const char* kFilePath = "/update/";

constexpr const char* kNoInternet = "错误代码：002。连接升级服务器失败，请检查网络连接状况。";
constexpr const char* kNoConnection = "错误代码：001。连接升级服务器失败，请检查网络连接状况。";
constexpr const char* kServerError = "升级服务器错误，无法获取升级文件。";
constexpr const char* kUpToDate = "已是最新版本，无需升级。";
constexpr const char* kCompleted = "升级完成。";
constexpr const char* kIncomplete = "升级未全部完成，以下文件未能升级：";
constexpr const char* kNoticeCompleted = "自动升级完成，已升级文件：";
constexpr const char* kNoticeIncomplete = "自动升级未全部完成，已升级文件：";
constexpr const char* kNoticeFailed = "未能升级：";
constexpr const char* kGuardRestart =
    "zq-guard 已更新，需由管理员重新启动其服务（systemctl restart zq-guard）后生效。";

constexpr const char* kRowDone = "100%";
constexpr const char* kRowFailed = "失败";
constexpr const char* kRowRefused = "已拒绝";
constexpr const char* kRowPackageManager = "已拒绝：程序由软件包管理器升级";

constexpr unsigned kExecutableMode = 0755;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The number a header value starts with; 0 when it starts with none, which
// the progress treats as "length unknown".
std::int64_t HeaderLength(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  std::int64_t length = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') break;
    if (length > (INT64_MAX - 9) / 10) return 0;
    length = length * 10 + (c - '0');
  }
  return length;
}

std::string UpdateServerBase() {
  std::string base = ServerAddress(SettingKey::UpdateServer);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// Clears a flag when the scope ends, however it ends.
class RunningScope {
 public:
  explicit RunningScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningScope() { flag_ = false; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

UpdateRun::UpdateRun(UpdateRunView& view, UpdateHost& host) : view_(view), host_(host) {
  downloader_.Progress = [this](std::int64_t& bytes) { OnProgress(bytes); };
  downloader_.Finished = [this] { OnFinished(); };
  downloader_.Error = [this](std::string& text) { OnError(text); };
}

void UpdateRun::Load() {
  view_.EnableButtons(true, false);
}

void UpdateRun::SetLimits(const HttpLimits& limits) {
  limits_ = limits;
  downloader_.SetLimits(limits);
}

void UpdateRun::ReportUpdateMessage(const std::string& text) {
  if (view_.IsWindowVisible()) {
    view_.ShowMessageBox(text);
  } else {
    view_.ShowMessageLine(text);
  }
}

std::string UpdateRun::DetectUpdateFile(const std::string& url) {
  HttpGet get;
  if (!get.Ready()) {
    ReportUpdateMessage(kNoInternet);
    return "";
  }
  HttpRequestOptions options;
  options.userAgent = kAgentName;
  options.direct = true;
  options.limits = limits_;
  if (!get.Open(url, options)) {
    // Headers nobody could accept came from a server that was reached.
    if (!get.HeadersTooLarge()) ReportUpdateMessage(kNoConnection);
    return "";
  }
  if (get.Status() < 200 || get.Status() >= 300) return "";

  std::string body;
  std::array<char, 1024> block{};
  while (true) {
    const size_t n = get.Read(block.data(), block.size());
    body.append(block.data(), n);
    if (body.size() > kMaxListBytes) return "";
    if (n < block.size()) break;
  }
  // A list cut short could name half of its files: only a whole one counts.
  if (get.End() != HttpEnd::kFramed && get.End() != HttpEnd::kUnframed) return "";
  const auto text = DecodeLegacyText(body);
  if (!text || !StartsWithNoCase(*text, "update")) return "";
  return text->substr(6);
}

void UpdateRun::Run() {
  if (running_) return;
  RunningScope running(running_);
  stopRequested_ = false;

  const std::string base = UpdateServerBase();
  const std::string list = DetectUpdateFile(base + kListPath);
  const auto parsed = list.empty() ? std::nullopt : ParseUpdateList(list);
  if (!parsed) {
    ReportUpdateMessage(kServerError);
    return;
  }
  const auto installed =
      ParseInstalledVersion(ReadIniValue(GetAppFilePath("Version.ini"), "Version", "WholeVersion"));
  if (parsed->version <= installed) {
    ReportUpdateMessage(kUpToDate);
    return;
  }

  rows_.clear();
  view_.ClearRows();
  view_.EnableButtons(false, true);
  for (const auto& name : parsed->names) {
    Yield();
    Row row;
    row.name = name;
    row.storedName = StoredUpdateFileName(name).value_or("");
    rows_.push_back(std::move(row));
    view_.AddRow(std::to_string(rows_.size()), PrintableUpdateFileName(name));
  }
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    Yield();
    if (stopRequested_) break;
    FetchRow(i, base);
  }
  FinishRun();
}

void UpdateRun::FetchRow(int index, const std::string& base) {
  const Row& row = rows_[static_cast<size_t>(index)];
  if (row.storedName.empty()) {
    SetRow(index, RowState::Refused, kRowRefused);
    return;
  }
  // An installed program's executables are root's, outside the per-user
  // folder: a copy written here would never run, and the package manager
  // updates the real ones.
  if (ProgramFolderIsPerUser() && IsProgramExecutable(row.storedName)) {
    SetRow(index, RowState::Refused, kRowPackageManager);
    return;
  }
  const std::string path = GetAppFilePath(row.storedName);
  // Only a plain file of the program folder is replaced: a link could lead
  // anywhere, and a folder or device is no file of ours.
  const EntryKind kind = PathKind(path);
  if (kind != EntryKind::Missing && kind != EntryKind::Regular) {
    SetRow(index, RowState::Refused, kRowRefused);
    return;
  }

  downloader_.URL = base + kFilePath + PercentEncode(row.name);
  downloader_.SaveFile = path;
  current_ = index;
  rows_[static_cast<size_t>(index)].state = RowState::Downloading;
  if (downloader_.Init()) {
    currentLength_ = HeaderLength(downloader_.GetHeader("Content-Length"));
    downloader_.StartUpdate();
  }
  current_ = -1;
  // Neither finished nor stopped: the file could not be fetched.
  if (rows_[static_cast<size_t>(index)].state == RowState::Downloading && !stopRequested_) {
    SetRow(index, RowState::Failed, kRowFailed);
  }
}

void UpdateRun::Stop() {
  stopRequested_ = true;
  downloader_.CancelDownload();
  view_.EnableButtons(true, false);
}

void UpdateRun::SetRow(int index, RowState state, const std::string& progress) {
  rows_[static_cast<size_t>(index)].state = state;
  view_.SetRowProgress(index, progress);
}

void UpdateRun::OnProgress(std::int64_t bytes) {
  if (current_ < 0) return;
  std::string text;
  if (currentLength_ > 0) {
    text = std::to_string(std::min<std::int64_t>(bytes * 100 / currentLength_, 100)) + "%";
  } else {
    // A chunked answer announces no length: show what has arrived.
    text = std::to_string((bytes + 1023) / 1024) + " KB";
  }
  view_.SetRowProgress(current_, text);
}

void UpdateRun::OnFinished() {
  if (current_ < 0) return;
  const Row& row = rows_[static_cast<size_t>(current_)];
  if (!downloader_.Replaced()) {
    SetRow(current_, RowState::Failed, kRowFailed);
    return;
  }
  // A new executable must be runnable whatever mode the download gave it.
  if (IsProgramExecutable(row.storedName) && !SetFileMode(GetAppFilePath(row.storedName), kExecutableMode)) {
    SetRow(current_, RowState::Failed, kRowFailed);
    return;
  }
  SetRow(current_, RowState::Done, kRowDone);
}

void UpdateRun::OnError(const std::string& text) {
  ReportUpdateMessage(text);
}

std::string UpdateRun::CompletionMessage() const {
  std::string failed;
  bool guard = false;
  for (const auto& row : rows_) {
    if (row.state == RowState::Done) {
      guard = guard || row.storedName == kGuardExecutable;
    } else {
      failed += PrintableUpdateFileName(row.name) + " ";
    }
  }
  std::string text = failed.empty() ? kCompleted : std::string(kIncomplete) + "\n" + failed;
  if (guard) text += std::string("\n") + kGuardRestart;
  return text;
}

std::string UpdateRun::CompletionNotice() const {
  std::string done;
  std::string failed;
  bool guard = false;
  for (const auto& row : rows_) {
    if (row.state == RowState::Done) {
      done += row.storedName + " ";
      guard = guard || row.storedName == kGuardExecutable;
    } else {
      failed += PrintableUpdateFileName(row.name) + " ";
    }
  }
  std::string text = std::string(failed.empty() ? kNoticeCompleted : kNoticeIncomplete) + "\n" + done;
  if (!failed.empty()) text += std::string("\n") + kNoticeFailed + failed;
  if (guard) text += std::string("\n") + kGuardRestart;
  return text;
}

void UpdateRun::FinishRun() {
  const bool stopped = stopRequested_;
  view_.EnableButtons(true, false);
  if (!stopped) {
    const std::string message = CompletionMessage();
    if (view_.IsWindowVisible()) {
      view_.ShowMessageBox(message);
    } else {
      view_.ShowMessageLine(message);
      view_.ShowNotice(CompletionNotice());
    }
  }
  // Whatever was replaced, also before a stop, is what the program folder
  // holds now: the versions shown and the signatures used follow it.
  bool replaced = false;
  bool signatures = false;
  bool desktop = false;
  for (const auto& row : rows_) {
    if (row.state != RowState::Done) continue;
    replaced = true;
    signatures = signatures || IsSignatureFile(row.storedName);
    desktop = desktop || row.storedName == kDesktopExecutable;
  }
  if (replaced) host_.RefreshVersions();
  if (signatures) host_.ReloadSignatures();
  // A stopped run leaves the new program for the next start.
  if (desktop && !stopped) host_.RequestRestart();
}

}  // namespace zq
