/*
 * Runs cloud questions and reports on worker threads, with at most kMaxRunning running and up to
 * kMaxWaiting more queued. Ask and Report wrap their call in a Work and pass it to Start. After
 * each job, a worker takes the oldest waiting job under mutex_ instead of exiting, so queued work
 * needs no new thread. A worker that exits records its id in finished_, and Reap, which Start and
 * TakeAnswers call, joins those threads. Answers collect in answers_ until TakeAnswers swaps them
 * out, and wake_ and queued_ announce each one.
 */
#include "defense/CloudQuestions.h"

#include <algorithm>

#include "defense/CloudClient.h"

namespace zq {

CloudQuestions::CloudQuestions(Wake wake) : wake_(std::move(wake)) {}

CloudQuestions::~CloudQuestions() {
  // The threads are moved out and joined only after the lock is released, because each worker
  // needs mutex_ to finish. stopping_ makes a running worker exit after its current job instead of
  // taking more.
  std::list<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
    threads.swap(threads_);
  }
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
}

bool CloudQuestions::Start(Work work) {
  Reap();
  std::lock_guard lock(mutex_);
  if (running_ >= kMaxRunning) {
    if (waiting_.size() >= kMaxWaiting) return false;
    waiting_.push_back(std::move(work));
    return true;
  }
  ++running_;
  // A worker goes on with the requests waiting for their turn.
  threads_.emplace_back([this, run = std::move(work.run)]() mutable {
    for (;;) {
      run();
      std::lock_guard inner(mutex_);
      if (stopping_ || waiting_.empty()) {
        --running_;
        // A thread cannot join itself, so it leaves its id for Reap, and its std::thread stays in
        // threads_ until then.
        finished_.push_back(std::this_thread::get_id());
        return;
      }
      run = std::move(waiting_.front().run);
      waiting_.pop_front();
    }
  });
  return true;
}

std::vector<uint64_t> CloudQuestions::TakeBackWaitingQuestions() {
  std::vector<uint64_t> tokens;
  std::lock_guard lock(mutex_);
  // Reports carry no token and stay queued; only questions are removed, and their tokens keep
  // queue order.
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (!it->question) {
      ++it;
      continue;
    }
    tokens.push_back(*it->question);
    it = waiting_.erase(it);
  }
  return tokens;
}

// Joins the threads whose work is done, so they do not pile up.
void CloudQuestions::Reap() {
  std::list<std::thread> done;
  {
    std::lock_guard lock(mutex_);
    for (const auto id : finished_) {
      const auto it = std::find_if(threads_.begin(), threads_.end(),
                                   [id](const std::thread& t) { return t.get_id() == id; });
      if (it != threads_.end()) done.splice(done.end(), threads_, it);
    }
    finished_.clear();
  }
  for (auto& t : done) t.join();
}

bool CloudQuestions::Ask(uint64_t token, const std::string& url) {
  // The address is fixed here, so the answer is judged by where it was asked.
  const std::string full = CloudRequestUrl(url);
  return Start({[this, token, full] {
                  bool authenticated = false;
                  std::string reply = QueryCloudShield(full, &authenticated);
                  {
                    std::lock_guard lock(mutex_);
                    answers_.push_back({token, std::move(reply), authenticated});
                  }
                  // The host hears of it before a waiting test or benchmark does.
                  if (wake_) wake_();
                  queued_.notify_all();
                },
                token});
}

bool CloudQuestions::Report(const std::string& url, bool query) {
  return Start({[url, query] {
                  if (query) {
                    QueryCloudShield(url);
                  } else {
                    SendMonitorReport(url);
                  }
                },
                std::nullopt});
}

std::deque<CloudQuestions::Answer> CloudQuestions::TakeAnswers() {
  std::deque<Answer> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(answers_);
  }
  Reap();
  return taken;
}

bool CloudQuestions::WaitForAnswer(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate also covers an answer queued before the wait began and spurious wakeups.
  return queued_.wait_for(lock, limit, [this] { return !answers_.empty(); });
}

size_t CloudQuestions::Running() const {
  std::lock_guard lock(mutex_);
  return running_ + waiting_.size();
}

}  // namespace zq
