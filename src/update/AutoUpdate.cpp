/*
 * Counts the clock seconds the automatic update has waited, reads the interval at each tick and
 * starts the update run once the period is over. Load sets the enabled state and the starting
 * point; Tick does nothing until Load has enabled it. CountdownText formats the seconds left for
 * display.
 */
#include "update/AutoUpdate.h"

#include <algorithm>
#include <string>
#include <utility>

#include "storage/Settings.h"
#include "update/UpdateRun.h"

namespace zq {

std::int64_t AutoUpdatePeriodSeconds(int hours) {
  // Zero or negative hours would start a run at every tick.
  if (hours < 1) {
    // Example: 0 hours falls back to the shipped interval, or to 1 if that cannot be parsed; 3
    // hours gives 10800 seconds.
    hours = ParseSettingInteger(DescribeSetting(SettingKey::AutoUpdateInterval).shipped).value_or(1);
  }
  return static_cast<std::int64_t>(hours) * 3600;
}

AutoUpdateTimer::AutoUpdateTimer(UpdateRun& run, AutoUpdateView& view, std::function<std::int64_t()> clock)
    : run_(run), view_(view), clock_(std::move(clock)) {}

bool AutoUpdateTimer::Load() {
  enabled_ = Settings::Live().Switch(SettingKey::AutoUpdate);
  view_.ShowAutoUpdateState(enabled_ ? "已启用" : "未启用");
  // Counting restarts from the moment of load, so the first tick adds only the time since then.
  counter_ = 0;
  lastTick_ = clock_();
  return enabled_;
}

void AutoUpdateTimer::Tick() {
  if (!enabled_) return;
  const std::int64_t now = clock_();
  // Elapsed time is added, so ticks two seconds apart add 2. A clock going backwards adds 0.
  counter_ += std::max<std::int64_t>(now - lastTick_, 0);
  lastTick_ = now;
  const std::int64_t period =
      AutoUpdatePeriodSeconds(Settings::Live().Number(SettingKey::AutoUpdateInterval));
  // A period shortened below the count shows 0 and runs at once.
  view_.ShowTimeLeft(CountdownText(period - counter_));
  if (counter_ < period) return;
  // Example: period 3600, counter 3601: the counter resets to 0, dropping the extra second.
  counter_ = 0;
  // The counter restarts even when a run is in progress, so the next try comes a full period
  // later.
  if (!run_.Running()) run_.Run();
}

std::string CountdownText(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(seconds, 0);
  // Example: 3725 gives "1小时2分5秒", 3605 gives "1小时0分5秒" (minutes shown whenever hours are), and 45
  // gives "45秒".
  const std::int64_t hours = seconds / 3600;
  const std::int64_t minutes = seconds % 3600 / 60;
  std::string text;
  if (hours > 0) text += std::to_string(hours) + "小时";
  if (hours > 0 || minutes > 0) text += std::to_string(minutes) + "分";
  return text + std::to_string(seconds % 60) + "秒";
}

}  // namespace zq
