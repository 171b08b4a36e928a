#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace zq {

// Events of the shield log.
inline constexpr char kEventAllowed[] = "放行";
inline constexpr char kEventBlocked[] = "阻止";

// One decision of active defense as the shield page lists it.
struct ShieldLogRow {
  int64_t id = 0;
  std::string time;     // local date and time, "2026/12/12 13:20:11"
  std::string program;  // the path as it came in the start request
  std::string event;    // kEventAllowed or kEventBlocked
  std::string remark;
  // What the row's small icon shows: the path of the file whose icon it is.
  // Kept with the row, so removing rows never gives a row another's icon.
  std::string iconKey;
};

// The in-memory shield log: the newest kMaxRows rows, oldest first. Numbers
// go on from the last one issued, also after rows were dropped or removed,
// until the log is emptied; then they start at 1 again.
class ShieldLog {
 public:
  static constexpr size_t kMaxRows = 10000;

  // Appends a row with the next number and returns it; the oldest row is
  // dropped when the log is full.
  const ShieldLogRow& Add(std::string time, std::string program, std::string event, std::string remark,
                          std::string iconKey);

  const std::deque<ShieldLogRow>& Rows() const { return rows_; }
  size_t Size() const { return rows_.size(); }

  // Removes the row with this number; false when there is none.
  bool Remove(int64_t id);
  // Empties the log; the next row is number 1.
  void Clear();

 private:
  std::deque<ShieldLogRow> rows_;
  int64_t lastId_ = 0;
};

// The current local date and time in the shield log's form.
std::string ShieldLogTimeNow();

}  // namespace zq
