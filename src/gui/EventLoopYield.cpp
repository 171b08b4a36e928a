#include "gui/EventLoopYield.h"

#include <QCoreApplication>
#include <optional>

#include "platform/Yield.h"

namespace zq {

void InstallEventLoopYield(std::chrono::milliseconds interval) {
  SetYieldHandler([interval, last = std::optional<std::chrono::steady_clock::time_point>()]() mutable {
    if (last && std::chrono::steady_clock::now() - *last < interval) return;
    QCoreApplication::processEvents();
    // Counted from the end of the turn: a long turn still leaves the scan
    // its share.
    last = std::chrono::steady_clock::now();
  });
}

}  // namespace zq
