#include "defense/StartDecision.h"

#include <cctype>
#include <utility>

#include "defense/CloudClient.h"
#include "defense/GuardClient.h"
#include "engine/Fingerprint.h"
#include "engine/PeCheck.h"
#include "platform/Clock.h"
#include "platform/GuardProtocol.h"
#include "platform/ProgramFolder.h"
#include "platform/Yield.h"
#include "storage/Profile.h"
#include "storage/Settings.h"

namespace zq {
namespace {

constexpr const char* kOwnExecutables[] = {"ZQ", "zqscan", "zqsig", "zq-guard"};

bool SameStamp(const std::optional<FileStatus>& a, const std::optional<FileStatus>& b) {
  if (!a || !b) return !a && !b;
  return a->SameContentStamp(*b);
}

// The description as one line: it goes into a notice and into a list
// record, whose file cannot hold a line break. Servers often end their body
// with one.
std::string OneLine(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

// "verdict$description": a verdict that is not a number counts as 0 (a
// virus); without any "$" the whole text is the description.
std::pair<int, std::string> SplitCloudReply(const std::string& reply) {
  const auto dollar = reply.find('$');
  if (dollar == std::string::npos) return {0, OneLine(reply)};
  return {ParseSettingInteger(reply.substr(0, dollar)).value_or(0), OneLine(reply.substr(dollar + 1))};
}

}  // namespace

StartRequest ParseStartRequest(std::string_view payload) {
  StartRequest r;
  const auto first = payload.find('$');
  if (first == std::string_view::npos) return r;
  r.path = std::string(payload.substr(0, first));
  const std::string_view rest = payload.substr(first + 1);
  const auto second = rest.find('$');
  if (second != std::string_view::npos) r.commandLine = TrimAtNull(rest.substr(0, second));
  return r;
}

bool IsRootOnlyProgram(const std::string& path) {
  constexpr uint32_t kWritableByOthers = 022;
  const auto file = StatusOfPath(path);
  if (!file || !file->regular || file->owner != 0 || (file->mode & kWritableByOthers)) return false;
  if (path.empty() || path.front() != kPathSeparator) return false;
  std::string folder = path;
  for (;;) {
    const auto slash = folder.rfind(kPathSeparator);
    folder = slash == 0 ? std::string(1, kPathSeparator) : folder.substr(0, slash);
    const auto status = StatusOfPath(folder);
    if (!status || !status->directory || status->owner != 0 || (status->mode & kWritableByOthers)) {
      return false;
    }
    if (folder.size() == 1) return true;
  }
}

StartDecider::StartDecider(ShieldLog& log, DefenseView& view, Answer answer)
    : log_(log),
      view_(view),
      answer_(answer ? std::move(answer) : Answer(AnswerGuardRequest)),
      cloud_([&view] { view.CloudAnswerWaiting(); }) {}

StartDecider::~StartDecider() {
  if (installed_) {
    SetGuardRequestHandler({});
    SetGuardExpiryHandler({});
  }
}

void StartDecider::InstallAsGuardHandler() {
  SetGuardRequestHandler([this](uint32_t id, std::string_view payload) { return Decide(id, payload); });
  SetGuardExpiryHandler([this](uint32_t id) { RequestExpired(id); });
  installed_ = true;
}

void StartDecider::Log(const std::string& program, const char* event, const std::string& remark) {
  view_.ShieldLogRowAdded(log_.Add(ShieldLogTimeNow(), program, event, remark, program));
}

const StartDecider::ShieldSettings& StartDecider::ReadSettings() {
  // Stamp first, then read: a change during the read shows at the next request.
  const std::string path = SettingsPath();
  auto stamp = StatusOfPath(path);
  if (settingsLoaded_ && SameStamp(stamp, settingsStamp_)) return settings_;
  const Settings s = Settings::Snapshot();
  settings_.enableAlert = s.SwitchValue(SettingKey::EnableAlertMessage);
  settings_.cloud = s.SwitchValue(SettingKey::CloudSecurity);
  settings_.highLevel = s.Choice(SettingKey::HighLevel);
  settingsStamp_ = stamp;
  settingsLoaded_ = true;
  return settings_;
}

bool StartDecider::IsOwnProgram(const std::string& path) const {
  const auto file = StatusOfPath(path);
  if (!file || !file->regular) return false;
  // The running program by the file it runs from: whatever was put at its
  // path since is another file.
  if (const auto running = StatusOfPath("/proc/self/exe"); running && running->SameFile(*file)) return true;
  // An installed program keeps its executables beside ZQ, where only root
  // can change them. The per-user program folder is the user's to write:
  // what lies there is checked like any program.
  for (const char* name : kOwnExecutables) {
    const std::string candidate = ExecutableFolder() + kPathSeparator + name;
    const auto status = StatusOfPath(candidate);
    if (status && status->SameFile(*file) && IsRootOnlyProgram(candidate)) return true;
  }
  return false;
}

void StartDecider::Reply(uint32_t requestId, uint32_t reply) {
  // The guard may have given up on the request (decision limit, lost
  // connection): it has allowed it then, and nothing is left to do.
  answer_(requestId, reply);
}

std::optional<uint32_t> StartDecider::Decide(uint32_t requestId, std::string_view payload) {
  // The file work below (fingerprint, sections) would otherwise give the
  // event loop a turn, in which the exit item, a signal or an update restart
  // could end the program under this call, or a scan or dialog hold it up.
  const NoYieldScope noYield;
  Held held{requestId, ParseStartRequest(payload), ""};
  const std::string& path = held.request.path;

  // The empty request and the program itself: allowed, not logged.
  const std::string trimmed = TrimAtNull(path);
  if (trimmed.empty() || IsOwnProgram(trimmed)) return kStartAllowed;

  // Large files are let through unread; one that cannot be examined counts as empty.
  const auto status = StatusOfPath(path);
  if (status && status->size > kLargeFileBytes) {
    Log(path, kEventAllowed, kRemarkLargeFile);
    return kStartAllowed;
  }

  const ShieldSettings settings = ReadSettings();
  lists_.Refresh(DefenseListPath());
  // The held file does not change during its request: one fingerprint serves
  // the lists, the cloud and the prompt.
  held.fingerprint = HashFile(path);

  if (const auto match = lists_.Find(held.fingerprint)) {
    if (match->list == DefenseList::White) {
      Log(path, kEventAllowed, kRemarkWhiteList);
      if (settings.enableAlert == 1) {
        view_.BringMainWindowForward();
        view_.ShowProtectionNotice("白名单文件，" + path + "，已放行。");
      }
      return kStartAllowed;
    }
    Log(path, kEventBlocked, kRemarkBlackList);
    view_.BringMainWindowForward();
    view_.ShowProtectionNotice("黑名单文件，" + path + "，已阻止。");
    return kStartBlocked;
  }

  const std::string virus = CheckPeFile(path);
  if (!virus.empty()) {
    Log(path, kEventBlocked, virus);
    view_.BringMainWindowForward();
    view_.ShowProtectionNotice("发现病毒，" + path + "(" + virus + ")" + "，已拦截。");
    cloud_.Report(MonitorReportPath(virus), false);
    return kStartBlocked;
  }

  if (settings.cloud == 1) {
    if (const auto it = remembered_.find(held.fingerprint); it != remembered_.end()) {
      const RememberedVerdict verdict = it->second;
      return ApplyCloudVerdict(held, verdict.verdict, verdict.description, false, false);
    }
    const int64_t now = ClockSeconds();
    if (cloudQuiet_ && now >= cloudQuietUntil_) cloudQuiet_ = false;
    if (!cloudQuiet_) {
      const uint64_t token = nextToken_++;
      if (cloud_.Ask(token, CloudAskPath(held.fingerprint))) {
        cloudWaiting_.emplace(token, std::move(held));
        return std::nullopt;
      }
    }
  }
  return DecideByLevel(std::move(held));
}

std::optional<uint32_t> StartDecider::DecideByLevel(Held held) {
  const std::string& path = held.request.path;
  if (ReadSettings().highLevel) {
    // Programs only root can change are the system's own; asking about every
    // one of them would make the strict level unusable on Linux.
    if (IsRootOnlyProgram(path)) {
      Log(path, kEventAllowed, kRemarkSystemProgram);
      return kStartAllowed;
    }
    view_.BringMainWindowForward();
    const uint32_t id = held.requestId;
    StartPrompt prompt{id, path, held.fingerprint, held.request.commandLine, path};
    prompts_[id] = std::move(held);
    view_.OpenStartPrompt(prompt);
    return std::nullopt;
  }
  Log(path, kEventAllowed, kRemarkNormalLevel);
  return kStartAllowed;
}

void StartDecider::TakeCloudAnswers() {
  const NoYieldScope noYield;
  for (auto& answer : cloud_.TakeAnswers()) {
    auto it = cloudWaiting_.find(answer.token);
    if (it == cloudWaiting_.end()) continue;
    Held held = std::move(it->second);
    cloudWaiting_.erase(it);
    FinishCloud(std::move(held), answer.reply, answer.authenticated);
  }
}

void StartDecider::FinishCloud(Held held, const std::string& reply, bool authenticated) {
  if (reply.empty()) {
    // An unreachable server must not slow every start: the next questions
    // within a minute skip the cloud.
    cloudQuiet_ = true;
    cloudQuietUntil_ = ClockSeconds() + kCloudQuietSeconds;
    const uint32_t id = held.requestId;
    if (const auto r = DecideByLevel(std::move(held))) Reply(id, *r);
    // Nor do the questions still waiting for their turn go to the server.
    for (const uint64_t token : cloud_.TakeBackWaitingQuestions()) {
      auto it = cloudWaiting_.find(token);
      if (it == cloudWaiting_.end()) continue;
      Held waiting = std::move(it->second);
      cloudWaiting_.erase(it);
      const uint32_t waitingId = waiting.requestId;
      if (const auto r = DecideByLevel(std::move(waiting))) Reply(waitingId, *r);
    }
    return;
  }
  const auto [verdict, description] = SplitCloudReply(reply);
  // Only a verified server's verdict becomes a list record; any other is
  // advice for this session, since anyone on the path could have written it.
  if (!authenticated) RememberVerdict(held.fingerprint, verdict, description);
  Reply(held.requestId, verdict != 0 ? kStartAllowed : kStartBlocked);
  ApplyCloudVerdict(held, verdict, description, true, authenticated);
}

uint32_t StartDecider::ApplyCloudVerdict(const Held& held, int verdict, const std::string& description,
                                         bool report, bool store) {
  const std::string& path = held.request.path;
  const ShieldSettings settings = ReadSettings();
  if (verdict != 0) {
    Log(path, kEventAllowed, description);
    if (settings.enableAlert == 1) {
      view_.ShowProtectionNotice("云安全防御系统发现可信文件，" + path + "(" + description + ")" +
                                 "，已放行。");
    }
    if (store) AppendDefenseRecord(path, held.fingerprint, description, DefenseList::White);
    return kStartAllowed;
  }
  Log(path, kEventBlocked, description);
  view_.ShowProtectionNotice("云安全防御系统发现病毒，" + path + "(" + description + ")" + "，已拦截。");
  if (report) cloud_.Report(MonitorReportPath(held.fingerprint), false);
  if (store) AppendDefenseRecord(path, held.fingerprint, description, DefenseList::Black);
  return kStartBlocked;
}

void StartDecider::RememberVerdict(const std::string& fingerprint, int verdict,
                                   const std::string& description) {
  if (fingerprint.size() != 32) return;  // a file that could not be read is no file to remember
  if (remembered_.insert_or_assign(fingerprint, RememberedVerdict{verdict, description}).second) {
    rememberedOrder_.push_back(fingerprint);
  }
  while (rememberedOrder_.size() > kMaxRememberedVerdicts) {
    remembered_.erase(rememberedOrder_.front());
    rememberedOrder_.pop_front();
  }
}

bool StartDecider::AnswerPrompt(uint32_t requestId, bool run, bool remember) {
  const NoYieldScope noYield;
  auto it = prompts_.find(requestId);
  if (it == prompts_.end()) return false;
  const Held held = std::move(it->second);
  prompts_.erase(it);
  const std::string& path = held.request.path;
  const DefenseList list = run ? DefenseList::White : DefenseList::Black;
  if (remember) AppendDefenseRecord(path, held.fingerprint, "", list);
  Reply(requestId, run ? kStartAllowed : kStartBlocked);
  Log(path, run ? kEventAllowed : kEventBlocked, kRemarkManual);
  if (ReadSettings().cloud == 1) cloud_.Report(CloudAnswerPath(held.fingerprint, path, run, remember), true);
  return true;
}

void StartDecider::RequestExpired(uint32_t requestId) {
  std::optional<Held> held;
  if (auto it = prompts_.find(requestId); it != prompts_.end()) {
    held = std::move(it->second);
    prompts_.erase(it);
    view_.CloseStartPrompt(requestId);
  } else {
    for (auto c = cloudWaiting_.begin(); c != cloudWaiting_.end(); ++c) {
      if (c->second.requestId != requestId) continue;
      held = std::move(c->second);
      cloudWaiting_.erase(c);  // its answer, when it comes, finds nothing
      break;
    }
  }
  if (held) Log(held->request.path, kEventAllowed, kRemarkTimedOut);
}

bool StartDecider::WaitForCloudAnswer(std::chrono::milliseconds limit) {
  return cloud_.WaitForAnswer(limit);
}

std::unique_ptr<StartDecider> InstallStartDecision(ShieldLog& log, DefenseView& view) {
  auto decider = std::make_unique<StartDecider>(log, view);
  decider->InstallAsGuardHandler();
  return decider;
}

}  // namespace zq
