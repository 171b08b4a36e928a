/*
 * Carries reports between two threads: the run thread calls the view overrides, which store under
 * mutex_ and mark news, and the window thread calls Deliver, which takes everything pending under
 * the lock and hands it to the real views after letting go. Rows pile up in order, while each
 * label keeps only its latest text. AskAlert blocks on changed_ until Answer, reached through the
 * callback Deliver gives to AskAlertLater, fills in the answer or Cancel sets cancelled_. Finish
 * sets finished_, which Deliver reports back.
 */
#include "scan/RunRelay.h"

#include <utility>

namespace zq {

// questions_ is not cleared, so question numbers keep rising from run to run, and a late answer
// meant for an earlier run never matches a new question.
void RunRelay::Reset() {
  std::lock_guard lock(mutex_);
  resultRows_ = 0;
  rightClickRows_ = 0;
  rows_.clear();
  scanned_.reset();
  viruses_.reset();
  timeUsed_.reset();
  currentFile_.reset();
  question_.reset();
  news_ = false;
  cancelled_ = false;
  finished_ = false;
}

// Every caller holds mutex_. All waiters share changed_, so notify_all wakes each of them to test
// its own condition.
void RunRelay::Changed() {
  news_ = true;
  changed_.notify_all();
}

void RunRelay::ShowScannedCount(const std::string& text) {
  std::lock_guard lock(mutex_);
  scanned_ = text;
  Changed();
}

void RunRelay::ShowVirusCount(const std::string& text) {
  std::lock_guard lock(mutex_);
  viruses_ = text;
  Changed();
}

void RunRelay::ShowTimeUsed(const std::string& text) {
  std::lock_guard lock(mutex_);
  timeUsed_ = text;
  Changed();
}

void RunRelay::ShowCurrentFile(const std::string& text) {
  std::lock_guard lock(mutex_);
  currentFile_ = text;
  Changed();
}

void RunRelay::AddResultRow(const std::string& id, const std::string& path, const std::string& name,
                            const std::string& outcome) {
  // This counter is outside the lock; only the run thread writes it and reads it through
  // ResultRowCount.
  ++resultRows_;
  std::lock_guard lock(mutex_);
  rows_.push_back(Row{.rightClick = false, .id = id, .path = path, .name = name, .outcome = outcome});
  Changed();
}

void RunRelay::AddRightClickRow(const std::string& id, const std::string& path, const std::string& verdict) {
  ++rightClickRows_;
  std::lock_guard lock(mutex_);
  rows_.push_back(Row{.rightClick = true, .id = id, .path = path, .name = verdict, .outcome = ""});
  Changed();
}

AlertChoice RunRelay::AskAlert(const std::string& path, const std::string& name) {
  std::unique_lock lock(mutex_);
  if (cancelled_) return AlertChoice::Ignore;
  const uint64_t number = ++questions_;
  question_ = Question{.number = number, .path = path, .name = name, .shown = false, .answer = std::nullopt};
  Changed();
  // wake_ runs without the lock, so anything it calls can take mutex_.
  lock.unlock();
  if (wake_) wake_();
  lock.lock();
  changed_.wait(lock, [&] { return cancelled_ || (question_ && question_->answer); });
  // A stop wins over an answer that came with it: nothing is acted on once
  // the run was told to stop.
  const AlertChoice choice =
      !cancelled_ && question_ && question_->answer ? *question_->answer : AlertChoice::Ignore;
  // Clearing the question keeps Deliver from passing it on again and makes any later Answer with
  // this number do nothing.
  question_.reset();
  return choice;
}

void RunRelay::Answer(uint64_t number, AlertChoice choice) {
  std::lock_guard lock(mutex_);
  // An answer to a question withdrawn (the run stopped) changes nothing.
  if (cancelled_ || !question_ || question_->number != number || question_->answer) return;
  question_->answer = choice;
  changed_.notify_all();
}

void RunRelay::Finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    Changed();
  }
  // As in AskAlert, wake_ runs only after the lock is let go.
  if (wake_) wake_();
}

void RunRelay::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  // news_ is left unset: this only wakes a waiting AskAlert, and WaitForNews keeps waiting.
  changed_.notify_all();
}

bool RunRelay::Deliver(ScanRunView& view, RightClickResultList* rightClick) {
  std::unique_lock lock(mutex_);
  std::vector<Row> rows;
  rows.swap(rows_);
  auto scanned = std::exchange(scanned_, std::nullopt);
  auto viruses = std::exchange(viruses_, std::nullopt);
  auto timeUsed = std::exchange(timeUsed_, std::nullopt);
  auto currentFile = std::exchange(currentFile_, std::nullopt);
  std::optional<Question> ask;
  // The question stays pending across deliveries; shown hands it to the window only once.
  if (question_ && !question_->shown && !cancelled_) {
    question_->shown = true;
    ask = *question_;
  }
  news_ = false;
  // Read in the same locked section as the swap, so a true value means rows reported before Finish
  // are in this batch.
  const bool finished = finished_;
  // The views are called without the lock, so an alert callback that answers at once can take
  // mutex_ in Answer.
  lock.unlock();

  for (const Row& row : rows) {
    if (!row.rightClick) {
      view.AddResultRow(row.id, row.path, row.name, row.outcome);
    } else if (rightClick) {
      rightClick->AddRightClickRow(row.id, row.path, row.name);
    }
  }
  if (scanned) view.ShowScannedCount(*scanned);
  if (viruses) view.ShowVirusCount(*viruses);
  if (timeUsed) view.ShowTimeUsed(*timeUsed);
  if (currentFile) view.ShowCurrentFile(*currentFile);
  if (ask) {
    view.AskAlertLater(ask->path, ask->name,
                       [this, number = ask->number](AlertChoice choice) { Answer(number, choice); });
  }
  // What the run reported before it finished has all been handed on above:
  // the run thread adds nothing after Finish.
  return finished;
}

void RunRelay::WaitForNews(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [this] { return news_; });
}

bool RunRelay::WaitForFinish(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return finished_; });
}

}  // namespace zq
