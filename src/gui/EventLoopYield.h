#pragma once

#include <chrono>

namespace zq {

// Makes Yield() give the Qt event loop a turn. A scan yields before every
// folder entry, module and section, far more often than anyone can see: a
// turn is only taken when a few milliseconds have passed since the last one,
// so timers, Stop and repaints are served promptly without paying for an
// event-loop pass on every file. The first yield always takes a turn.
void InstallEventLoopYield(std::chrono::milliseconds interval = std::chrono::milliseconds(5));

}  // namespace zq
