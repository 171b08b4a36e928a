#include "gui/EventLoopYield.h"

#include <QCoreApplication>
#include <memory>
#include <optional>

#include "platform/Yield.h"

namespace zq {

void InstallEventLoopYield(std::chrono::milliseconds interval) {
  // Yield() calls a copy of the handler, so the time of the last turn lives
  // outside it.
  auto last = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
  SetYieldHandler([interval, last] {
    if (*last && std::chrono::steady_clock::now() - **last < interval) return;
    QCoreApplication::processEvents();
    // Counted from the end of the turn: a long turn still leaves the scan
    // its share.
    *last = std::chrono::steady_clock::now();
  });
}

}  // namespace zq
