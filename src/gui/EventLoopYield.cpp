#include "gui/EventLoopYield.h"

#include <QCoreApplication>
#include <chrono>

#include "platform/Yield.h"

namespace zq {
namespace {

// Two hundred turns a second keep the window responsive to the eye and hand.
constexpr auto kTurnInterval = std::chrono::milliseconds(5);

}  // namespace

void InstallEventLoopYield() {
  SetYieldHandler([last = std::chrono::steady_clock::time_point{}]() mutable {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < kTurnInterval) return;
    last = now;
    QCoreApplication::processEvents();
  });
}

}  // namespace zq
