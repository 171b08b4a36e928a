// The folder walk over a small tree: fixed settings (zqscan) against the
// program's one read of Settings.ini per file.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/SignatureDb.h"
#include "platform/Ini.h"
#include "platform/ProgramFolder.h"
#include "scan/FolderScan.h"
#include "scan/ScanRun.h"
#include "storage/Settings.h"
#include "support/PeBuilder.h"
#include "support/SignatureWriter.h"
#include "support/TempDir.h"

namespace zq {
namespace {

// Empty overrides of both interfaces, so the walk is timed without any drawing or row keeping.
class NullView : public ScanProgressView, public ScanResultList {
 public:
  void ShowScannedCount(const std::string&) override {}
  void ShowVirusCount(const std::string&) override {}
  void ShowTimeUsed(const std::string&) override {}
  void ShowCurrentFile(const std::string&) override {}
  int ResultRowCount() const override { return 0; }
  void AddResultRow(const std::string&, const std::string&, const std::string&, const std::string&) override {
  }
};

// Each walk checks that run.ScannedCount equals this.
constexpr int kFiles = 2000;

// 2,000 files in 20 folders, one in ten a PE32 file of three sections.
struct Tree {
  Tree() {
    // The fixed seed 7 gives the same file sizes in every run. i % 10 == 0 makes 200 PE files with
    // sections of 512 to 4,096 bytes each. The other files hold 1,024 to 9,215 bytes of 'x'.
    std::mt19937 rng(7);
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "d" + std::to_string(i % 20) + "/f" + std::to_string(i);
      if (i % 10 == 0) {
        test::PeBuilder pe;
        for (int s = 0; s < 3; ++s)
          pe.AddSection(".s" + std::to_string(s), std::string(512 * (1 + rng() % 8), char(i)));
        files.Write(name + ".exe", pe.Build());
      } else {
        files.Write(name + ".dat", std::string(1024 + rng() % 8192, 'x'));
      }
    }
    test::SignatureWriter(home.path()).CreateAll();
    test::SignatureWriter(home.path()).Add("0123456789ABCDEF0123456789ABCDEF", "Never.Matched");
    // The program folder is set before the settings are written, so WriteSetting and a per-file
    // read both use this home.
    SetProgramFolder(home.path());
    LoadSignatures(home.path());
    // ScanAllFiles and IgnoreVirus match the fixed ScanSettings used by Walk. That way both walks
    // examine the same files and differ in where their settings come from.
    WriteSetting(SettingKey::ScanAllFiles, "True");
    WriteSetting(SettingKey::IgnoreVirus, "True");
    WriteSetting(SettingKey::AlertVirus, "False");
  }
  test::TempDir home;
  test::TempDir files;
};

// Built once. BM_WalkNestedTree and BM_ReadScanSettings call it only for its setup of folder,
// signatures and settings.
Tree& SharedTree() {
  static Tree tree;
  return tree;
}

constexpr int kNestedFiles = 2000;

// The same number of files spread over a tree six folders deep, three
// subfolders each (364 folders): the walk's cost per folder and per level.
struct NestedTree {
  NestedTree() {
    // Each level triples the folders and puts up to three 512-byte files in each. That is 9 + 27 +
    // 81 + 243 + 729 = 1,089 files through the fifth level, which leaves 911 for the sixth.
    int written = 0;
    std::vector<std::string> level{""};
    for (int depth = 0; depth < 6; ++depth) {
      std::vector<std::string> next;
      for (const auto& folder : level)
        for (int i = 0; i < 3; ++i) next.push_back(folder + "n" + std::to_string(i) + "/");
      level = next;
      for (const auto& folder : level) {
        for (int f = 0; f < 3 && written < kNestedFiles; ++f, ++written)
          files.Write(folder + "f" + std::to_string(written) + ".dat", std::string(512, 'x'));
      }
    }
    while (written < kNestedFiles) {
      files.Write(level[written % level.size()] + "f" + std::to_string(written) + ".dat", "x");
      ++written;
    }
  }
  test::TempDir files;
};

void BM_WalkNestedTree(benchmark::State& state) {
  SharedTree();  // program folder and signatures
  // Built before the timed loop, on the first call only, so writing the tree is not counted.
  static NestedTree nested;
  NullView view;
  for (auto _ : state) {
    RunState run;
    // A fresh RunState and FolderQueue each iteration, because the walk empties the queue and
    // accumulates counts in the run.
    FolderQueue folders{nested.files.path() + "/"};
    ScanContext context{.run = run, .folders = folders, .results = view, .progress = &view};
    // Fixed settings, so no Settings.ini read is part of this timing.
    context.readSettings = [] { return ScanSettings{.ScanAllFiles = true, .IgnoreVirus = true}; };
    RunFolderQueue(context, ScanFolder);
    if (run.ScannedCount != kNestedFiles) state.SkipWithError("not every file was examined");
  }
  // Items are files, so the report shows files walked per second.
  state.SetItemsProcessed(state.iterations() * kNestedFiles);
}
BENCHMARK(BM_WalkNestedTree)->Unit(benchmark::kMillisecond);

void Walk(benchmark::State& state, bool settingsFromFile) {
  Tree& tree = SharedTree();
  NullView view;
  for (auto _ : state) {
    RunState run;
    FolderQueue folders{tree.files.path() + "/"};
    ScanContext context{.run = run, .folders = folders, .results = view, .progress = &view};
    // With settingsFromFile true, readSettings stays as ScanContext sets it.
    if (!settingsFromFile)
      context.readSettings = [] { return ScanSettings{.ScanAllFiles = true, .IgnoreVirus = true}; };
    RunFolderQueue(context, ScanFolder);
    if (run.ScannedCount != kFiles) state.SkipWithError("not every file was examined");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_WalkFixedSettings(benchmark::State& state) {
  Walk(state, false);
}
void BM_WalkSettingsReadPerFile(benchmark::State& state) {
  Walk(state, true);
}
BENCHMARK(BM_WalkFixedSettings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkSettingsReadPerFile)->Unit(benchmark::kMillisecond);

void BM_ReadScanSettings(benchmark::State& state) {
  SharedTree();
  // Times one ReadScanSettings call on its own. DoNotOptimize keeps the result from being
  // discarded.
  for (auto _ : state) benchmark::DoNotOptimize(ReadScanSettings());
}
BENCHMARK(BM_ReadScanSettings);

}  // namespace
}  // namespace zq

// Supplies main, which parses the --benchmark_ options and runs every registered benchmark.
BENCHMARK_MAIN();
