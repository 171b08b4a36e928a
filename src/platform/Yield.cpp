#include "platform/Yield.h"

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace zq {
namespace {
// Shared, so that a handler that replaces itself while it runs lives until
// it returns, and one with state keeps it from call to call.
std::shared_ptr<std::function<void()>>& Handler() {
  static std::shared_ptr<std::function<void()>> handler;
  return handler;
}

// The thread that installed the handler: the one with the event loop.
std::atomic<std::thread::id>& Owner() {
  static std::atomic<std::thread::id> owner{};
  return owner;
}

thread_local int t_noYieldDepth = 0;
}  // namespace

NoYieldScope::NoYieldScope() {
  ++t_noYieldDepth;
}

NoYieldScope::~NoYieldScope() {
  --t_noYieldDepth;
}

void Yield() {
  // A worker thread has no event loop to turn, and the handler is not its to
  // touch: only the installing thread runs it.
  if (Owner().load(std::memory_order_acquire) != std::this_thread::get_id()) return;
  if (t_noYieldDepth > 0) return;
  if (const auto handler = Handler()) (*handler)();
}

std::function<void()> SetYieldHandler(std::function<void()> handler) {
  auto next = handler ? std::make_shared<std::function<void()>>(std::move(handler)) : nullptr;
  const auto previous = std::exchange(Handler(), std::move(next));
  Owner().store(std::this_thread::get_id(), std::memory_order_release);
  return previous ? *previous : std::function<void()>();
}

}  // namespace zq
