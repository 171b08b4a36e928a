#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "scan/ScanRunView.h"
#include "scan/ScanViews.h"

namespace zq {

// Carries what a run reports from the run's thread to the window's thread.
// The run thread sees an ordinary set of views; the window thread calls
// Deliver now and then and the real views receive everything that happened
// since, in order: result rows and context-menu rows as they came, the
// panel's labels as they stand now (a label shown a thousand times between
// two deliveries is drawn once). A question for the user makes the run
// thread wait for the answer, which the window gives without waiting.
class RunRelay : public ScanProgressView,
                 public ScanResultList,
                 public AlertQuestion,
                 public RightClickResultList {
 public:
  // `wake` (any thread) asks the window thread for a Deliver soon; it is
  // called for what should not wait for the next regular delivery: a
  // question and the end of the run.
  explicit RunRelay(std::function<void()> wake = {}) : wake_(std::move(wake)) {}
  void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }

  // A new run: nothing pending, no rows, not finished, not stopped.
  void Reset();

  // The run thread's views.
  void ShowScannedCount(const std::string& text) override;
  void ShowVirusCount(const std::string& text) override;
  void ShowTimeUsed(const std::string& text) override;
  void ShowCurrentFile(const std::string& text) override;
  int ResultRowCount() const override { return resultRows_; }
  void AddResultRow(const std::string& id, const std::string& path, const std::string& name,
                    const std::string& outcome) override;
  // Waits until the window has the answer, or the run is stopped (then: as
  // if the alert was closed, Ignore).
  AlertChoice AskAlert(const std::string& path, const std::string& name) override;
  int RightClickRowCount() const override { return rightClickRows_; }
  void AddRightClickRow(const std::string& id, const std::string& path, const std::string& verdict) override;

  // The run thread is done: nothing more will be reported.
  void Finish();
  // The run stops (any thread): a question waiting is answered Ignore.
  void Cancel();

  // The window thread: hands everything pending to `view` (and the rows of
  // the context-menu list to `rightClick`, when there is one); a question
  // goes to view.AskAlertLater. True once the run thread has finished and
  // all it reported has been delivered.
  bool Deliver(ScanRunView& view, RightClickResultList* rightClick);
  // Waits until something is pending or `limit` has passed.
  void WaitForNews(std::chrono::milliseconds limit);
  // Waits until the run thread has finished or `limit` has passed; true
  // when it has finished.
  bool WaitForFinish(std::chrono::milliseconds limit);

 private:
  struct Row {
    bool rightClick = false;
    std::string id, path, name, outcome;
  };
  struct Question {
    uint64_t number = 0;
    std::string path, name;
    bool shown = false;
    std::optional<AlertChoice> answer;
  };
  void Answer(uint64_t number, AlertChoice choice);
  void Changed();

  std::function<void()> wake_;
  // Counted on the run thread: the rows it numbers are its own.
  int resultRows_ = 0;
  int rightClickRows_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Row> rows_;
  std::optional<std::string> scanned_, viruses_, timeUsed_, currentFile_;
  std::optional<Question> question_;
  uint64_t questions_ = 0;
  bool news_ = false;
  bool cancelled_ = false;
  bool finished_ = false;
};

}  // namespace zq
