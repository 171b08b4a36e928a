/*
 * Runs one update of the program folder on the caller's thread. It takes a per-folder file lock
 * and fetches the update list. When the list's version is above the installed one, it fetches a
 * signature and a manifest, and refuses the set unless the Ed25519 signature verifies, the
 * manifest has not expired and its version matches the list's. The shared downloader then fetches
 * each listed file into a numbered file of the staging folder and checks it against the manifest's
 * size and SHA-256. Only when every file passes are they renamed into place, with the replaced
 * files kept for rollback. Stop cancels whatever request is in flight through request_ or the
 * downloader, and progress reaches the view through the downloader callbacks keyed by current_.
 */
#include "update/UpdateRun.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <set>
#include <utility>

#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/Directory.h"
#include "platform/Encoding.h"
#include "platform/FileLock.h"
#include "platform/FileMode.h"
#include "platform/FolderOps.h"
#include "platform/ProgramFolder.h"
#include "platform/RemoveAndCopy.h"
#include "platform/Yield.h"
#include "storage/Profile.h"
#include "storage/Settings.h"
#include "update/UpdateKey.h"

namespace zq {
namespace {

constexpr const char* kAgentName = "Dovecrest";
constexpr const char* kListPath = "/update/update.txt";
constexpr const char* kFilePath = "/update/";

constexpr const char* kConnecting = "正在连接升级服务器…";
constexpr const char* kFetchingManifest = "正在获取签名的升级清单…";
constexpr const char* kNoInternet = "错误代码：002。连接升级服务器失败，请检查网络连接状况。";
constexpr const char* kNoConnection = "错误代码：001。连接升级服务器失败，请检查网络连接状况。";
constexpr const char* kServerError = "升级服务器错误，无法获取升级文件。";
constexpr const char* kUpToDate = "已是最新版本，无需升级。";
constexpr const char* kCompleted = "升级完成。";
constexpr const char* kRefused = "升级已拒绝，未更改任何文件：";
constexpr const char* kFailed = "升级失败，未更改任何文件：";
constexpr const char* kBusy = "另一个升级正在进行，请稍后再试。";
constexpr const char* kNoticeCompleted = "自动升级完成，已升级文件：";
constexpr const char* kByPackageManager = "以下程序文件由软件包管理器升级，未从服务器获取：";
constexpr const char* kGuardRestart =
    "zq-guard 已更新，需由管理员重新启动其服务（systemctl restart zq-guard）后生效。";

constexpr const char* kRowDone = "100%";
constexpr const char* kRowFailed = "失败";
constexpr const char* kRowMismatch = "校验失败";
constexpr const char* kRowNotInManifest = "已拒绝：不在清单中";
constexpr const char* kRowForbidden = "已拒绝：不允许写入";
constexpr const char* kRowPackageManager = "已拒绝：程序由软件包管理器升级";

constexpr const char* kUpdateLock = "Update.lock";
constexpr const char* kInstalledVersionKey = "InstalledVersion";

constexpr unsigned kExecutableMode = 0755;
constexpr unsigned kDataMode = 0644;

// Lowers only ASCII capitals of the text and compares byte by byte, so the prefix must already be
// lower case. For example "UPDATE100" matches "update", while a prefix holding capitals can never
// match.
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
    // Stops before length*10+9 could pass INT64_MAX; a number that long counts as unknown (0)
    // rather than being clamped.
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

std::string Quoted(std::string_view name) {
  // The name is wrapped in corner brackets in its printable form, so a name in a message cannot
  // carry raw control characters.
  return "「" + PrintableUpdateFileName(name) + "」";
}

std::string UtcTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // When the seconds cannot be turned into a calendar time, the raw number is shown instead.
  if (!gmtime_r(&t, &parts)) return std::to_string(seconds);
  char text[32];
  // A four-digit year gives 20 characters here, well within the 32-byte buffer.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
  return text;
}

// The folders above a file of the program folder, outermost first ("Skin",
// "Skin/经典蓝" for "Skin/经典蓝/a.bmp").
std::vector<std::string> FoldersAbove(const std::string& name) {
  std::vector<std::string> out;
  // Each slash yields the prefix before it, so "a/b/c" gives "a" and then "a/b"; a name without a
  // slash gives an empty list.
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    out.push_back(name.substr(0, slash));
  }
  return out;
}

// Clears a flag when the scope ends, however it ends.
class RunningScope {
 public:
  explicit RunningScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningScope() { flag_ = false; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  // Held by reference, so the flag must outlive the scope; Run passes its member running_.
  bool& flag_;
};

}  // namespace

// wallClock_ defaults to WallClockSeconds and can be replaced through SetWallClock. The callbacks
// capture this, and downloader_ is a member that ends with it.
UpdateRun::UpdateRun(UpdateRunView& view, UpdateHost& host)
    : view_(view), host_(host), wallClock_(WallClockSeconds) {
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

// The message line is set in both cases; only a visible window adds a message box, which returns
// once closed.
void UpdateRun::ReportUpdateMessage(const std::string& text) {
  if (view_.IsWindowVisible()) {
    view_.ShowMessageLine(text);
    view_.ShowMessageBox(text);
  } else {
    view_.ShowMessageLine(text);
  }
}

std::int64_t UpdateRun::InstalledVersion() {
  const auto whole =
      ParseInstalledVersion(ReadIniValue(GetAppFilePath("Version.ini"), "Version", "WholeVersion"));
  const auto recorded =
      ParseInstalledVersion(ReadIniValue(GetAppFilePath("Settings.ini"), "Update", kInstalledVersionKey));
  // Taking the higher value means a Version.ini lowered by an older set cannot make that set look
  // new again.
  return std::max(whole, recorded);
}

// Does the same fetch and prefix check as the start of RunChecked but returns the list text
// unparsed; substr(6) drops the six letters of "update". The unreachable flag is discarded.
std::string UpdateRun::DetectUpdateFile(const std::string& url) {
  bool unreachable = false;
  const auto body = FetchSmall(url, kMaxListBytes, &unreachable);
  if (!body) return "";
  const auto text = DecodeLegacyText(*body);
  if (!text || !StartsWithNoCase(*text, "update")) return "";
  return text->substr(6);
}

// Every failure returns nullopt. *unreachable is set only when no client could be made or the
// connection failed for a reason other than oversized headers. It is never cleared, so one flag
// can gather the results of several calls.
std::optional<std::string> UpdateRun::FetchSmall(const std::string& url, size_t maxBytes, bool* unreachable) {
  HttpGet get;
  if (!get.Ready()) {
    *unreachable = true;
    ReportUpdateMessage(kNoInternet);
    return std::nullopt;
  }
  HttpRequestOptions options;
  options.userAgent = kAgentName;
  options.direct = true;
  options.limits = limits_;
  // Stop cancels the request from inside its wait.
  request_ = &get;
  // The guard resets request_ on every return path, so Stop only ever sees a request that is still
  // waiting.
  struct Clear {
    HttpGet*& request;
    ~Clear() { request = nullptr; }
  } clear{request_};
  // A stop that came before this request needs no cancel; the run simply ends here.
  if (stopRequested_) return std::nullopt;
  if (!get.Open(url, options)) {
    if (stopRequested_) return std::nullopt;
    // Headers nobody could accept came from a server that was reached.
    if (!get.HeadersTooLarge()) {
      *unreachable = true;
      ReportUpdateMessage(kNoConnection);
    }
    return std::nullopt;
  }
  // Any status outside 2xx gives nullopt without a report and leaves *unreachable alone, so the
  // caller treats it as a server error.
  if (get.Status() < 200 || get.Status() >= 300) return std::nullopt;

  std::string body;
  std::array<char, 1024> block{};
  while (true) {
    // A short read ends the loop. The size is checked after each block, so a body of exactly
    // maxBytes is accepted. For example, with maxBytes 1024, a 1025-byte body fails after its
    // second read.
    const size_t n = get.Read(block.data(), block.size());
    body.append(block.data(), n);
    if (body.size() > maxBytes) return std::nullopt;
    if (n < block.size()) break;
  }
  // A text cut short could name half of its files: only a whole one counts.
  if (get.End() != HttpEnd::kFramed && get.End() != HttpEnd::kUnframed) return std::nullopt;
  return body;
}

UpdateOutcome UpdateRun::Run() {
  // Runs yield, so Run can be entered again while one is in progress; that call returns Failed at
  // once and touches none of the current run's state.
  if (running_) return UpdateOutcome::Failed;
  RunningScope running(running_);
  // These are reset for each run; otherwise a stop or the rows of an earlier run would carry over.
  stopRequested_ = false;
  rows_.clear();
  current_ = -1;
  outcome_ = RunChecked();
  // Staging is removed whatever RunChecked returned, so a refused, failed or stopped set leaves no
  // downloaded files behind.
  RemoveStaging();
  // A stop seen after RunChecked returns reports Stopped, whatever RunChecked itself returned.
  if (stopRequested_) outcome_ = UpdateOutcome::Stopped;
  // RunChecked leaves 停止更新 enabled, so the buttons are reset here for every outcome.
  view_.EnableButtons(true, false);
  return outcome_;
}

UpdateOutcome UpdateRun::Refuse(const std::string& reason) {
  ReportUpdateMessage(kRefused + reason);
  return UpdateOutcome::Refused;
}

UpdateOutcome UpdateRun::FailRun(const std::string& reason) {
  ReportUpdateMessage(kFailed + reason);
  return UpdateOutcome::Failed;
}

UpdateOutcome UpdateRun::RunChecked() {
  // From the first request on the wait can be ended, and the line says
  // what is being waited for.
  view_.EnableButtons(false, true);
  view_.ShowMessageLine(kConnecting);

  // One run per program folder at a time, be it the window's or zqupdate's.
  FileLock lock;
  // The lock is taken before any request, and failing to get it ends the run as Failed, not
  // Unreachable.
  if (!lock.TryLock(GetAppFilePath(kUpdateLock))) {
    ReportUpdateMessage(kBusy);
    return UpdateOutcome::Failed;
  }

  const std::string base = UpdateServerBase();
  bool unreachable = false;
  const auto body = FetchSmall(base + kListPath, kMaxListBytes, &unreachable);
  if (stopRequested_) return UpdateOutcome::Stopped;
  std::optional<UpdateList> list;
  if (body) {
    const auto text = DecodeLegacyText(*body);
    // A body that decodes but lacks the "update" prefix, or that ParseUpdateList rejects, is
    // treated like no body at all.
    if (text && StartsWithNoCase(*text, "update")) list = ParseUpdateList(text->substr(6));
  }
  if (!list) {
    ReportUpdateMessage(kServerError);
    // unreachable tells a failed connection, which was already reported with its numbered message,
    // apart from a bad answer; both also show the server-error message.
    return unreachable ? UpdateOutcome::Unreachable : UpdateOutcome::Failed;
  }
  const std::int64_t installed = InstalledVersion();
  // An equal version counts as up to date: a list version of 100200 with 100200 installed ends
  // here.
  if (list->version <= installed) {
    ReportUpdateMessage(kUpToDate);
    return UpdateOutcome::UpToDate;
  }

  // The list is only a hint: what is fetched is what the signed manifest says.
  view_.ShowMessageLine(kFetchingManifest);
  const auto signature =
      FetchSmall(base + kFilePath + kManifestSignatureName, kMaxSignatureBytes, &unreachable);
  if (stopRequested_) return UpdateOutcome::Stopped;
  const auto manifestText =
      signature ? FetchSmall(base + kFilePath + kManifestName, kMaxManifestBytes, &unreachable)
                : std::nullopt;
  if (stopRequested_) return UpdateOutcome::Stopped;
  // This is checked only after both requests, so a connection lost on either one ends as
  // Unreachable rather than as a refusal for missing files.
  if (unreachable) return UpdateOutcome::Unreachable;
  if (!signature || !manifestText) {
    return Refuse("服务器没有提供签名的升级清单（" + std::string(kManifestName) + " 及 " +
                  kManifestSignatureName + "）。");
  }
  // The signature is checked over the exact bytes before any of them is read.
  std::string why;
  const auto key = TrustedUpdateKey(&why);
  if (!key) return Refuse(why + "。");
  const auto parsedSignature = ParseSignatureFile(*signature);
  // A signature file that does not parse is refused in the same way as a signature that does not
  // verify.
  if (!parsedSignature || !Ed25519Verify(*key, *manifestText, *parsedSignature)) {
    return Refuse("升级清单的签名无效，不是受信任的密钥所签。");
  }
  auto manifest = ParseManifest(*manifestText, &why);
  if (!manifest) return Refuse("升级清单无法读取（" + why + "）。");
  manifest_ = std::move(*manifest);
  const std::int64_t now = wallClock_();
  // A time equal to expires already counts as expired.
  if (now >= manifest_.expires) return Refuse("升级清单已于 " + UtcTime(manifest_.expires) + " 过期。");
  // The check is repeated on the signed version, because the list's version carries no signature.
  if (manifest_.version <= installed) {
    return Refuse("升级清单的版本（" + SixDigits(manifest_.version) + "）不高于已安装的版本（" +
                  SixDigits(static_cast<int>(installed)) + "）。");
  }
  // The unsigned list must agree with the manifest, so a list belonging to another set cannot pick
  // the files of this one.
  if (manifest_.version != list->version) {
    return Refuse("升级清单的版本（" + SixDigits(manifest_.version) + "）与升级列表的版本（" +
                  SixDigits(static_cast<int>(list->version)) + "）不符。");
  }

  view_.ClearRows();
  // Rows keep the list's order and names. Find gives null for a name the manifest lacks. Rows are
  // built before CheckSet so that a refused name can be marked in its own row.
  for (const auto& name : list->names) {
    Yield();
    if (stopRequested_) return UpdateOutcome::Stopped;
    Row row;
    row.name = name;
    row.file = manifest_.Find(name);
    rows_.push_back(std::move(row));
    view_.AddRow(std::to_string(rows_.size()), PrintableUpdateFileName(name));
  }
  if (!CheckSet(*list, manifest_, &why)) return Refuse(why);

  // Every file into the staging folder first; the first that fails ends the run.
  const std::string staging = GetAppFilePath(kStagingFolder);
  // A staging folder left over from an interrupted run is removed first, and the new one is made
  // with mode 0700, for its owner only.
  if (!RemoveTree(staging) || !MakeFolder(staging, 0700)) {
    return FailRun("无法建立暂存文件夹 " + staging + "。");
  }
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    Yield();
    if (stopRequested_) return UpdateOutcome::Stopped;
    // Executables left to the package manager were marked Skipped by CheckSet and are never
    // fetched.
    if (rows_[static_cast<size_t>(i)].state == RowState::Skipped) continue;
    bool differs = false;
    if (!FetchRow(i, base, &why, &differs)) {
      if (stopRequested_) return UpdateOutcome::Stopped;
      // A file other than the manifest says was tampered with: refused. One
      // that did not arrive: failed.
      return differs ? Refuse(why) : FailRun(why);
    }
  }
  // This runs only after every file is staged, so a Version.ini that disagrees with the manifest
  // stops the set before anything is installed.
  if (!VerifyStagedVersions(manifest_, &why)) return Refuse(why);
  Yield();
  if (stopRequested_) return UpdateOutcome::Stopped;
  if (!InstallRows(&why)) return FailRun(why);
  Complete(manifest_.version);
  return UpdateOutcome::Installed;
}

bool UpdateRun::CheckSet(const UpdateList& list, const UpdateManifest& manifest, std::string* reason) {
  std::set<std::string> listed;
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    const Row& row = rows_[static_cast<size_t>(i)];
    // insert's second member is false on a repeat, so the first duplicate name fails the whole
    // set.
    if (!listed.insert(row.name).second) {
      *reason = Quoted(row.name) + "在升级列表中出现了两次。";
      SetRow(i, RowState::Failed, kRowForbidden);
      return false;
    }
    if (!row.file) {
      *reason = Quoted(row.name) + "不在签名的升级清单中。";
      SetRow(i, RowState::Failed, kRowNotInManifest);
      return false;
    }
    const auto kind = UpdateFileKindOf(row.name);
    if (!kind) {
      *reason = Quoted(row.name) + "不是升级可以写入的文件。";
      SetRow(i, RowState::Failed, kRowForbidden);
      return false;
    }
    // An installed program's executables are root's, outside the per-user
    // folder: a copy written here would never run, and the package manager
    // updates the real ones. The rest of the set still applies.
    if (*kind == UpdateFileKind::Executable && ProgramFolderIsPerUser()) {
      SetRow(i, RowState::Skipped, kRowPackageManager);
      continue;
    }
    // Only a plain file of the program folder is replaced: a link could lead
    // anywhere, and a folder or device is no file of ours.
    std::vector<std::string> places = FoldersAbove(row.name);
    for (const auto& folder : places) {
      const EntryKind k = PathKind(GetAppFilePath(folder));
      // A missing folder is fine because InstallRows creates it; anything else, such as a regular
      // file with that name, is refused.
      if (k != EntryKind::Missing && k != EntryKind::Directory) {
        *reason = Quoted(folder) + "在程序文件夹中不是文件夹。";
        SetRow(i, RowState::Failed, kRowForbidden);
        return false;
      }
    }
    const EntryKind k = PathKind(GetAppFilePath(row.name));
    // A missing target means the set adds a new file.
    if (k != EntryKind::Missing && k != EntryKind::Regular) {
      *reason = Quoted(row.name) + "在程序文件夹中不是普通文件。";
      SetRow(i, RowState::Failed, kRowForbidden);
      return false;
    }
  }
  // A list that leaves out files of the set would install half of it.
  for (const auto& file : manifest.files) {
    // There is no row to mark here, so only the reason is set. Together with the per-row Find,
    // this makes the listed names and the manifest's files the same set.
    if (!listed.count(file.name)) {
      *reason = "升级列表缺少升级清单中的文件" + Quoted(file.name) + "。";
      return false;
    }
  }
  (void)list;
  return true;
}

std::string UpdateRun::StagedPath(int index) const {
  // Staged files are named by row number counted from 1, not by their listed names, so staging
  // needs no subfolders; row 0 is staged as UpdateStaging/1.
  return GetAppFilePath(kStagingFolder) + kPathSeparator + std::to_string(index + 1);
}

bool UpdateRun::FetchRow(int index, const std::string& base, std::string* reason, bool* differs) {
  Row& row = rows_[static_cast<size_t>(index)];
  const std::string staged = StagedPath(index);
  // The name is percent-encoded into the URL path. MaxBytes is the manifest's size, which the
  // downloader reports through TooLong when a body runs longer.
  downloader_.URL = base + kFilePath + PercentEncode(row.name);
  downloader_.SaveFile = staged;
  downloader_.MaxBytes = static_cast<std::int64_t>(row.file->size);
  // current_ lets OnProgress address this row. It is set back to -1 after the transfer, whether or
  // not the transfer succeeded.
  current_ = index;
  row.state = RowState::Downloading;
  bool fetched = false;
  if (downloader_.Init()) {
    // A missing or non-numeric Content-Length gives 0, so the progress shows kilobytes instead of
    // a percentage.
    currentLength_ = HeaderLength(downloader_.GetHeader("Content-Length"));
    downloader_.StartUpdate();
    fetched = downloader_.Replaced();
  }
  current_ = -1;
  // A stop ends the row without marking it, and the run then reports Stopped.
  if (stopRequested_) return false;
  if (!fetched) {
    // A body longer than the manifest says was broken off on the way.
    if (downloader_.TooLong()) {
      *reason = Quoted(row.name) + "的大小与升级清单不符（应为 " + std::to_string(row.file->size) +
                " 字节，收到更多）。";
      SetRow(index, RowState::Failed, kRowMismatch);
      *differs = true;
      return false;
    }
    *reason = Quoted(row.name) + "下载失败。";
    SetRow(index, RowState::Failed, kRowFailed);
    return false;
  }
  const FileCheckResult check = CheckFileAgainst(staged, *row.file);
  if (check.check != FileCheck::Matches) {
    // A size larger than the manifest's is shown as "更多" rather than as a count; expecting 100
    // bytes and receiving 40 reads "应为 100 字节，收到 40 字节".
    if (check.check == FileCheck::DigestDiffers) {
      *reason = Quoted(row.name) + "的 SHA-256 与升级清单不符。";
    } else {
      *reason =
          Quoted(row.name) + "的大小与升级清单不符（应为 " + std::to_string(row.file->size) + " 字节，收到 " +
          (check.size > row.file->size ? std::string("更多") : std::to_string(check.size)) + " 字节）。";
    }
    SetRow(index, RowState::Failed, kRowMismatch);
    *differs = true;
    return false;
  }
  const bool executable = UpdateFileKindOf(row.name) == UpdateFileKind::Executable;
  // The mode is set on the staged copy, so the rename installs the file with it: 0755 for
  // executables and 0644 for everything else.
  if (!SetFileMode(staged, executable ? kExecutableMode : kDataMode)) {
    *reason = Quoted(row.name) + "无法设置权限。";
    SetRow(index, RowState::Failed, kRowFailed);
    return false;
  }
  SetRow(index, RowState::Verified, kRowDone);
  return true;
}

bool UpdateRun::VerifyStagedVersions(const UpdateManifest& manifest, std::string* reason) {
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    const Row& row = rows_[static_cast<size_t>(i)];
    // Only Versions-kind rows that were fetched and verified are read; skipped rows are not.
    if (row.state != RowState::Verified || UpdateFileKindOf(row.name) != UpdateFileKind::Versions) continue;
    const std::string text = ReadIniValue(StagedPath(i), "Version", "WholeVersion");
    const auto whole = ParseSixDigitVersion(text);
    // A missing or malformed WholeVersion fails just like a different one, and its raw text is
    // quoted in printable form.
    if (!whole || *whole != manifest.version) {
      *reason = "新的 Version.ini 的 WholeVersion（" + PrintableUpdateFileName(text) +
                "）与升级清单的版本（" + SixDigits(manifest.version) + "）不符。";
      SetRow(i, RowState::Failed, kRowMismatch);
      return false;
    }
  }
  return true;
}

bool UpdateRun::InstallRows(std::string* reason) {
  // Each file by one rename; the old one waits in the staging folder until
  // the whole set is in place, so a failure can put everything back.
  struct Done {
    std::string target;
    std::string old;  // "" when there was none
  };
  std::vector<Done> done;
  // Undoes the steps newest first: a file that was new is deleted, and a replaced one is renamed
  // back from its .old copy.
  const auto rollBack = [&] {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      if (it->old.empty()) {
        RemoveFile(it->target);
      } else {
        RenameEntry(it->old, it->target);
      }
    }
  };
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    const Row& row = rows_[static_cast<size_t>(i)];
    if (row.state != RowState::Verified) continue;
    const std::string target = GetAppFilePath(row.name);
    bool ok = true;
    // The && short-circuits, so once one folder cannot be made, no further ones are attempted.
    for (const auto& folder : FoldersAbove(row.name)) ok = ok && MakeFolder(GetAppFilePath(folder), 0755);
    Done step{target, ""};
    // Only a regular file is moved aside; CheckSet has already refused every other kind of entry
    // at the target.
    if (ok && PathKind(target) == EntryKind::Regular) {
      // The .old copy sits in staging beside the staged file (row 2 uses UpdateStaging/3.old) and
      // is removed along with staging after the run.
      step.old = StagedPath(i) + ".old";
      ok = RenameEntry(target, step.old);
      // Clearing the path means a target that could not be moved aside is left in place when
      // rollBack runs.
      if (!ok) step.old.clear();
    }
    if (ok) {
      ok = RenameEntry(StagedPath(i), target);
      if (!ok && !step.old.empty()) {
        // When the new file cannot be put in place, the old one is renamed back at once; this
        // failing step is not in done, so rollBack does not touch it.
        RenameEntry(step.old, target);
        step.old.clear();
      } else if (ok) {
        // Only completed steps are recorded, and rollBack replays exactly these.
        done.push_back(step);
      }
    }
    if (!ok) {
      rollBack();
      *reason = "无法将" + Quoted(row.name) + "放入程序文件夹，已恢复原有文件。";
      SetRow(i, RowState::Failed, kRowFailed);
      return false;
    }
  }
  return true;
}

void UpdateRun::RemoveStaging() {
  RemoveTree(GetAppFilePath(kStagingFolder));
  // Transfers of earlier versions of the program left their parts beside
  // the files themselves.
  for (const auto& row : rows_) {
    // Only rows whose name has an update file kind produce a path here.
    if (!UpdateFileKindOf(row.name)) continue;
    const std::string leftover = GetAppFilePath(row.name) + ".bak";
    // A leftover is removed only when it is a regular file.
    if (PathKind(leftover) == EntryKind::Regular) RemoveFile(leftover);
  }
}

void UpdateRun::Stop() {
  // The flag is set first, so every check in RunChecked, FetchSmall and FetchRow sees it once the
  // cancelled call returns.
  stopRequested_ = true;
  // request_ is non-null only while FetchSmall is waiting on its request.
  if (request_) request_->Cancel();
  downloader_.CancelDownload();
  view_.EnableButtons(true, false);
}

void UpdateRun::SetRow(int index, RowState state, const std::string& progress) {
  rows_[static_cast<size_t>(index)].state = state;
  // The row's state and its shown progress change together; index is the row's position from 0,
  // which matches the view's.
  view_.SetRowProgress(index, progress);
}

void UpdateRun::OnProgress(std::int64_t bytes) {
  // Events outside a row's transfer are ignored. With a known length the value is capped at 99%:
  // 5000 of 5000 bytes shows 99% until FetchRow sets 100%. Without a length, bytes round up to
  // kilobytes, so 1025 bytes shows 2 KB.
  if (current_ < 0) return;
  std::string text;
  if (currentLength_ > 0) {
    // 99% at most until the file has been checked.
    text = std::to_string(std::min<std::int64_t>(bytes * 100 / currentLength_, 99)) + "%";
  } else {
    // A chunked answer announces no length: show what has arrived.
    text = std::to_string((bytes + 1023) / 1024) + " KB";
  }
  view_.SetRowProgress(current_, text);
}

void UpdateRun::OnFinished() {}

void UpdateRun::OnError(const std::string& text) {
  // Transfer errors go only to the message line; FetchRow marks the row once the transfer returns.
  view_.ShowMessageLine(text);
}

void UpdateRun::Complete(int version) {
  // The version installed is recorded where no update can write, so neither
  // an older set nor a Version.ini brought by one can take it back.
  WriteIniValue(GetAppFilePath("Settings.ini"), "Update", kInstalledVersionKey, SixDigits(version));

  std::string names;
  std::string skipped;
  bool guard = false;
  bool signatures = false;
  bool desktop = false;
  // Skipped rows are gathered separately, so names lists only the files this run replaced, each
  // followed by a blank.
  for (const auto& row : rows_) {
    if (row.state == RowState::Skipped) {
      skipped += row.name + " ";
      continue;
    }
    names += row.name + " ";
    guard = guard || row.name == kGuardExecutable;
    signatures = signatures || IsSignatureFile(row.name);
    desktop = desktop || row.name == kDesktopExecutable;
  }
  std::string message = kCompleted;
  if (!skipped.empty()) message += std::string("\n") + kByPackageManager + skipped;
  if (guard) message += std::string("\n") + kGuardRestart;
  view_.ShowMessageLine(message);
  // A hidden window gets a notice that lists the replaced files, in place of the message box.
  if (view_.IsWindowVisible()) {
    view_.ShowMessageBox(message);
  } else {
    std::string notice = std::string(kNoticeCompleted) + "\n" + names;
    if (guard) notice += std::string("\n") + kGuardRestart;
    view_.ShowNotice(notice);
  }
  // The host is called only after the message has been shown, in UpdateHost's documented order,
  // with the restart last.
  host_.RefreshVersions();
  if (signatures) host_.ReloadSignatures();
  if (desktop) host_.RequestRestart();
}

}  // namespace zq
