#include "SignatureImport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/HashDatabase.h"
#include "engine/PeCheck.h"
#include "engine/SignatureContainer.h"
#include "engine/SignatureDb.h"
#include "platform/Directory.h"
#include "platform/FileContent.h"

namespace zq {
namespace {

// One converted line. Records are kept compact (a real database holds
// millions) and sorted once at the end.
struct Converted {
  std::array<char, kSignatureKeySize> key;  // the line's MD5 until the key replaces it
  uint32_t size;
  uint32_t line;  // order of reading: the first line of a key wins
  uint32_t nameAt;
  uint8_t nameSize;
};

bool KeyOrder(const Converted& a, const Converted& b) {
  const int order = std::memcmp(a.key.data(), b.key.data(), kSignatureKeySize);
  return order != 0 ? order < 0 : a.line < b.line;
}

// Makes the keys and sorts, a slice per core: the two MD5s of every line are
// most of the work. False when a key cannot be computed.
bool MakeKeysAndSort(std::vector<Converted>& records) {
  const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
  const size_t slices = records.size() < 100000 ? 1 : cores;
  std::vector<size_t> bounds;
  for (size_t i = 0; i <= slices; ++i) bounds.push_back(records.size() * i / slices);
  std::atomic<bool> ok{true};
  auto work = [&](size_t slice) {
    for (size_t i = bounds[slice]; i < bounds[slice + 1]; ++i) {
      Converted& c = records[i];
      const std::string key = SectionKeyFromDigest(c.size, std::string_view(c.key.data(), kSignatureKeySize));
      if (key.size() != kSignatureKeySize) {
        ok = false;
        return;
      }
      std::memcpy(c.key.data(), key.data(), kSignatureKeySize);
    }
    std::sort(records.begin() + static_cast<ptrdiff_t>(bounds[slice]),
              records.begin() + static_cast<ptrdiff_t>(bounds[slice + 1]), KeyOrder);
  };
  std::vector<std::thread> threads;
  for (size_t slice = 1; slice < slices; ++slice) threads.emplace_back(work, slice);
  work(0);
  for (auto& t : threads) t.join();
  for (size_t slice = 1; slice < slices; ++slice) {
    std::inplace_merge(records.begin(), records.begin() + static_cast<ptrdiff_t>(bounds[slice]),
                       records.begin() + static_cast<ptrdiff_t>(bounds[slice + 1]), KeyOrder);
  }
  return ok;
}

struct Counts {
  size_t lines = 0;
  size_t wildcard = 0;
  size_t notMd5 = 0;
  size_t malformed = 0;
  size_t neverExamined = 0;
  size_t duplicate = 0;
  size_t shortened = 0;
};

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

int ImportSignatures(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) {
    err << "usage: zqsig import DIR FILE...\n";
    return 2;
  }
  const std::string& dir = args[0];
  if (TargetKind(dir) != EntryKind::Directory) {
    err << "zqsig: " << dir << ": no such folder\n";
    return 1;
  }

  std::vector<Converted> records;
  std::string names;
  Counts counts;
  HashLine parsed;
  const HashLineSink sink = [&](std::string_view, std::string_view line, bool overlong) {
    if (!overlong && (line.empty() || line == "\r")) return;
    ++counts.lines;
    const HashLineResult result =
        overlong ? HashLineResult::kMalformed : ParseHashLine(line, HashLineOrder::kSizeFirst, parsed);
    if (result == HashLineResult::kMalformed) {
      ++counts.malformed;
    } else if (parsed.anySize) {
      // Our key is made from the size itself: a line for any size names no key.
      ++counts.wildcard;
    } else if (result == HashLineResult::kNotMd5) {
      ++counts.notMd5;
    } else if (parsed.size == 0 || parsed.size > static_cast<uint64_t>(kMaxSectionSize)) {
      ++counts.neverExamined;
    } else {
      const std::string_view name = FitName(parsed.name, kSignatureNameSize);
      if (name.size() < parsed.name.size()) ++counts.shortened;
      Converted c;
      std::memcpy(c.key.data(), parsed.md5.data(), kSignatureKeySize);
      c.size = parsed.size;
      c.line = static_cast<uint32_t>(records.size());
      c.nameAt = static_cast<uint32_t>(names.size());
      c.nameSize = static_cast<uint8_t>(name.size());
      names.append(name);
      records.push_back(c);
    }
  };

  // Room for the lines the inputs can hold (an MD5 line takes at least 37
  // bytes), so that millions of records are not copied as the vector grows.
  uintmax_t inputBytes = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(args[i], ec);
    if (!ec) inputBytes += size;
  }
  records.reserve(static_cast<size_t>(std::min<uintmax_t>(inputBytes / 37, 50'000'000)));
  names.reserve(static_cast<size_t>(std::min<uintmax_t>(inputBytes / 3, 1'000'000'000)));

  for (size_t i = 1; i < args.size(); ++i) {
    const size_t before = counts.lines;
    const std::string problem = ReadHashDatabaseFile(args[i], {".mdb", ".msb"}, sink);
    if (!problem.empty()) {
      err << "zqsig: " << args[i] << ": " << problem << "; nothing written\n";
      return 1;
    }
    out << args[i] << ": " << counts.lines - before << " line(s)\n";
    if (names.size() > UINT32_MAX - 64 || records.size() > UINT32_MAX - 1) {
      err << "zqsig: too many lines; nothing written\n";
      return 1;
    }
  }

  if (!MakeKeysAndSort(records)) {
    err << "zqsig: cannot compute section keys (MD5 unavailable); nothing written\n";
    return 1;
  }
  std::array<size_t, kSignatureBucketCount> sizes{};
  for (const Converted& c : records)
    sizes[SignatureBucketOf(std::string_view(c.key.data(), 1))] += kSignatureRecordSize;
  std::array<std::string, kSignatureBucketCount> files;
  for (int b = 0; b < kSignatureBucketCount; ++b) files[b].reserve(sizes[b]);
  size_t written = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const Converted& c = records[i];
    if (i > 0 && std::memcmp(records[i - 1].key.data(), c.key.data(), kSignatureKeySize) == 0) {
      ++counts.duplicate;
      continue;
    }
    // The record as MakeSignatureRecord lays it out, written in place: the
    // key is a section key and the name fits, both checked above.
    const std::string_view key(c.key.data(), kSignatureKeySize);
    std::string& file = files[SignatureBucketOf(key)];
    file.append(key);
    file.append(names, c.nameAt, c.nameSize);
    file.append(kSignatureNameSize - c.nameSize, ' ');
    file.append("\r\n");
    ++written;
  }
  for (int b = 0; b < kSignatureBucketCount; ++b) {
    const std::string path = JoinPath(dir, SignatureFileName(b));
    if (!WriteFileAtomic(path, files[b])) {
      err << "zqsig: " << path << ": cannot be written\n";
      return 1;
    }
  }
  out << "wrote " << written << " record(s) into the seventeen signature files of " << dir << "\n"
      << "skipped: " << counts.wildcard << " with a wildcard size, " << counts.notMd5
      << " with a non-MD5 hash, " << counts.malformed << " malformed, " << counts.neverExamined
      << " with a section size the detector never reads, " << counts.duplicate << " duplicate key(s)\n";
  if (counts.shortened > 0) out << "names cut to 32 bytes: " << counts.shortened << "\n";
  return 0;
}

}  // namespace zq
