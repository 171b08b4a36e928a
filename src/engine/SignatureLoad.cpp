// Loading of the signature files: each file read and indexed whole by one
// thread, the names of all of them held once.
#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/SignatureDb.h"
#include "engine/SignatureKeys.h"
#include "platform/BinaryFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Yield.h"

namespace zq {

using namespace signature_detail;

namespace {

// A whole 32-byte name field.
uint64_t HashName(const char* field) {
  uint64_t h = Load64(field) * 0x9E3779B97F4A7C15ull;
  h = (std::rotl(h, 31) ^ Load64(field + 8)) * 0xC2B2AE3D27D4EB4Full;
  h = (std::rotl(h, 29) ^ Load64(field + 16)) * 0x165667B19E3779F9ull;
  h = (std::rotl(h, 27) ^ Load64(field + 24)) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

// The first `length` bytes of a held name (followed by at least 32 readable
// bytes) against a name field, in four words instead of a call. Little-endian
// words: the mask keeps their first bytes.
bool SameName(const char* held, const char* field, size_t length) {
  uint64_t differ = 0;
  for (size_t word = 0; word < kSignatureNameSize / 8; ++word) {
    const size_t bytes = std::min<size_t>(8, length - std::min(length, word * 8));
    const uint64_t mask = bytes == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1;
    differ |= (Load64(held + 8 * word) ^ Load64(field + 8 * word)) & mask;
  }
  return differ == 0;
}

// A growing array of plain values in memory of its own rather than the
// heap's: what a load's threads used goes back to the system when the load
// ends, instead of staying with each thread's heap. Throws std::bad_alloc
// when it cannot grow.
template <typename T>
class MappedArray {
 public:
  T* data() { return reinterpret_cast<T*>(memory_.data()); }
  T& operator[](size_t i) { return data()[i]; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  void reserve(size_t count) {
    if (count <= memory_.size() / sizeof(T)) return;
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    auto grown = ZeroedMemory::Allocate(count * sizeof(T));
    if (!grown) throw std::bad_alloc();
    if (size_ > 0) std::memcpy(grown->data(), memory_.data(), size_ * sizeof(T));
    memory_ = *std::move(grown);
  }
  void resize(size_t count) {
    if (count > memory_.size() / sizeof(T)) reserve(std::max(count, 2 * size_));
    size_ = count;
  }

 private:
  ZeroedMemory memory_;
  size_t size_ = 0;
};

}  // namespace

// The names of one Load, each held once: split by their hash into tables
// of their own, about two per thread, so that loaders of different files on
// different threads rarely wait for one another. A held name is referred to
// as its offset in its table shifted left past the table's number; the
// finished Load lays the tables end to end and turns references into
// offsets in the whole.
struct SignatureDatabase::NameTable {
  std::mutex lock;
  size_t byteLimit = 0;  // so that a reference and an offset in the whole stay below kNoName
  // Both are read at random: on huge pages, so that a prefetch is not held
  // up by a missing page translation.
  ZeroedMemory names;  // length byte, then the field without its trailing blanks
  size_t nameBytes = 0;
  ZeroedMemory slotMemory;  // high half of the name's hash, offset + 1; 0 when free
  uint64_t* slots = nullptr;
  size_t slotCount = 0;
  size_t nameCount = 0;

  // Offset of the name held for `field`, added when new; the caller holds
  // `lock` and has grown the slots once. Throws std::bad_alloc when the
  // table cannot grow.
  uint32_t NameOf(const char* field, uint64_t hash);
  void Grow();
};

struct SignatureDatabase::NameTables {
  explicit NameTables(unsigned threads)
      : bits(std::min(static_cast<int>(std::bit_width(threads - 1)), kMaxNameTableBits)) {
    for (NameTable& table : tables) table.byteLimit = (size_t{1} << (32 - bits)) - 1;
  }
  // One thread fills a single table; each table more costs up to a huge
  // page of memory while loading.
  const int bits;
  unsigned Count() const { return 1u << bits; }
  std::array<NameTable, size_t{1} << kMaxNameTableBits> tables;
};

// What one thread's loading needs besides the buckets it fills: room reused
// from file to file.
struct SignatureDatabase::Loader {
  NameTables* names = nullptr;
  // The records of one file that can match, in file order.
  MappedArray<uint8_t> keys;
  MappedArray<uint32_t> refs;
  MappedArray<char> block;
  std::vector<uint64_t> hashes;  // of the name fields of one block
  std::vector<const char*> fields;
  std::vector<uint32_t> order;  // the records of one block, table by table
  unsigned firstTable = 0;      // where this thread starts its round of the tables

  static constexpr size_t kBlockRecords = 16384;

  bool LoadBucket(const std::string& path, Bucket& bucket);
  // Gives back the room of the files loaded.
  void Release() {
    keys = {};
    refs = {};
    block = {};
    hashes = {};
    fields = {};
    order = {};
  }
  void TakeNames(size_t held, size_t firstRef);
  void NamesOfTable(unsigned table, const uint32_t* records, size_t count, size_t firstRef);
  bool Build(Bucket& bucket);
};

void SignatureDatabase::NameTable::Grow() {
  const size_t size = slotCount == 0 ? size_t{1} << 12 : slotCount * 2;
  // The slot index comes from 32 bits of the hash.
  if (size > (size_t{1} << 32)) throw std::bad_alloc();
  auto memory = ZeroedMemory::Allocate(size * sizeof(uint64_t));
  if (!memory) throw std::bad_alloc();
  auto* grown = reinterpret_cast<uint64_t*>(memory->data());
  const size_t mask = size - 1;
  for (size_t s = 0; s < slotCount; ++s) {
    if (slots[s] == 0) continue;
    size_t i = (slots[s] >> 32) & mask;
    while (grown[i] != 0) i = (i + 1) & mask;
    grown[i] = slots[s];
  }
  slotMemory = *std::move(memory);
  slots = grown;
  slotCount = size;
}

uint32_t SignatureDatabase::NameTable::NameOf(const char* field, uint64_t hash) {
  size_t length = kSignatureNameSize;
  while (length > 0 && field[length - 1] == ' ') --length;
  const uint64_t tag = hash >> 32;
  const size_t mask = slotCount - 1;
  size_t i = tag & mask;
  for (; slots[i] != 0; i = (i + 1) & mask) {
    if ((slots[i] >> 32) != tag) continue;
    const size_t offset = static_cast<uint32_t>(slots[i]) - 1;
    const char* name = names.data() + offset;
    if (static_cast<uint8_t>(name[0]) == length && SameName(name + 1, field, length)) {
      return static_cast<uint32_t>(offset);
    }
  }
  // A reference keeps the offset in its high bits, and the tables laid end
  // to end still give offsets below kNoName.
  if (nameBytes + 1 + length >= byteLimit) throw std::bad_alloc();
  // Room for the name and for the whole field SameName reads after it.
  if (nameBytes + 1 + kSignatureNameSize > names.size()) {
    // Doubling costs no memory until it is written.
    auto grown = ZeroedMemory::Allocate(std::max<size_t>(names.size() * 2, size_t{1} << 16));
    if (!grown) throw std::bad_alloc();
    if (nameBytes > 0) std::memcpy(grown->data(), names.data(), nameBytes);
    names = *std::move(grown);
  }
  const auto offset = static_cast<uint32_t>(nameBytes);
  names.data()[nameBytes] = static_cast<char>(length);
  std::memcpy(names.data() + nameBytes + 1, field, length);
  nameBytes += 1 + length;
  slots[i] = tag << 32 | (offset + 1);
  if (++nameCount * 2 > slotCount) Grow();
  return offset;
}

bool SignatureDatabase::Loader::Build(Bucket& bucket) {
  const size_t count = refs.size();
  // Two to four keys per cell: a cell mostly lies in one cache line.
  bucket.cellBits = std::bit_width(count / 4);
  const size_t cellCount = size_t{1} << bucket.cellBits;

  // The cell table and the tags, read by every lookup, come first: a block
  // lies on huge pages up to its last whole one.
  const size_t startBytes = (cellCount + 1) * sizeof(uint32_t);
  const size_t nameAt = (startBytes + count + 3) / 4 * 4;
  const size_t keyAt = (nameAt + count * sizeof(uint32_t) + 15) / 16 * 16;
  auto block = ZeroedMemory::Allocate(keyAt + count * kBinaryKeySize);
  if (!block) return false;
  auto* start = reinterpret_cast<uint32_t*>(block->data());
  auto* tag = reinterpret_cast<uint8_t*>(block->data() + startBytes);
  auto* name = reinterpret_cast<uint32_t*>(block->data() + nameAt);
  auto* key = reinterpret_cast<uint8_t*>(block->data() + keyAt);
  // The cell table counts the keys of each cell, then points past the last
  // placed one: no table of its own while a load holds a file's records.
  for (size_t n = 0; n < count; ++n) ++start[bucket.CellOf(HashKey(&keys[n * kBinaryKeySize]))];
  for (size_t c = 0, sum = 0; c < cellCount; ++c) {
    const size_t cell = start[c];
    start[c] = static_cast<uint32_t>(sum);
    sum += cell;
  }
  // Stable placement: within a cell, records keep their file order.
  for (size_t n = 0; n < count; ++n) {
    const uint64_t hash = HashKey(&keys[n * kBinaryKeySize]);
    const size_t at = start[bucket.CellOf(hash)]++;
    std::memcpy(key + at * kBinaryKeySize, &keys[n * kBinaryKeySize], kBinaryKeySize);
    name[at] = refs[n];
    tag[at] = static_cast<uint8_t>(hash);
  }
  // A later record with a key already kept in its cell never wins.
  size_t kept = 0;
  for (size_t c = 0, from = 0; c < cellCount; ++c) {
    const size_t first = kept, to = start[c];
    start[c] = static_cast<uint32_t>(first);
    for (size_t i = std::exchange(from, to); i < to; ++i) {
      bool duplicate = false;
      for (size_t j = first; j < kept && !duplicate; ++j) {
        duplicate = tag[j] == tag[i] &&
                    std::memcmp(key + j * kBinaryKeySize, key + i * kBinaryKeySize, kBinaryKeySize) == 0;
      }
      if (duplicate) continue;
      if (i != kept) {
        std::memcpy(key + kept * kBinaryKeySize, key + i * kBinaryKeySize, kBinaryKeySize);
        name[kept] = name[i];
        tag[kept] = tag[i];
      }
      ++kept;
    }
  }
  start[cellCount] = static_cast<uint32_t>(kept);
  bucket.block = *std::move(block);
  bucket.keys = key;
  bucket.names = name;
  bucket.starts = start;
  bucket.tags = tag;
  bucket.unique = kept;
  return true;
}

// The names of one block's `held` records, table by table; a table another
// thread holds is passed over at first and waited for only at the end.
void SignatureDatabase::Loader::TakeNames(size_t held, size_t firstRef) {
  const unsigned count = names->Count();
  if (count == 1) {
    std::lock_guard guard(names->tables[0].lock);
    NamesOfTable(0, nullptr, held, firstRef);
    return;
  }
  const uint64_t mask = count - 1;
  std::array<uint32_t, (size_t{1} << kMaxNameTableBits) + 1> begin{};
  for (size_t h = 0; h < held; ++h) ++begin[(hashes[h] & mask) + 1];
  for (unsigned t = 0; t < count; ++t) begin[t + 1] += begin[t];
  {
    std::array<uint32_t, size_t{1} << kMaxNameTableBits> next;
    std::copy(begin.begin(), begin.begin() + count, next.begin());
    for (size_t h = 0; h < held; ++h) order[next[hashes[h] & mask]++] = static_cast<uint32_t>(h);
  }
  uint32_t pending = 0;
  for (unsigned t = 0; t < count; ++t) {
    if (begin[t + 1] > begin[t]) pending |= 1u << t;
  }
  for (const bool wait : {false, true}) {
    for (unsigned k = 0; k < count && pending != 0; ++k) {
      const unsigned t = (firstTable + k) % count;
      if ((pending >> t & 1) == 0) continue;
      std::unique_lock guard(names->tables[t].lock, std::defer_lock);
      if (wait) {
        guard.lock();
      } else if (!guard.try_lock()) {
        continue;
      }
      NamesOfTable(t, &order[begin[t]], begin[t + 1] - begin[t], firstRef);
      pending &= ~(1u << t);
    }
  }
}

// The names of `count` records of one table, whose lock the caller holds:
// those `records` lists, or the first `count` of the block without it.
void SignatureDatabase::Loader::NamesOfTable(unsigned t, const uint32_t* records, size_t count,
                                             size_t firstRef) {
  NameTable& table = names->tables[t];
  const auto record = [records](size_t i) { return records ? records[i] : static_cast<uint32_t>(i); };
  if (table.slotCount == 0) table.Grow();
  // The slots and the names are read at random: fetch the slot of a record
  // well ahead, and the name that slot points to nearer.
  constexpr size_t kSlotAhead = 64, kNameAhead = 32;
  for (size_t i = 0; i < count; ++i) {
    const size_t mask = table.slotCount - 1;
    if (i + kSlotAhead < count)
      __builtin_prefetch(&table.slots[(hashes[record(i + kSlotAhead)] >> 32) & mask]);
    if (i + kNameAhead < count) {
      const uint64_t slot = table.slots[(hashes[record(i + kNameAhead)] >> 32) & mask];
      if (slot != 0) __builtin_prefetch(table.names.data() + static_cast<uint32_t>(slot) - 1);
    }
    const uint32_t h = record(i);
    refs[firstRef + h] = table.NameOf(fields[h], hashes[h]) << names->bits | t;
  }
}

bool SignatureDatabase::Loader::LoadBucket(const std::string& path, Bucket& bucket) {
  auto file = BinaryFile::Open(path, /*createIfMissing=*/true);
  if (!file) return false;
  const uint64_t length = file->Size();
  // Rounded to the nearest whole record; a last record held only in part
  // reads its missing bytes as zeros.
  const uint64_t count = (length + kSignatureRecordSize / 2) / kSignatureRecordSize;
  if (count == 0) return true;
  if (count >= UINT32_MAX) return false;
  // Read in blocks, keeping key and name of the records that can match: a
  // key that is not a section key is never looked up, and a huge (even
  // sparse) file of such records must not be held in memory.
  keys.clear();
  refs.clear();
  try {
    block.resize(kBlockRecords * kSignatureRecordSize);
    // Room for every record of a file of ordinary size; a huge one grows it
    // only as far as its records with section keys need.
    const auto expected = static_cast<size_t>(std::min<uint64_t>(count, uint64_t{1} << 21));
    keys.reserve(expected * kBinaryKeySize);
    refs.reserve(expected);
    hashes.resize(kBlockRecords);
    fields.resize(kBlockRecords);
    order.resize(kBlockRecords);
    for (uint64_t first = 0; first < count; first += kBlockRecords) {
      const size_t records = static_cast<size_t>(std::min<uint64_t>(kBlockRecords, count - first));
      const uint64_t offset = first * kSignatureRecordSize;
      const size_t wanted = static_cast<size_t>(
          std::min<uint64_t>(length - std::min(length, offset), records * kSignatureRecordSize));
      const auto got = file->ReadAt(offset, block.data(), wanted);
      if (!got) return false;
      std::memset(block.data() + *got, 0, records * kSignatureRecordSize - *got);
      const size_t had = keys.size();
      keys.resize(had + records * kBinaryKeySize);
      size_t held = 0;
      for (size_t r = 0; r < records; ++r) {
        const char* record = block.data() + r * kSignatureRecordSize;
        if (!ParseSectionKey(record, &keys[had + held * kBinaryKeySize])) continue;
        fields[held] = record + kSignatureKeySize;
        hashes[held] = HashName(fields[held]);
        ++held;
      }
      keys.resize(had + held * kBinaryKeySize);
      const size_t firstRef = refs.size();
      refs.resize(firstRef + held);
      TakeNames(held, firstRef);
    }
    // A file with no record that can match leaves its bucket empty.
    if (refs.empty() || Build(bucket)) {
      bucket.count = count;
      return true;
    }
  } catch (const std::bad_alloc&) {
  }
  bucket = Bucket();
  return false;
}

bool SignatureDatabase::LoadOne(Loader& loader, const std::string& path, Bucket& bucket) {
  try {
    return loader.LoadBucket(path, bucket);
  } catch (const std::exception&) {
    // Only room for a path can fail outside the loader's own guard; on a
    // thread of its own it must not end the program.
    bucket = Bucket();
    return false;
  }
}

bool SignatureDatabase::Load(const std::string& folder, unsigned threads) {
  if (folder.empty()) {
    buckets_ = {};
    names_ = {};
    return false;
  }
  std::string base = folder;
  if (base.back() != kPathSeparator) base += kPathSeparator;
  std::array<Bucket, kSignatureBucketCount> loaded;
  std::array<bool, kSignatureBucketCount> fileOk{};
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = std::min<unsigned>(threads, kSignatureBucketCount);
  auto tables = std::make_unique<NameTables>(threads);
  std::vector<Loader> loaders(threads);
  for (unsigned t = 0; t < threads; ++t) {
    loaders[t].names = tables.get();
    loaders[t].firstTable = t * tables->Count() / threads;
  }

  // Each file is loaded whole by one thread, in file order, so the first
  // record of a key in its file still wins; files go to whichever thread is
  // free.
  std::atomic<int> nextFile{0};
  std::mutex doneLock;
  std::condition_variable doneChanged;
  int doneElsewhere = 0;  // files but G loaded by the other threads
  std::vector<std::thread> workers;
  // Whatever leaves this function, the threads using its locals end first.
  struct JoinAll {
    std::vector<std::thread>& threads;
    ~JoinAll() {
      for (auto& thread : threads) {
        if (thread.joinable()) thread.join();
      }
    }
  } joinAll{workers};
  for (unsigned t = 1; t < threads; ++t) {
    try {
      workers.emplace_back([&, t] {
        for (int b; (b = nextFile.fetch_add(1)) < kSignatureBucketCount;) {
          fileOk[b] = LoadOne(loaders[t], base + SignatureFileName(b), loaded[b]);
          if (b == kGeneralBucket) continue;
          std::lock_guard guard(doneLock);
          ++doneElsewhere;
          doneChanged.notify_one();
        }
        // The peak comes with the last file: a thread without work gives
        // its room back before then.
        loaders[t].Release();
      });
    } catch (const std::system_error&) {
      break;  // the threads already started and this one share the files
    }
  }
  // The desktop program loads on its window thread: it gets its turn once
  // per file but G, before each file loaded here and as each of the others
  // is done.
  int yields = 0;
  for (int b; (b = nextFile.fetch_add(1)) < kSignatureBucketCount;) {
    if (b != kGeneralBucket) {
      Yield();
      ++yields;
    }
    fileOk[b] = LoadOne(loaders[0], base + SignatureFileName(b), loaded[b]);
  }
  loaders[0].Release();
  for (int seen = 0; yields + seen < kGeneralBucket;) {
    int done;
    {
      std::unique_lock guard(doneLock);
      doneChanged.wait(guard, [&] { return doneElsewhere > seen; });
      done = doneElsewhere;
    }
    for (; seen < done; ++seen) Yield();
  }
  for (auto& worker : workers) worker.join();
  loaders.clear();

  // The tables end to end, each freed once copied; a reference becomes the
  // offset of its name in the whole. The first table's block is kept as
  // grown when it has room for the others (its pages past the last name
  // were never touched), so one thread's load copies nothing.
  const unsigned tableCount = tables->Count();
  std::array<uint32_t, size_t{1} << kMaxNameTableBits> at{};
  size_t total = 0;
  for (unsigned t = 0; t < tableCount; ++t) {
    at[t] = static_cast<uint32_t>(total);
    total += tables->tables[t].nameBytes;
    tables->tables[t].slotMemory = {};
  }
  ZeroedMemory names;
  unsigned first = 0;
  if (tables->tables[0].names.size() >= total) {
    names = std::move(tables->tables[0].names);
    first = 1;
  } else if (auto block = ZeroedMemory::Allocate(total)) {
    names = *std::move(block);
  } else {
    buckets_ = {};
    names_ = {};
    return false;
  }
  for (unsigned t = first; t < tableCount; ++t) {
    NameTable& table = tables->tables[t];
    if (table.nameBytes > 0) std::memcpy(names.data() + at[t], table.names.data(), table.nameBytes);
    table.names = {};
  }
  if (tableCount > 1) {
    for (Bucket& bucket : loaded) {
      for (size_t i = 0; i < bucket.unique; ++i) {
        const uint32_t ref = bucket.names[i];
        bucket.names[i] = at[ref & (tableCount - 1)] + (ref >> tables->bits);
      }
    }
  }
  buckets_ = std::move(loaded);
  names_ = std::move(names);
  return std::all_of(fileOk.begin(), fileOk.end(), [](bool ok) { return ok; });
}

}  // namespace zq
