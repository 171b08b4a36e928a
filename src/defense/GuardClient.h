#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zq {

// The program's side of zq-guard. Single-threaded: everything here is called
// from the thread that runs the event loop.

// Decides one start request. Receives the request's id and its payload (path
// "$" command line "$"). Returns kStartAllowed (915) or kStartBlocked (0) to
// answer at once, or nullopt to answer later with AnswerGuardRequest, so a
// decision can wait for a window without a nested event loop. Any other
// number blocks the start.
using GuardRequestHandler =
    std::function<std::optional<uint32_t>(uint32_t requestId, std::string_view payload)>;

// Installs the dispatch function for start requests; an empty function
// restores the default, which lets every start go on (915). Returns the
// previous handler.
GuardRequestHandler SetGuardRequestHandler(GuardRequestHandler handler);

// Called when the guard let a request go on without waiting any longer for
// the answer (the program took too long); the request is no longer open. An
// empty function restores the default, which ignores this. Returns the
// previous handler.
using GuardExpiryHandler = std::function<void(uint32_t requestId)>;
GuardExpiryHandler SetGuardExpiryHandler(GuardExpiryHandler handler);

// Answers a request whose dispatch is still open (deferred, or still running
// in an outer call); any reply other than 915 blocks the start. False when
// the request is unknown, already answered, expired, or the connection it
// came on is gone.
bool AnswerGuardRequest(uint32_t requestId, uint32_t reply);

// Socket of zq-guard: the override if one is set, else $ZQ_GUARD_SOCKET, else
// kGuardSocketPath. An empty text removes the override.
std::string GuardSocketPath();
void SetGuardSocketPath(const std::string& path);

// Active defense. On: connects to zq-guard and registers this process; true
// when the guard accepted the registration (false when there is no guard or
// it refused; the program then runs without active defense). Off:
// deregisters and disconnects; always false.
bool SetVevezoRezezad(bool on);

// Where active defense stands, as the windows show it.
enum class GuardLink {
  kOff,        // switched off (or never switched on)
  kConnected,  // registered: starts are asked about
  kNoGuard,    // no guard answers on the socket
  kRefused,    // the guard refused this program (another program of this user
               // is registered, or this one is not the program it accepts)
  kLost,       // registered, until the connection broke
};
GuardLink CurrentGuardLink();

// When to try registering again after a failed attempt or a lost
// connection: every second for the first ten tries (a restarting guard is
// back within a few), then twice as long each time, at most every 30 s.
class GuardRetrySchedule {
 public:
  static constexpr int kQuickTries = 10;
  static constexpr int kQuickMs = 1000;
  static constexpr int kLongestMs = 30000;
  // Milliseconds until the next try; each call counts one try.
  int NextDelayMs();
  // Registered again: the next failure starts quickly again.
  void Reset() { tries_ = 0; }

 private:
  int tries_ = 0;
};

// Self-protection. On: makes this process non-dumpable, so that another
// process of the same user can neither attach a debugger nor read its memory;
// true when that worked. Off: makes it dumpable again; always true.
bool SetVaroZevav(bool on);

// The connection to zq-guard while registered, else -1. The event loop
// watches it for reading and calls ProcessGuardMessages() when it is ready.
int GuardSocketFd();

// Handles the frames that are waiting on the connection: each start request
// is marked taken, handed to the dispatch function and answered, unless the
// dispatch deferred it, or the guard has stopped waiting for it already (its
// expiry follows it on the connection; such a request is passed over). Reads one frame at a time, so a
// dispatch function that yields to the event loop can take and answer later requests (nested) before its own.
// A broken connection ends active defense (GuardSocketFd() becomes -1) and forgets the requests still open.
void ProcessGuardMessages();

}  // namespace zq
