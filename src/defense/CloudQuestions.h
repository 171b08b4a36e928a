#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zq {

// Cloud requests off the event-loop thread: each runs on a worker thread, so
// a slow or silent cloud server holds neither the event loop nor the other
// start requests. At most kMaxRunning run at once; the others wait their
// turn in order. Finished questions wait in a queue until the event-loop
// thread collects them with TakeAnswers().
class CloudQuestions {
 public:
  // One finished question: the token the caller gave and the answer of
  // QueryCloudShield ("" for no usable answer).
  struct Answer {
    uint64_t token = 0;
    std::string reply;
    // It came from a verified server (CloudAnswerAuthenticated).
    bool authenticated = false;
  };

  // Called on the worker thread each time an answer is queued; it must only
  // arrange for TakeAnswers() to run on the event-loop thread (post an event,
  // wake a descriptor).
  using Wake = std::function<void()>;

  explicit CloudQuestions(Wake wake = {});
  // Drops the requests still waiting and waits for those running (each is
  // bounded by the cloud client's limits); their answers are dropped.
  ~CloudQuestions();
  CloudQuestions(const CloudQuestions&) = delete;
  CloudQuestions& operator=(const CloudQuestions&) = delete;

  // At most this many requests run at once; at most kMaxWaiting more wait.
  static constexpr size_t kMaxRunning = 16;
  static constexpr size_t kMaxWaiting = 4096;

  // Runs QueryCloudShield(url) on a worker thread, at once or in its turn;
  // false when too many wait already.
  bool Ask(uint64_t token, const std::string& url);
  // Runs SendMonitorReport(url) (or the prompt's report through
  // QueryCloudShield) on a worker thread; nothing comes back. False when too
  // many wait already (the report is dropped).
  bool Report(const std::string& url, bool query);
  // Takes back the questions that have not started: their tokens, oldest
  // first. Their answers never come (the caller decides without the cloud).
  std::vector<uint64_t> TakeBackWaitingQuestions();

  // The answers queued so far, oldest first.
  std::deque<Answer> TakeAnswers();
  // Waits until an answer is queued or `limit` passes; true when one is.
  bool WaitForAnswer(std::chrono::milliseconds limit);
  // Questions and reports running or waiting.
  size_t Running() const;

 private:
  struct Work {
    std::function<void()> run;
    std::optional<uint64_t> question;  // the token of a question
  };
  bool Start(Work work);
  void Reap();

  Wake wake_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Answer> answers_;
  std::deque<Work> waiting_;
  bool stopping_ = false;
  size_t running_ = 0;
  // Threads that have finished their work but are not yet joined.
  std::list<std::thread> threads_;
  std::list<std::thread::id> finished_;
};

}  // namespace zq
