#include "scan/ScanPipeline.h"

#include <algorithm>
#include <utility>

#include "engine/PeCheck.h"

namespace zq {
void RunFileCheck(CheckedFile& check) {
  auto file = !check.folder ? ExaminedFile::OpenPath(check.path, check.followLink, &check.failure)
              : check.listedRegular
                  ? ExaminedFile::OpenListed(check.folder, check.name, &check.failure)
                  : ExaminedFile::Open(check.folder, check.name, check.followLink, &check.failure);
  check.opened = file.has_value();
  if (!file) return;
  check.found = CheckPeFile(file->Content());
  if (!check.found.empty()) check.file = std::move(file);
}

// One thread does everything, in order: the walk's own pace.
class ScanPipeline::InlineFeed : public Feed {
 public:
  InlineFeed(const std::atomic<bool>& stop, std::atomic<uint64_t>& walked) : stop_(stop), walked_(walked) {}
  void Check(std::unique_ptr<CheckedFile> check, std::function<void(CheckedFile&)> then) override {
    if (stop_) return;
    RunFileCheck(*check);
    if (stop_) return;
    then(*check);
  }
  void Step(std::function<void()> step) override {
    if (!stop_) step();
  }
  void Walked(uint64_t entries) override { walked_.fetch_add(entries, std::memory_order_relaxed); }

 private:
  const std::atomic<bool>& stop_;
  std::atomic<uint64_t>& walked_;
};

// The walk's side of the queue: slots gathered into batches, so the lock is
// taken once per batch rather than once per file.
class ScanPipeline::QueueFeed : public Feed {
 public:
  explicit QueueFeed(ScanPipeline& pipeline) : pipeline_(pipeline) {}
  ~QueueFeed() override { Flush(); }
  void Check(std::unique_ptr<CheckedFile> check, std::function<void(CheckedFile&)> then) override {
    Slot slot;
    slot.check = std::move(check);
    slot.then = std::move(then);
    Add(std::move(slot));
  }
  void Step(std::function<void()> step) override {
    Slot slot;
    slot.step = std::move(step);
    slot.ready = true;
    Add(std::move(slot));
    // A step is often a report the user waits for (a folder that cannot be
    // read): it is not held back behind files still to come.
    Flush();
  }
  void Walked(uint64_t entries) override {
    pipeline_.walked_.fetch_add(entries, std::memory_order_relaxed);
    // A folder has been listed: its files go to the workers now.
    Flush();
  }
  void Flush() {
    if (!batch_.empty()) pipeline_.Push(batch_);
  }

 private:
  void Add(Slot slot) {
    batch_.push_back(std::move(slot));
    if (batch_.size() >= kBatchSlots) Flush();
  }
  ScanPipeline& pipeline_;
  std::vector<Slot> batch_;
};

ScanPipeline::ScanPipeline(int workers, const std::atomic<bool>& stop, std::atomic<uint64_t>* walked)
    : workers_(std::max(workers, 1)), stop_(stop), walked_(walked ? *walked : ownWalked_) {}

ScanPipeline::~ScanPipeline() {
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

int ScanPipeline::DefaultWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min(cores, 64u));
}

void ScanPipeline::Wake() {
  std::lock_guard lock(mutex_);
  workCv_.notify_all();
  readyCv_.notify_all();
  spaceCv_.notify_all();
}

void ScanPipeline::Run(const std::function<void(Feed&)>& walk) {
  if (workers_ <= 1) {
    const CheckAbortScope abort(stop_);
    InlineFeed feed(stop_, walked_);
    walk(feed);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
    frontSeq_ = nextClaim_ = 0;
    walkDone_ = false;
  }
  for (int i = 0; i < workers_; ++i) threads_.emplace_back([this] { Work(); });
  threads_.emplace_back([this, &walk] {
    {
      QueueFeed feed(*this);
      walk(feed);
    }
    std::lock_guard lock(mutex_);
    walkDone_ = true;
    workCv_.notify_all();
    readyCv_.notify_all();
  });
  Consume();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
}

void ScanPipeline::Push(std::vector<Slot>& batch) {
  std::unique_lock lock(mutex_);
  // A stopped run drains the queue without taking anything, so there is
  // always room again soon.
  spaceCv_.wait(lock, [this] { return queue_.size() < kQueueSlots; });
  for (auto& slot : batch) queue_.push_back(std::move(slot));
  // One worker per claim's worth of files: waking every worker for a few
  // files costs more than it gains.
  if (batch.size() > kClaimSlots) {
    workCv_.notify_all();
  } else {
    workCv_.notify_one();
  }
  batch.clear();
  if (queue_.front().ready) readyCv_.notify_one();
}

void ScanPipeline::Work() {
  const CheckAbortScope abort(stop_);
  std::vector<Slot*> claimed;
  claimed.reserve(kClaimSlots);
  std::unique_lock lock(mutex_);
  for (;;) {
    // A few files at a time: the lock is taken, and the outcomes' thread
    // woken, once per few files rather than for each.
    claimed.clear();
    nextClaim_ = std::max(nextClaim_, frontSeq_);
    while (claimed.size() < kClaimSlots && nextClaim_ < frontSeq_ + queue_.size()) {
      Slot& candidate = queue_[nextClaim_ - frontSeq_];
      ++nextClaim_;
      if (candidate.check) claimed.push_back(&candidate);
    }
    if (claimed.empty()) {
      if (walkDone_) return;
      workCv_.wait(lock);
      continue;
    }
    // The slots stay where they are: the queue only grows at the back and
    // loses its front once the front is ready, which these are not yet.
    lock.unlock();
    for (Slot* slot : claimed) {
      if (!stop_.load(std::memory_order_relaxed)) RunFileCheck(*slot->check);
    }
    lock.lock();
    for (Slot* slot : claimed) slot->ready = true;
    if (queue_.front().ready) readyCv_.notify_one();
  }
}

void ScanPipeline::Consume() {
  std::unique_lock lock(mutex_);
  for (;;) {
    readyCv_.wait(
        lock, [this] { return (!queue_.empty() && queue_.front().ready) || (walkDone_ && queue_.empty()); });
    if (queue_.empty()) return;
    // Every ready slot at the front is taken where it lies, without the
    // lock: the walk only adds at the back (which moves no slot), and no
    // worker touches a slot once it is ready.
    size_t ready = 0;
    while (ready < queue_.size() && queue_[ready].ready) ++ready;
    std::vector<Slot*> taken;
    taken.reserve(ready);
    for (size_t i = 0; i < ready; ++i) taken.push_back(&queue_[i]);
    lock.unlock();
    for (Slot* slot : taken) {
      if (!stop_.load(std::memory_order_relaxed)) {
        if (slot->check) {
          slot->then(*slot->check);
        } else {
          slot->step();
        }
      }
      // Closed and freed here, not under the lock. Only what no other
      // thread looks at is touched: a file's slot was claimed long ago, and
      // a step's slot has no check to claim.
      if (slot->check) {
        slot->check.reset();
        slot->then = nullptr;
      } else {
        slot->step = nullptr;
      }
    }
    lock.lock();
    for (size_t i = 0; i < ready; ++i) queue_.pop_front();
    frontSeq_ += ready;
    spaceCv_.notify_one();
  }
}

}  // namespace zq
