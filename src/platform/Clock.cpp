/*
 * Reads whole seconds from the steady clock, or from a replaceable handler kept in a
 * function-local static. The wall clock reading never goes through the handler.
 */
#include "platform/Clock.h"

#include <chrono>

namespace zq {
namespace {
std::function<int64_t()>& Handler() {
  static std::function<int64_t()> handler;
  return handler;
}
}  // namespace

int64_t ClockSeconds() {
  if (Handler()) return Handler()();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::function<int64_t()> SetClockHandler(std::function<int64_t()> handler) {
  // The old handler is moved out and returned so that a caller can restore it later.
  auto previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

int64_t WallClockSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace zq
