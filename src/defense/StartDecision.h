#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "defense/CloudQuestions.h"
#include "defense/DefenseLists.h"
#include "defense/DefenseView.h"
#include "defense/ShieldLog.h"

namespace zq {

// Shield-log remarks of the start decision.
inline constexpr char kRemarkLargeFile[] = "安全文件";
inline constexpr char kRemarkWhiteList[] = "白名单文件";
inline constexpr char kRemarkBlackList[] = "黑名单文件";
inline constexpr char kRemarkNormalLevel[] = "防护级别：正常，未实施拦截";
inline constexpr char kRemarkSystemProgram[] = "防护级别：严格，系统程序（属于 root，仅 root 可改），未询问";
inline constexpr char kRemarkManual[] = "手动操作";
inline constexpr char kRemarkTimedOut[] = "超时未决定，已放行";

// A start request as the payload carries it: path "$" command line "$".
struct StartRequest {
  std::string path;         // before the first "$" ("" without any "$")
  std::string commandLine;  // up to the second "$", cut at NUL and trimmed
};
StartRequest ParseStartRequest(std::string_view payload);

// Files larger than this start without being read.
inline constexpr uint64_t kLargeFileBytes = 15ull * 1024 * 1024;
// After a cloud question without a usable answer, the cloud is skipped this long.
inline constexpr int64_t kCloudQuietSeconds = 60;
// Cloud verdicts kept for the session (by fingerprint), the oldest dropped first.
inline constexpr size_t kMaxRememberedVerdicts = 4096;

// Decides program starts: the program itself, large files, the black and
// white lists, the local signatures, the cloud, the protection level; the
// first step that reaches a verdict ends the chain. Single-threaded: every
// call comes from the event-loop thread. A start that needs the cloud or the
// user is answered later, by its request id, through `answer`, so no request
// ever waits for another.
class StartDecider {
 public:
  // Sends the reply to a deferred request; AnswerGuardRequest by default.
  using Answer = std::function<bool(uint32_t requestId, uint32_t reply)>;

  StartDecider(ShieldLog& log, DefenseView& view, Answer answer = {});
  ~StartDecider();
  StartDecider(const StartDecider&) = delete;
  StartDecider& operator=(const StartDecider&) = delete;

  // Makes Decide the guard client's request handler until this object dies.
  void InstallAsGuardHandler();

  // Decides one request: kStartAllowed or kStartBlocked, or nullopt when the
  // answer comes later (a cloud question is out, or a prompt is open).
  std::optional<uint32_t> Decide(uint32_t requestId, std::string_view payload);

  // The answer of the prompt of `requestId` (运行: run; "记住本操作": remember):
  // stores the remembered record, replies, logs "手动操作" and reports to the
  // cloud when cloud security is on. False when no prompt of that id is
  // waiting (a second click, an unknown id).
  bool AnswerPrompt(uint32_t requestId, bool run, bool remember);

  // The guard let `requestId` go on without its answer: closes its prompt
  // or forgets its cloud question, and logs the start as allowed.
  void RequestExpired(uint32_t requestId);

  // Finishes the requests whose cloud answers have come in. Event-loop thread.
  void TakeCloudAnswers();
  // Waits for a cloud answer to come in (tests, benchmarks); true when one did.
  bool WaitForCloudAnswer(std::chrono::milliseconds limit);
  // Requests waiting for the cloud or for their prompt.
  size_t Waiting() const { return cloudWaiting_.size() + prompts_.size(); }
  // Reports and questions still on the wire.
  size_t CloudRunning() const { return cloud_.Running(); }
  // How often the list file was parsed (the cache is keyed by its stamp).
  int64_t ListLoads() const { return lists_.Loads(); }

 private:
  struct Held {
    uint32_t requestId = 0;
    StartRequest request;
    std::string fingerprint;
  };
  struct ShieldSettings {
    int enableAlert = 1;
    int cloud = 0;
    bool highLevel = false;
  };

  void Log(const std::string& program, const char* event, const std::string& remark);
  const ShieldSettings& ReadSettings();
  // The steps after the cloud; returns the reply or nullopt for a prompt.
  std::optional<uint32_t> DecideByLevel(Held held);
  void FinishCloud(Held held, const std::string& reply, bool authenticated);
  // Logs, shows, reports and (when `store`) lists a cloud verdict; the reply.
  uint32_t ApplyCloudVerdict(const Held& held, int verdict, const std::string& description, bool report,
                             bool store);
  void RememberVerdict(const std::string& fingerprint, int verdict, const std::string& description);
  void Reply(uint32_t requestId, uint32_t reply);
  bool IsOwnProgram(const std::string& path) const;

  ShieldLog& log_;
  DefenseView& view_;
  Answer answer_;
  DefenseListIndex lists_;
  ShieldSettings settings_;
  std::optional<FileStatus> settingsStamp_;
  bool settingsLoaded_ = false;
  bool installed_ = false;
  int64_t cloudQuietUntil_ = 0;
  bool cloudQuiet_ = false;
  uint64_t nextToken_ = 1;
  std::unordered_map<uint64_t, Held> cloudWaiting_;
  std::unordered_map<uint32_t, Held> prompts_;
  // Verdicts of unauthenticated cloud answers: advice for this session only.
  struct RememberedVerdict {
    int verdict = 0;
    std::string description;
  };
  std::unordered_map<std::string, RememberedVerdict> remembered_;
  std::deque<std::string> rememberedOrder_;
  // Last: its destructor waits for the workers, which may still wake the view.
  CloudQuestions cloud_;
};

// True for a regular file that belongs to root and that only root can
// change: neither it nor any folder above it is writable by anyone else.
bool IsRootOnlyProgram(const std::string& path);

// Creates the decision for the desktop program's shield log and view and
// installs it as the guard client's request handler. Destroying the result
// restores the default handler (every start allowed).
std::unique_ptr<StartDecider> InstallStartDecision(ShieldLog& log, DefenseView& view);

}  // namespace zq
