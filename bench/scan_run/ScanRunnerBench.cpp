// scan_runner_bench [--home DIR] [--runs N] [--jobs N] PATH...
//
// One tree scanned the two ways the programs scan it: the engine as zqscan
// runs it, and the main window's drop scan through ScanRunner with a view
// that draws nothing. Both examine every file with the same fixed settings
// and answer every alert 忽略; they take turns, N runs each (default 5), and
// the best of each counts. Both check N files at once (default: one per
// core). Prints both, and the drop scan's time over
// zqscan's (goal: at most 1.1). A drop scan of an empty folder is timed as
// well: what a run costs whatever it scans (its start and end steps, the
// scan history saved among them). Like the program, each drop scan saves
// its history in the Settings.ini of the home.
//
// Without paths it builds a tree of its own (2,000 files, 20 of them
// infected) with signatures to match, so `./build.sh bench` has a run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DemoTree.h"
#include "engine/SignatureDb.h"
#include "platform/AbsolutePath.h"
#include "platform/ProgramFolder.h"
#include "scan/FolderScan.h"
#include "scan/FolderTree.h"
#include "scan/RunState.h"
#include "scan/ScanPipeline.h"
#include "scan/ScanRun.h"
#include "scan/ScanRunView.h"
#include "scan/ScanRunner.h"
#include "support/TempDir.h"

namespace {

// zqscan's output without the printing: it counts the detections.
class CountingResults : public zq::ScanResultList, public zq::PathProblemReport {
 public:
  int ResultRowCount() const override { return rows; }
  void AddResultRow(const std::string&, const std::string&, const std::string&, const std::string&) override {
    ++rows;
  }
  void ReportPathProblem(const std::string&, zq::PathProblem, const std::string&) override {}
  int rows = 0;
};

// The main window without its widgets.
class NullRunView : public zq::ScanRunView {
 public:
  void ShowScannedCount(const std::string&) override {}
  void ShowVirusCount(const std::string&) override {}
  void ShowTimeUsed(const std::string&) override {}
  void ShowCurrentFile(const std::string&) override {}
  int ResultRowCount() const override { return rows; }
  void AddResultRow(const std::string&, const std::string&, const std::string&, const std::string&) override {
    ++rows;
  }
  zq::AlertChoice AskAlert(const std::string&, const std::string&) override {
    return zq::AlertChoice::Ignore;
  }
  void EnableExitItem(bool) override {}
  void ShowResultPage() override {}
  void ShowScanState(bool) override {}
  void ClearResultRows() override { rows = 0; }
  void TickAllResultRows() override {}
  zq::ScanPanelTexts CurrentPanelTexts() const override { return {}; }
  void ShowLastScanHistory(const zq::LastScanHistory&) override {}
  void ShowScanSummary(const std::string&, const std::string&) override {}
  void ShowInformation(const std::string&) override {}
  bool SelectFolders(zq::FolderTree&) override { return false; }
  int rows = 0;
};

zq::ScanSettings AllFilesListed() {
  zq::ScanSettings s;
  s.ScanAllFiles = true;
  s.IgnoreVirus = true;
  return s;
}

struct Outcome {
  double seconds = 0;
  int64_t scanned = 0;
  int64_t found = 0;
};

template <typename Scan>
Outcome Timed(Scan scan) {
  const auto started = std::chrono::steady_clock::now();
  Outcome outcome = scan();
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return outcome;
}

// As zqscan runs a scan: the walk and the checks on the pipeline, its
// outcomes taken on this thread.
Outcome EngineScan(const std::vector<std::string>& paths, int workers) {
  zq::RunState run;
  zq::FolderQueue folders;
  CountingResults results;
  zq::ScanContext context{.run = run,
                          .folders = folders,
                          .results = results,
                          .readSettings = AllFilesListed,
                          .problems = nullptr};
  zq::ResetRunState(run);
  zq::ScanPipeline pipeline(workers, run.StopRequested);
  pipeline.Run([&](zq::ScanPipeline::Feed& feed) {
    context.feed = &feed;
    zq::ScanPaths(context, paths, zq::ScanFolder, results);
  });
  return {0, run.ScannedCount, run.VirusCount};
}

// Without a wake function the drop scan returns once the run and its end
// steps are over, everything delivered to the view.
Outcome RunnerScan(const std::vector<std::string>& paths, int workers) {
  zq::RunState run;
  zq::FolderQueue folders;
  zq::FolderTree tree;
  NullRunView view;
  zq::ScanRunner runner(view, run, folders, tree);
  runner.SetWorkers(workers);
  runner.Context().readSettings = AllFilesListed;
  if (!runner.DropScan(paths)) {
    std::fprintf(stderr, "scan_runner_bench: the drop scan was refused\n");
    std::exit(2);
  }
  return {0, run.ScannedCount, run.VirusCount};
}

}  // namespace

int main(int argc, char** argv) {
  std::string home;
  int runs = 5;
  int workers = zq::ScanPipeline::DefaultWorkers();
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
      home = argv[++i];
    } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      workers = std::max(1, std::atoi(argv[++i]));
    } else if (std::strncmp(argv[i], "--benchmark_", 12) == 0) {
      // `./build.sh bench` hands every benchmark the options of the others.
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: scan_runner_bench [--home DIR] [--runs N] [--jobs N] PATH...\n");
      return 2;
    } else {
      paths.push_back(zq::AbsolutePath(argv[i]));
    }
  }
  const auto demo = zq::bench::DemoTreeWhenNoPaths(paths, home);
  if (!home.empty()) zq::SetProgramFolder(zq::AbsolutePath(home));
  if (!zq::LoadSignatures()) {
    std::fprintf(stderr, "scan_runner_bench: cannot load the signature files of %s\n",
                 zq::ProgramFolder().c_str());
    return 2;
  }

  EngineScan(paths, workers);  // warms the cache
  zq::test::TempDir empty;
  Outcome engine, runner, fixed;
  for (int run = 0; run < runs; ++run) {
    const Outcome e = Timed([&] { return EngineScan(paths, workers); });
    const Outcome r = Timed([&] { return RunnerScan(paths, workers); });
    if (r.scanned != e.scanned || r.found != e.found) {
      std::fprintf(stderr,
                   "scan_runner_bench: the scans disagree: engine %lld files, %lld found; "
                   "ScanRunner %lld files, %lld found\n",
                   static_cast<long long>(e.scanned), static_cast<long long>(e.found),
                   static_cast<long long>(r.scanned), static_cast<long long>(r.found));
      return 1;
    }
    const Outcome f = Timed([&] { return RunnerScan({empty.path()}, workers); });
    if (run == 0 || e.seconds < engine.seconds) engine = e;
    if (run == 0 || r.seconds < runner.seconds) runner = r;
    if (run == 0 || f.seconds < fixed.seconds) fixed = f;
  }
  const double ratio = runner.seconds / engine.seconds;
  std::printf("Scanned files: %lld\nInfected files: %lld\n", static_cast<long long>(engine.scanned),
              static_cast<long long>(engine.found));
  std::printf("Engine as zqscan runs it:  %.3f s (best of %d)\n", engine.seconds, runs);
  std::printf("ScanRunner drop scan:      %.3f s (best of %d)\n", runner.seconds, runs);
  std::printf("ScanRunner, empty folder:  %.3f s (best of %d)\n", fixed.seconds, runs);
  std::printf("ScanRunner / engine:       %.3f (goal <= 1.10: %s)\n", ratio, ratio <= 1.1 ? "yes" : "NO");
  std::printf("The same without the empty run's time: %.3f\n",
              (runner.seconds - fixed.seconds) / engine.seconds);
  return 0;
}
