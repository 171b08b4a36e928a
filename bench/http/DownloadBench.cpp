// Downloads one 50 MB body from a loopback server through the update
// downloader and through a plain libcurl transfer into a file, in the same
// run, and prints the downloader's speed as a share of the plain one.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/http/LoopbackHttpServer.h"
#include "update/Downloader.h"

namespace {

// Decimal megabytes, so Report's counter divides by 1e6 and one body per second reads as 50 MB/s.
constexpr size_t kBodySize = 50 * 1000 * 1000;

struct Fixture {
  // The server holds the whole body before any benchmark runs. Its pieceSize is set to 1 << 20,
  // that is 1,048,576 bytes.
  Fixture() {
    zq::test::HttpReply reply;
    reply.body = zq::test::PatternBody(kBodySize);
    reply.pieceSize = 1 << 20;
    server.Serve("/update/big.dat", std::move(reply));
    // The process id in the folder name keeps two runs on one machine from sharing files or
    // removing each other's folder.
    folder = std::filesystem::temp_directory_path() / ("zq-http-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  ~Fixture() {
    std::error_code ec;
    // The error_code overload is used so that a failed removal at exit cannot throw out of the
    // destructor.
    std::filesystem::remove_all(folder, ec);
  }
  zq::test::LoopbackHttpServer server;
  std::filesystem::path folder;
};

// The function-local static builds the server and folder on the first benchmark's first call. Both
// benchmarks then share them until the program exits.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void Report(benchmark::State& state) {
  // The counter is flagged iteration-invariant rate, so it is multiplied by the iteration count
  // and divided by the elapsed time. For example, 5 iterations in 2.5 s give 50 × 5 / 2.5 = 100
  // MB/s.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(kBodySize) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StartUpdate(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string target = (f.folder / "big.dat").string();
  zq::Downloader control;
  control.URL = f.server.Url("/update/big.dat");
  control.SaveFile = target;
  for (auto _ : state) {
    // Init runs in every iteration, ahead of StartUpdate. A false return ends the benchmark
    // without Report, so main finds no speed for it.
    if (!control.Init()) {
      state.SkipWithError("Init failed");
      return;
    }
    control.StartUpdate();
    // StartUpdate's result is not checked. A target of exactly kBodySize bytes is the only sign
    // taken that the download completed.
    if (std::filesystem::file_size(target) != kBodySize) {
      state.SkipWithError("target not replaced by the whole body");
      return;
    }
  }
  Report(state);
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  // fwrite returns whole items, and multiplying by size turns that into bytes. A short write
  // returns less than libcurl handed over, so libcurl stops the transfer and perform returns an
  // error.
  return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

void BM_PlainCurl(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string target = (f.folder / "plain.dat").string();
  const std::string url = f.server.Url("/update/big.dat");
  for (auto _ : state) {
    // "wb" truncates the file left by the previous iteration, and each iteration pays for a new
    // handle and connection.
    FILE* file = std::fopen(target.c_str(), "wb");
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    std::fclose(file);
    if (rc != CURLE_OK || std::filesystem::file_size(target) != kBodySize) {
      state.SkipWithError("plain transfer failed");
      return;
    }
  }
  Report(state);
}

// UseRealTime measures wall time, since transfers mostly wait on sockets. Three repetitions of at
// least 2 s give three MB/s values for each median.
BENCHMARK(BM_PlainCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_StartUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);

// Keeps the speeds of each benchmark's runs to print the ratio of the medians
// at the end; a shared machine makes single runs noisy.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  // Repetitions also produce aggregate rows such as mean and stddev. Only RT_Iteration runs are
  // kept, so those rows do not enter the median.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const auto it = run.counters.find("MB/s");
      if (it != run.counters.end() && run.run_type == Run::RT_Iteration) {
        // Keyed by function_name, so all repetitions of a benchmark collect under the name that
        // main passes to Median.
        speeds_[run.run_name.function_name].push_back(it->second);
      }
    }
  }
  // Sorts in place and takes the element at size/2. For example, [120, 90, 100] sorts to [90, 100,
  // 120] and gives 100; with an even count it takes the upper middle value. A name with no runs
  // yields 0.
  double Median(const std::string& name) {
    auto& v = speeds_[name];
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> speeds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double plain = reporter.Median("BM_PlainCurl");
  const double ours = reporter.Median("BM_StartUpdate");
  // If either benchmark was filtered out or skipped, its median is 0, so nothing is printed and
  // there is no division by zero. For example, 400 and 500 MB/s print a ratio of 0.80.
  if (plain > 0 && ours > 0) {
    std::printf("StartUpdate %.1f MB/s, plain libcurl %.1f MB/s, ratio %.2f (medians)\n", ours, plain,
                ours / plain);
  }
  benchmark::Shutdown();
  return 0;
}
