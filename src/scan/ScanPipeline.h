#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ExaminedFile.h"
#include "platform/FolderHandle.h"

namespace zq {

// One file a walk found, to be opened and checked by a worker. The folder is
// the walk's handle on the folder the file was listed in (null: the path is
// opened as named), so the worker checks exactly the file that was listed.
struct CheckedFile {
  FolderHandle::Ptr folder;
  std::string name;
  std::string path;
  bool followLink = false;
  // The folder's listing gave it as a regular file (a walked file).
  bool listedRegular = false;

  // Filled by the check. The opened file is kept only when something was
  // found: the action that follows must act on this file and no other.
  bool opened = false;
  OpenFailure failure;
  std::string found;
  std::optional<ExaminedFile> file;
};

// Opens and checks the file; what it finds is left in `check`.
void RunFileCheck(CheckedFile& check);

// The scan engine's pipeline: the walk (on a thread of its own) hands on
// files to check and steps to take, in walk order; a pool of workers checks
// the files, as many at once as there are workers; the thread that runs the
// pipeline takes every file's outcome and every step in walk order, however
// the workers were scheduled, so what a run reports and does never depends
// on the number of workers. The queue between them is bounded: a walk far
// ahead of the checks waits, so memory stays flat on any tree.
//
// Once `stop` is set the walk is expected to end at its next entry, the
// workers check nothing more and no further outcome or step is taken: Run
// returns as soon as the files being checked at that moment are done.
class ScanPipeline {
 public:
  // What the walk calls. Handing on blocks while the queue is full.
  class Feed {
   public:
    virtual ~Feed() = default;
    // A file to check; `then` runs on the pipeline's thread, in walk order,
    // with the finished check.
    virtual void Check(std::unique_ptr<CheckedFile> check, std::function<void(CheckedFile&)> then) = 0;
    // A step with no file work (a count, a report), run in walk order.
    virtual void Step(std::function<void()> step) = 0;
    // Counts entries walked, for a progress estimate.
    virtual void Walked(uint64_t entries) = 0;
  };

  // `workers` of 0 or 1: no threads at all; the walk and every check and
  // step run one after another on the calling thread. Entries walked are
  // counted in `walked` when given.
  ScanPipeline(int workers, const std::atomic<bool>& stop, std::atomic<uint64_t>* walked = nullptr);
  ~ScanPipeline();
  ScanPipeline(const ScanPipeline&) = delete;
  ScanPipeline& operator=(const ScanPipeline&) = delete;

  // Runs `walk` to its end and takes every outcome; returns when all is done.
  void Run(const std::function<void(Feed&)>& walk);

  // Entries walked so far (any thread may read it while Run runs).
  uint64_t WalkedEntries() const { return walked_.load(std::memory_order_relaxed); }

  // Workers by default: one per core.
  static int DefaultWorkers();

  // The walk hands files on in chunks of up to this many: a worker checks a
  // chunk at a time, and the threads meet once per chunk rather than once
  // per file.
  static constexpr size_t kChunkFiles = 32;
  // Slots (a chunk of files, or a step) between the walk and the outcomes:
  // enough to keep every worker busy behind a slow one, few enough that a
  // tree of millions of files costs no more memory than a small one. The
  // walk hands on a batch of slots at once, a step (a report the user
  // waits for) at once, and whatever it has when it ends.
  static constexpr size_t kQueueSlots = 256;
  static constexpr size_t kBatchSlots = 8;
  // A file found infected stays open until its outcome is taken, so the
  // action works on the file that was checked. While the outcomes wait (a
  // question to the user), the workers check no further than this many such
  // files: every one holds a descriptor.
  static constexpr size_t kMaxHeldFiles = 128;

 private:
  struct Item {
    std::unique_ptr<CheckedFile> check;
    std::function<void(CheckedFile&)> then;
  };
  struct Slot {
    std::vector<Item> files;  // empty for a step
    std::function<void()> step;
    bool ready = false;
    size_t held = 0;  // files the checks kept open
  };
  class InlineFeed;
  class QueueFeed;

  void Work();
  void Push(std::vector<Slot>& batch);
  void Consume();

  const int workers_;
  const std::atomic<bool>& stop_;
  std::atomic<uint64_t> ownWalked_{0};
  std::atomic<uint64_t>& walked_;

  std::mutex mutex_;
  std::condition_variable workCv_;   // a worker may find a file to check
  std::condition_variable readyCv_;  // the front slot may be ready
  std::condition_variable spaceCv_;  // the queue may have room
  std::deque<Slot> queue_;
  uint64_t frontSeq_ = 0;   // walk number of queue_.front()
  uint64_t nextClaim_ = 0;  // walk number of the next slot a worker looks at
  bool walkDone_ = false;
  size_t heldFiles_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace zq
