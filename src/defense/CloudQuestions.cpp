#include "defense/CloudQuestions.h"

#include <algorithm>

#include "defense/CloudClient.h"

namespace zq {

CloudQuestions::CloudQuestions(Wake wake) : wake_(std::move(wake)) {}

CloudQuestions::~CloudQuestions() {
  std::list<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
}

bool CloudQuestions::Start(std::function<void()> work) {
  Reap();
  std::lock_guard lock(mutex_);
  if (running_ >= kMaxRunning) return false;
  ++running_;
  threads_.emplace_back([this, work = std::move(work)] {
    work();
    std::lock_guard inner(mutex_);
    --running_;
    finished_.push_back(std::this_thread::get_id());
  });
  return true;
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
  return Start([this, token, url] {
    std::string reply = QueryCloudShield(url);
    {
      std::lock_guard lock(mutex_);
      answers_.push_back({token, std::move(reply)});
    }
    // The host hears of it before a waiting test or benchmark does.
    if (wake_) wake_();
    queued_.notify_all();
  });
}

bool CloudQuestions::Report(const std::string& url, bool query) {
  return Start([url, query] {
    if (query) {
      QueryCloudShield(url);
    } else {
      SendMonitorReport(url);
    }
  });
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
  return queued_.wait_for(lock, limit, [this] { return !answers_.empty(); });
}

size_t CloudQuestions::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace zq
