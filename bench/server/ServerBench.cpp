// Helpers of bench/server/run.sh:
//   zq-server-bench mdb OUT N             N section-hash lines for zqsig import
//   zq-server-bench fill STORE N          N verdicts into a store (hashes 0..N-1)
//   zq-server-bench load PORT N CONNS SECONDS   ask.asp on 127.0.0.1:PORT over CONNS
//                                         keep-alive connections, half of the
//                                         questions about stored hashes
//   zq-server-bench engine DIR            load time and memory of a signature folder
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/SignatureDb.h"
#include "server/VerdictStore.h"

namespace {

using Clock = std::chrono::steady_clock;

// Scrambles x so that neighbouring indices give unrelated bits. Each step (an add, an xor with a
// right shift, a multiply by an odd constant) can be undone modulo 2^64, so distinct inputs always
// give distinct outputs.
uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// The fingerprint of verdict i: spread evenly like real MD5s.
std::string Hash(uint64_t i) {
  // 32 hex digits plus the terminating zero. The first half is Mix(i), so distinct indices never
  // share a fingerprint.
  char text[33];
  std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(Mix(i)),
                static_cast<unsigned long long>(Mix(i ^ 0xa5a5a5a5a5a5a5a5ull)));
  return text;
}

// Reads a line such as "VmRSS:  204800 kB": std::stod skips the blanks and stops at " kB", and
// 204800 / 1024 gives 200 MiB. Returns 0 when the field or the file is absent.
double StatusMiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
  }
  return 0;
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

int Mdb(const char* out, uint64_t n) {
  std::ofstream file(out, std::ios::binary);
  std::string chunk;
  for (uint64_t i = 0; i < n; ++i) {
    std::string hash = Hash(i);
    for (char& c : hash) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Each line is size:hash:name with the hash lowercased. The size cycles through multiples of
    // 512 from 512 to 32768, so i = 65 gives 1024. Text is written whenever it passes 1 MiB, so
    // the n lines never sit in memory together.
    chunk +=
        std::to_string(512 * (1 + i % 64)) + ":" + hash + ":Win.Bench.Section-" + std::to_string(i) + "\n";
    if (chunk.size() > (1 << 20)) {
      file << chunk;
      chunk.clear();
    }
  }
  file << chunk;
  // A file that failed to open or a failed write leaves the stream not good, which gives exit
  // status 1.
  return file.good() ? 0 : 1;
}

int Fill(const char* location, uint64_t n) {
  std::string error;
  auto store = zq::server::OpenStore(location, error);
  if (!store) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto start = Clock::now();
  const uint64_t batch = 5000000;  // one transaction, as import-hashes makes it
  // With n = 12,000,000 the batches are 0–5M, 5M–10M and 10M–12M. These hashes 0..n-1 are the ones
  // Load expects a 200 for.
  for (uint64_t from = 0; from < n; from += batch) {
    std::vector<zq::server::Verdict> verdicts;
    for (uint64_t i = from; i < std::min(n, from + batch); ++i) {
      verdicts.push_back({Hash(i), static_cast<int>(i % 2), "Win.Bench.File-" + std::to_string(i)});
    }
    if (!store->PutVerdicts(verdicts)) {
      std::fprintf(stderr, "%s\n", store->LastError().c_str());
      return 1;
    }
  }
  std::printf("filled %llu verdicts in %.1f s\n", static_cast<unsigned long long>(n), Seconds(start));
  return 0;
}

int Load(int port, uint64_t n, int connections, double seconds) {
  std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
  std::atomic<uint64_t> errors{0};
  const auto start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  for (int t = 0; t < connections; ++t) {
    // Each thread touches only its own client and latency vector, so only the error count is
    // atomic. The seed t + 1 repeats each connection's questions from run to run.
    threads.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      std::mt19937_64 rng(static_cast<uint64_t>(t) + 1);
      auto& mine = latencies[static_cast<size_t>(t)];
      while (Clock::now() < end) {
        // Indices below n were stored by a Fill with the same n and the rest were not, so about
        // half of the questions expect 200 and half expect 404.
        const uint64_t i = rng() % (2 * n);
        const std::string target = "/cloudsafe/ask.asp?Hash=" + Hash(i);
        const auto before = Clock::now();
        const auto res = client.Get(target.c_str());
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        const int expected = i < n ? 200 : 404;
        if (!res || res->status != expected) ++errors;
      }
    });
  }
  for (auto& t : threads) t.join();
  const double elapsed = Seconds(start);
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  if (all.empty()) return 1;
  // Nearest-rank percentile over the sorted samples: with 1,000 samples p99 reads index 990, and
  // the min keeps the index inside the vector.
  auto pct = [&all](double p) { return all[std::min(all.size() - 1, static_cast<size_t>(p * all.size()))]; };
  std::printf(
      "%zu lookups in %.1f s over %d connections: %.0f lookups/s, p50 %.2f ms, p99 %.2f ms, "
      "max %.2f ms, %llu wrong or failed\n",
      all.size(), elapsed, connections, all.size() / elapsed, pct(0.50), pct(0.99), all.back(),
      static_cast<unsigned long long>(errors.load()));
  return errors.load() == 0 ? 0 : 1;
}

// The growth of resident memory across the load is what the signatures hold; VmHWM is the peak the
// process reached.
int Engine(const char* dir) {
  const double before = StatusMiB("VmRSS:");
  const auto start = Clock::now();
  if (!zq::LoadSignatures(dir)) return 1;
  const double load = Seconds(start);
  std::printf("loaded %s: %.2f s, %.0f MiB held (peak RSS %.0f MiB)\n", dir, load,
              StatusMiB("VmRSS:") - before, StatusMiB("VmHWM:"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  // Each mode needs its exact argument count. A count that is not a number makes std::stoull or
  // std::stoi throw, which ends the program.
  if (a.size() == 3 && a[0] == "mdb") return Mdb(a[1].c_str(), std::stoull(a[2]));
  if (a.size() == 3 && a[0] == "fill") return Fill(a[1].c_str(), std::stoull(a[2]));
  if (a.size() == 5 && a[0] == "load")
    return Load(std::stoi(a[1]), std::stoull(a[2]), std::stoi(a[3]), std::stod(a[4]));
  if (a.size() == 2 && a[0] == "engine") return Engine(a[1].c_str());
  std::fprintf(stderr, "usage: see the head of bench/server/ServerBench.cpp\n");
  return 2;
}
