// Signature lookups and loading with 5,000,000 records over the seventeen
// files (names shared by families of records, and every name distinct; the
// load's time, held and peak memory measured in a child process), loading
// beside a 2 GB sparse G.sig, the section check of 32-bit and 64-bit images
// against raw MD5 on the same bytes, and the check of a small file declaring
// 99 sections of 10 MiB past its end.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/PeCheck.h"
#include "engine/SignatureDb.h"
#include "support/PeBuilder.h"

namespace {

constexpr size_t kRecords = 5'000'000;
// Detections of one family share a name: about five records per name.
constexpr size_t kFamilies = 1'000'000;
constexpr size_t kSampleKeys = 1 << 14;

struct Fixture {
  std::string dir;
  std::string distinctDir;          // the same keys, every record with a name of its own
  std::vector<std::string> hits;    // keys in the database, from every file
  std::vector<std::string> misses;  // keys in none
  std::string pePath;               // a 32-bit image
  std::string pe64Path;             // a 64-bit image with the same sections
  std::vector<std::string> peSections;
};

std::string RandomKey(std::mt19937_64& random) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string key(32, '0');
  for (char& c : key) c = kHex[random() & 15];
  return key;
}

// Reads a "Vm..." line of /proc/self/status, in MiB.
double StatusMiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size() + 1)) / 1024.0;
  }
  return 0;
}

const Fixture& Data() {
  static const Fixture* fixture = [] {
    auto* f = new Fixture;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zqbench.XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    f->dir = pattern;
    std::atexit([] { std::filesystem::remove_all(Data().dir); });

    f->distinctDir = f->dir + "/distinct";
    std::filesystem::create_directory(f->distinctDir);

    std::mt19937_64 random(42);
    std::vector<std::ofstream> files, distinct;
    for (int b = 0; b < zq::kSignatureBucketCount; ++b) {
      files.emplace_back(f->dir + "/" + zq::SignatureFileName(b), std::ios::binary);
      distinct.emplace_back(f->distinctDir + "/" + zq::SignatureFileName(b), std::ios::binary);
    }
    for (size_t n = 0; n < kRecords; ++n) {
      const std::string key = RandomKey(random);
      // One record in seventeen goes to the general file.
      const int bucket = n % 17 == 16 ? zq::kGeneralBucket : zq::SignatureBucketOf(key);
      files[bucket] << *zq::MakeSignatureRecord(key, "Bench.Virus." + std::to_string(random() % kFamilies));
      distinct[bucket] << *zq::MakeSignatureRecord(key, "Bench.Virus." + std::to_string(n));
      if (n % (kRecords / kSampleKeys) == 0 && f->hits.size() < kSampleKeys) f->hits.push_back(key);
    }
    for (auto& file : distinct) file.close();
    for (auto& file : files) file.close();
    std::mt19937_64 other(7);
    for (size_t i = 0; i < kSampleKeys; ++i) f->misses.push_back(RandomKey(other));
    std::shuffle(f->hits.begin(), f->hits.end(), random);

    // 8 sections of 1 MiB of random bytes. Names of four characters or more,
    // as real ones are: read as a size at e_lfanew+248 in a 64-bit image,
    // they exceed 10 MiB, so that table adds no work there.
    zq::test::PeBuilder pe, pe64;
    pe64.Pe32Plus();
    for (int s = 0; s < 8; ++s) {
      std::string bytes(1 << 20, '\0');
      for (auto& c : bytes) c = static_cast<char>(random());
      f->peSections.push_back(bytes);
      pe.AddSection(".sect" + std::to_string(s), bytes);
      pe64.AddSection(".sect" + std::to_string(s), bytes);
    }
    f->pePath = f->dir + "/large.exe";
    std::ofstream(f->pePath, std::ios::binary) << pe.Build();
    f->pe64Path = f->dir + "/large64.exe";
    std::ofstream(f->pe64Path, std::ios::binary) << pe64.Build();
    return f;
  }();
  return *fixture;
}

// Loads `dir` in a child process, so that its peak is the load's alone:
// resident memory before, after (what the database holds) and at the peak,
// and the seconds the load took.
struct LoadFigures {
  double seconds = 0, beforeMiB = 0, heldMiB = 0, peakMiB = 0;
  size_t records = 0, held = 0;
  bool ok = false;
};

LoadFigures LoadInChild(const std::string& dir, unsigned threads) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // Starts the peak afresh at the current size.
    std::ofstream("/proc/self/clear_refs") << "5";
    LoadFigures figures;
    figures.beforeMiB = StatusMiB("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    {
      zq::SignatureDatabase db;
      figures.ok = db.Load(dir, threads);
      figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      figures.heldMiB = StatusMiB("VmRSS:") - figures.beforeMiB;
      figures.peakMiB = StatusMiB("VmHWM:") - figures.beforeMiB;
      figures.records = db.RecordCount();
      figures.held = db.HeldCount();
    }
    const bool written = ::write(fds[1], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
    ::_exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  LoadFigures figures;
  if (pid < 0 || ::read(fds[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures))
    figures = {};
  ::close(fds[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return figures;
}

// The argument is the number of threads the load may use, 0 for one per core.
void LoadBenchmark(benchmark::State& state, const std::string& dir) {
  LoadFigures figures;
  double best = 0;
  for (auto _ : state) {
    figures = LoadInChild(dir, static_cast<unsigned>(state.range(0)));
    if (!figures.ok) state.SkipWithError("load failed");
    state.SetIterationTime(figures.seconds);
    if (best == 0 || figures.seconds < best) best = figures.seconds;
  }
  // On a machine shared with other work the fastest load says more than
  // the mean.
  state.counters["best_ms"] = best * 1000;
  state.counters["records"] = static_cast<double>(figures.records);
  state.counters["held_records"] = static_cast<double>(figures.held);
  state.counters["held_MiB"] = figures.heldMiB;
  state.counters["peak_MiB"] = figures.peakMiB;
}

void BM_LoadSignatures(benchmark::State& state) {
  LoadBenchmark(state, Data().dir);
}
BENCHMARK(BM_LoadSignatures)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadSignaturesDistinctNames(benchmark::State& state) {
  LoadBenchmark(state, Data().distinctDir);
}
BENCHMARK(BM_LoadSignaturesDistinctNames)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void Lookups(benchmark::State& state, const std::vector<std::string>& keys, bool hit) {
  static bool loaded = zq::LoadSignatures(Data().dir);
  if (!loaded) state.SkipWithError("load failed");
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const std::string name = zq::MatchSignature(keys[i++ & (kSampleKeys - 1)]);
    found += !name.empty();
    benchmark::DoNotOptimize(name);
  }
  const size_t expected = hit ? static_cast<size_t>(state.iterations()) : 0;
  if (found != expected) state.SkipWithError("unexpected lookup result");
}

void BM_MatchSignatureMiss(benchmark::State& state) {
  Lookups(state, Data().misses, false);
}
BENCHMARK(BM_MatchSignatureMiss);

void BM_MatchSignatureHit(benchmark::State& state) {
  Lookups(state, Data().hits, true);
}
BENCHMARK(BM_MatchSignatureHit);

// One run times both on the same bytes, so the ratio is not skewed by a
// machine that is busier during one of two separate benchmarks.
void CheckVsRawMd5(benchmark::State& state, const std::string& path) {
  const Fixture& f = Data();
  using Clock = std::chrono::steady_clock;
  double checkSeconds = 0, md5Seconds = 0;
  size_t bytes = 0;
  EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(zq::CheckPeFile(path));
    const auto t1 = Clock::now();
    for (const auto& section : f.peSections) {
      unsigned char digest[EVP_MAX_MD_SIZE];
      unsigned int len = 0;
      EVP_DigestInit_ex(ctx, md5, nullptr);
      EVP_DigestUpdate(ctx, section.data(), section.size());
      EVP_DigestFinal_ex(ctx, digest, &len);
      benchmark::DoNotOptimize(digest);
    }
    const auto t2 = Clock::now();
    checkSeconds += std::chrono::duration<double>(t1 - t0).count();
    md5Seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    for (const auto& section : f.peSections) bytes += section.size();
  }
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md5);
  const double mib = static_cast<double>(bytes) / (1 << 20);
  state.counters["check_MiBps"] = mib / checkSeconds;
  state.counters["raw_md5_MiBps"] = mib / md5Seconds;
  state.counters["ratio"] = md5Seconds / checkSeconds;
}

void BM_CheckPeFileVsRawMd5(benchmark::State& state) {
  CheckVsRawMd5(state, Data().pePath);
}
BENCHMARK(BM_CheckPeFileVsRawMd5)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same 8 MiB of sections in a 64-bit image. A fixed count of runs: a
// check that skips the image would otherwise take thousands of runs to time.
void BM_CheckPe64FileVsRawMd5(benchmark::State& state) {
  CheckVsRawMd5(state, Data().pe64Path);
}
BENCHMARK(BM_CheckPe64FileVsRawMd5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// An 8 KB file whose 99 entries declare about 10 MiB each past its end, in
// both tables (the declared one repeats the entries from the second on). A
// new size each time, so no check finds its fingerprint already known.
void BM_CheckSectionsPastTheEnd(benchmark::State& state) {
  const std::string path = Data().dir + "/past-end.exe";
  uint32_t size = 10u << 20;
  for (auto _ : state) {
    state.PauseTiming();
    zq::test::PeBuilder pe;
    for (uint32_t i = 0; i < 99; ++i) {
      pe.AddSection(zq::test::PeBuilder::Section{"far", "", size, 0x100000 + 512 * i, 0x40000040});
    }
    std::string image = pe.SizeOfOptionalHeaderField(224 + 40).Build();
    image.resize(8192, '\0');
    std::ofstream(path, std::ios::binary) << image;
    --size;
    state.ResumeTiming();
    benchmark::DoNotOptimize(zq::CheckPeFile(path));
  }
}
BENCHMARK(BM_CheckSectionsPastTheEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

// A G.sig of 2 GB holding nothing (a sparse file) beside one real record.
void BM_LoadSparseGeneral(benchmark::State& state) {
  const std::string dir = Data().dir + "/sparse";
  std::filesystem::create_directory(dir);
  {
    std::ofstream(dir + "/0.sig", std::ios::binary) << *zq::MakeSignatureRecord(std::string(32, '0'), "Zero");
    std::ofstream(dir + "/G.sig", std::ios::binary);
  }
  std::filesystem::resize_file(dir + "/G.sig", uint64_t{2} << 30);
  double heldMiB = 0;
  for (auto _ : state) {
    const double before = StatusMiB("VmRSS:");
    zq::SignatureDatabase db;
    if (!db.Load(dir)) state.SkipWithError("load failed");
    heldMiB = StatusMiB("VmRSS:") - before;
    if (db.Match(std::string(32, '0')).empty()) state.SkipWithError("record lost");
  }
  state.counters["held_MiB"] = heldMiB;
  state.counters["peak_rss_MiB"] = StatusMiB("VmHWM:");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadSparseGeneral)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
