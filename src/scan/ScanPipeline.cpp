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

// The walk's side of the queue: files gathered into chunks and chunks into
// batches, so the lock is taken once per batch rather than once per file.
class ScanPipeline::QueueFeed : public Feed {
 public:
  explicit QueueFeed(ScanPipeline& pipeline) : pipeline_(pipeline) {}
  ~QueueFeed() override { Flush(); }
  void Check(std::unique_ptr<CheckedFile> check, std::function<void(CheckedFile&)> then) override {
    if (chunk_.files.size() >= kChunkFiles) CloseChunk();
    chunk_.files.push_back(Item{std::move(check), std::move(then)});
  }
  void Step(std::function<void()> step) override {
    CloseChunk();
    Slot slot;
    slot.step = std::move(step);
    slot.ready = true;
    batch_.push_back(std::move(slot));
    // A step is often a report the user waits for (a folder that cannot be
    // read): it is not held back behind files still to come.
    Flush();
  }
  void Walked(uint64_t entries) override {
    // Counted only: handing on a folder's few files at once would cost a
    // wake-up of the threads per folder, more than checking them.
    pipeline_.walked_.fetch_add(entries, std::memory_order_relaxed);
  }
  void Flush() {
    CloseChunk();
    if (!batch_.empty()) pipeline_.Push(batch_);
  }

 private:
  void CloseChunk() {
    if (chunk_.files.empty()) return;
    batch_.push_back(std::move(chunk_));
    chunk_ = Slot{};
    chunk_.files.reserve(kChunkFiles);
    if (batch_.size() >= kBatchSlots) pipeline_.Push(batch_);
  }
  ScanPipeline& pipeline_;
  Slot chunk_;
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
    heldFiles_ = 0;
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
  size_t chunks = 0;
  for (auto& slot : batch) {
    if (!slot.files.empty()) ++chunks;
    queue_.push_back(std::move(slot));
  }
  batch.clear();
  // One worker per chunk, never more than there are.
  if (chunks > 1) {
    workCv_.notify_all();
  } else if (chunks == 1) {
    workCv_.notify_one();
  }
  if (queue_.front().ready) readyCv_.notify_one();
}

void ScanPipeline::Work() {
  const CheckAbortScope abort(stop_);
  std::unique_lock lock(mutex_);
  for (;;) {
    Slot* chunk = nullptr;
    if (heldFiles_ >= kMaxHeldFiles && !stop_.load(std::memory_order_relaxed)) {
      workCv_.wait(lock);
      continue;
    }
    nextClaim_ = std::max(nextClaim_, frontSeq_);
    while (!chunk && nextClaim_ < frontSeq_ + queue_.size()) {
      Slot& candidate = queue_[nextClaim_ - frontSeq_];
      ++nextClaim_;
      if (!candidate.files.empty()) chunk = &candidate;
    }
    if (!chunk) {
      if (walkDone_) return;
      workCv_.wait(lock);
      continue;
    }
    // The slot stays where it is: the queue only grows at the back and
    // loses its front once the front is ready, which this one is not yet.
    lock.unlock();
    size_t held = 0;
    for (Item& item : chunk->files) {
      if (stop_.load(std::memory_order_relaxed)) break;
      RunFileCheck(*item.check);
      if (item.check->file) ++held;
    }
    lock.lock();
    chunk->held = held;
    heldFiles_ += held;
    chunk->ready = true;
    if (chunk == &queue_.front()) readyCv_.notify_one();
  }
}

void ScanPipeline::Consume() {
  std::vector<Slot*> taken;
  std::unique_lock lock(mutex_);
  for (;;) {
    readyCv_.wait(
        lock, [this] { return (!queue_.empty() && queue_.front().ready) || (walkDone_ && queue_.empty()); });
    if (queue_.empty()) return;
    // Every ready slot at the front is taken where it lies, without the
    // lock: the walk only adds at the back (which moves no slot), and no
    // worker touches a slot once it is ready.
    size_t ready = 0, held = 0;
    while (ready < queue_.size() && queue_[ready].ready) held += queue_[ready++].held;
    taken.clear();
    for (size_t i = 0; i < ready; ++i) taken.push_back(&queue_[i]);
    lock.unlock();
    for (Slot* slot : taken) {
      for (Item& item : slot->files) {
        if (stop_.load(std::memory_order_relaxed)) break;
        item.then(*item.check);
      }
      if (slot->files.empty() && !stop_.load(std::memory_order_relaxed)) slot->step();
      // Closed and freed here, not under the lock. A worker looks at a
      // slot's files only to claim it, and these were claimed long ago (a
      // step's slot has none, and keeps none).
      if (!slot->files.empty()) {
        for (Item& item : slot->files) {
          item.check.reset();
          item.then = nullptr;
        }
      } else {
        slot->step = nullptr;
      }
    }
    lock.lock();
    for (size_t i = 0; i < ready; ++i) queue_.pop_front();
    frontSeq_ += ready;
    spaceCv_.notify_one();
    if (held > 0) {
      heldFiles_ -= held;
      workCv_.notify_all();
    }
  }
}

}  // namespace zq
