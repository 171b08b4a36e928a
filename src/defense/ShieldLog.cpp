/*
 * Keeps the shield log as a bounded deque whose numbers only grow until Clear resets them, and
 * formats the local time for new rows.
 */
#include "defense/ShieldLog.h"

#include <algorithm>
#include <ctime>

namespace zq {

const ShieldLogRow& ShieldLog::Add(std::string time, std::string program, std::string event,
                                   std::string remark, std::string iconKey) {
  // Dropping the front keeps the deque at kMaxRows and its numbers ascending, which the
  // lower_bound in Remove relies on.
  if (rows_.size() >= kMaxRows) rows_.pop_front();
  rows_.push_back(ShieldLogRow{++lastId_, std::move(time), std::move(program), std::move(event),
                               std::move(remark), std::move(iconKey)});
  return rows_.back();
}

bool ShieldLog::Remove(int64_t id) {
  // Rows are in ascending number order.
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), id,
                                   [](const ShieldLogRow& row, int64_t n) { return row.id < n; });
  if (it == rows_.end() || it->id != id) return false;
  rows_.erase(it);
  return true;
}

void ShieldLog::Clear() {
  rows_.clear();
  lastId_ = 0;
}

std::string ShieldLogTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The log is written on the one event-loop thread only.
  if (const std::tm* t = std::localtime(&now)) local = *t;
  char buffer[32];
  // strftime returns 0 when the text does not fit the buffer, and that gives an empty string.
  const size_t n = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S", &local);
  return std::string(buffer, n);
}

}  // namespace zq
