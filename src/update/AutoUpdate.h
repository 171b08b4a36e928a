#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Clock.h"
#include "update/UpdateViews.h"

namespace zq {

class UpdateRun;

// The automatic update: while the program runs, the update run is started
// every [Update] AutoUpdateIntervel hours, and the seconds left are shown.
// The host calls Tick about once a second; the counter follows the clock, so
// a late or missed tick shifts nothing.
class AutoUpdateTimer {
 public:
  // `clock` gives whole seconds of a clock that only moves forward.
  AutoUpdateTimer(UpdateRun& run, AutoUpdateView& view, std::function<std::int64_t()> clock = ClockSeconds);

  // Window load: reads [Update] AutoUpdate once (a change takes effect at the
  // next start), shows "已启用" or "未启用" and starts counting from 0. True
  // when the host's one-second timer should run.
  bool Load();

  // One tick: counts the seconds since the last one, shows the seconds left
  // (AutoUpdateIntervel is read at every tick) and, once the period is over,
  // starts from 0 and runs the update, unless a run is already in progress
  // (the due run is then skipped). Does nothing when automatic update is off.
  void Tick();

  std::int64_t Counter() const { return counter_; }

 private:
  UpdateRun& run_;
  AutoUpdateView& view_;
  std::function<std::int64_t()> clock_;
  bool enabled_ = false;
  std::int64_t counter_ = 0;
  std::int64_t lastTick_ = 0;
};

// The time left as the countdown shows it: "2小时58分37秒", "58分37秒",
// "37秒"; the larger units only once they are not zero. Below 0 reads "0秒".
std::string CountdownText(std::int64_t seconds);

// Seconds between two automatic runs for AutoUpdateIntervel `hours`; less
// than one hour counts as the shipped interval.
std::int64_t AutoUpdatePeriodSeconds(int hours);

}  // namespace zq
