#include "platform/Yield.h"

#include <atomic>
#include <thread>
#include <utility>

namespace zq {
namespace {
std::function<void()>& Handler() {
  static std::function<void()> handler;
  return handler;
}

// The thread that installed the handler: the one with the event loop.
std::atomic<std::thread::id>& Owner() {
  static std::atomic<std::thread::id> owner{};
  return owner;
}
}  // namespace

void Yield() {
  // A worker thread has no event loop to turn, and the handler is not its to
  // touch: only the installing thread runs it.
  if (Owner().load(std::memory_order_acquire) != std::this_thread::get_id()) return;
  // Copy first: the handler may replace itself while it runs.
  if (auto handler = Handler()) handler();
}

std::function<void()> SetYieldHandler(std::function<void()> handler) {
  auto previous = std::exchange(Handler(), std::move(handler));
  Owner().store(std::this_thread::get_id(), std::memory_order_release);
  return previous;
}

}  // namespace zq
