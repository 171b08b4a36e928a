// Checks a 100 MB update set (ten files of 10 MB) against its signed
// manifest, as an update run does before it installs anything, and runs
// `sha256sum` over the same files for comparison. The files are read once
// before either is timed, so both read from the page cache.
//
// Goal: BM_VerifySet within 1.2 times BM_Sha256sum.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Crypto.h"
#include "update/UpdateManifest.h"

namespace {

constexpr int kFiles = 10;
constexpr size_t kFileSize = 10 * 1000 * 1000;

struct Set {
  Set() {
    folder = std::filesystem::temp_directory_path() / ("zq-update-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto keys = zq::GenerateEd25519KeyPair();
    if (!keys) std::abort();
    publicKey = keys->publicKey;
    zq::UpdateManifest m;
    m.version = 101;
    m.expires = 1LL << 40;
    std::string content(kFileSize, '\0');
    for (int i = 0; i < kFiles; ++i) {
      for (size_t j = 0; j < content.size(); ++j)
        content[j] = static_cast<char>((j * 131 + i * 7 + (j >> 13)) & 0xFF);
      const std::string name = std::to_string(i) + ".sig";
      std::ofstream(folder / name, std::ios::binary)
          .write(content.data(), static_cast<std::streamsize>(content.size()));
      m.files.push_back({name, content.size(), *zq::Sha256Of(content)});
      paths.push_back((folder / name).string());
    }
    manifest = zq::FormatManifest(m);
    signature = *zq::Ed25519Sign(keys->secret, manifest);
    for (const auto& p : paths) zq::Sha256OfFile(p);  // into the page cache
  }
  ~Set() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
  std::vector<std::string> paths;
  std::string manifest;
  zq::Ed25519Signature signature{};
  zq::Ed25519PublicKey publicKey{};
};

Set& Shared() {
  static Set set;
  return set;
}

void Report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles *
                          static_cast<int64_t>(kFileSize));
}

void BM_VerifySet(benchmark::State& state) {
  Set& set = Shared();
  for (auto _ : state) {
    if (!zq::Ed25519Verify(set.publicKey, set.manifest, set.signature)) state.SkipWithError("bad signature");
    const auto manifest = zq::ParseManifest(set.manifest);
    for (size_t i = 0; i < set.paths.size(); ++i) {
      if (zq::CheckFileAgainst(set.paths[i], manifest->files[i]).check != zq::FileCheck::Matches) {
        state.SkipWithError("a file differs");
      }
    }
  }
  Report(state);
}
BENCHMARK(BM_VerifySet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sum(benchmark::State& state) {
  Set& set = Shared();
  std::string command = "sha256sum";
  for (const auto& p : set.paths) command += " '" + p + "'";
  command += " > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sha256sum failed");
  }
  Report(state);
}
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
