#pragma once

#include <functional>

namespace zq {

// Gives the event loop one turn. Long jobs call this at fixed points; the
// desktop program installs a handler that processes pending events, while
// zqscan and most tests leave it a no-op. Only the thread that installed the
// handler runs it; on any other thread (a worker waiting for the network)
// Yield() does nothing.
void Yield();

// Installs the handler that Yield() calls; an empty function restores the
// no-op. Returns the previous handler so a scope can put it back.
std::function<void()> SetYieldHandler(std::function<void()> handler);

// While one lives, Yield() does nothing on this thread: for work that must
// not let other handlers run inside it (a start decision, which an exit, a
// scan or a dialog opened from a nested turn of the event loop would
// otherwise outlive or hold up).
class NoYieldScope {
 public:
  NoYieldScope();
  ~NoYieldScope();
  NoYieldScope(const NoYieldScope&) = delete;
  NoYieldScope& operator=(const NoYieldScope&) = delete;
};

}  // namespace zq
