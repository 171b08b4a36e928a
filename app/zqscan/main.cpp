// zqscan: the scanning core on the command line, without a window.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ConsoleView.h"
#include "engine/SignatureDb.h"
#include "platform/AbsolutePath.h"
#include "platform/BinaryFile.h"
#include "platform/Directory.h"
#include "platform/Interrupt.h"
#include "platform/ProgramFolder.h"
#include "scan/Detection.h"
#include "scan/FolderScan.h"
#include "scan/RunState.h"
#include "scan/ScanRun.h"
#include "storage/Profile.h"

namespace {

// Found outranks error: a run that detects something returns 1 even when some files could not be
// read.
constexpr int kExitClean = 0;
constexpr int kExitFound = 1;
constexpr int kExitError = 2;

constexpr const char* kUsage =
    "usage: zqscan [--home DIR] [--all-files] [--action list|delete|quarantine] [--jobs N] PATH...\n"
    "  --home DIR     program folder (signature files, Settings.ini, Quarantine.ini,\n"
    "                 quarantine/); by default the folder of zqscan, or for an\n"
    "                 installed program the user's own ($XDG_DATA_HOME/zq)\n"
    "  --all-files    examine every file of a folder, not only .dll .exe .com .ocx .scr\n"
    "  --action A     what to do with a detection: list (default, nothing changes),\n"
    "                 delete, or quarantine\n"
    "  --jobs N       check N files at once (default: one per core); the output is\n"
    "                 the same, in the same order, whatever N is\n"
    "Files named here are examined whatever their extension. Exit status: 0 nothing\n"
    "found, 1 something found, 2 an error or something that could not be read (and\n"
    "nothing found).\n";

enum class Action { List, Delete, Quarantine };

struct Options {
  std::string home;
  bool allFiles = false;
  Action action = Action::List;
  // A value of 0 means no --jobs was given; main then uses ScanPipeline::DefaultWorkers().
  int jobs = 0;  // one per core
  std::vector<std::string> paths;
};

// An empty word, a lone "-", and every word after "--" count as paths, so "-- --all-files" scans a
// file named --all-files. A repeated option keeps its last value. The call fails when no path is
// left.
bool ParseArguments(int argc, char** argv, Options& options, std::string& error) {
  bool onlyPaths = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
      options.paths.push_back(arg);
    } else if (arg == "--") {
      onlyPaths = true;
    } else if (arg == "--all-files") {
      options.allFiles = true;
    } else if (arg == "--home" || arg == "--action" || arg == "--jobs") {
      if (i + 1 == argc) {
        error = arg + " needs a value";
        return false;
      }
      const std::string value = argv[++i];
      if (arg == "--jobs") {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(value.c_str(), &end, 10);
        // strtol must consume the whole value without overflow, so "4x", "" and
        // "99999999999999999999" are all refused, as is anything outside 1..1024.
        if (value.empty() || *end != '\0' || errno != 0 || n < 1 || n > 1024) {
          error = "--jobs needs a number from 1 to 1024";
          return false;
        }
        options.jobs = static_cast<int>(n);
      } else if (arg == "--home") {
        if (value.empty()) {
          error = "--home needs a folder";
          return false;
        }
        options.home = value;
      } else if (value == "list") {
        options.action = Action::List;
      } else if (value == "delete") {
        options.action = Action::Delete;
      } else if (value == "quarantine") {
        options.action = Action::Quarantine;
      } else {
        error = "unknown action '" + value + "' (list, delete or quarantine)";
        return false;
      }
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  if (options.paths.empty()) {
    error = "nothing to scan";
    return false;
  }
  return true;
}

// True when at least one signature file holds a record; an empty database
// could never find anything, which is an error for a scanner.
bool HasSignatures() {
  // Only buckets whose file opens and has a size above zero count, so a set of empty files fails
  // in the same way as having no files at all.
  for (int bucket = 0; bucket < zq::kSignatureBucketCount; ++bucket) {
    const auto file = zq::BinaryFile::Open(zq::GetAppFilePath(zq::SignatureFileName(bucket)));
    if (file && file->Size() > 0) return true;
  }
  return false;
}

// Loads the database; false, having said why, when a signature file that is
// there could not be loaded (a scan without it would miss what it lists).
// A missing file that cannot be created is an empty bucket, as before.
bool LoadAllSignatures() {
  // After a failed load, each bucket is examined to find the cause. A file that is really missing
  // is tolerated, a present file that cannot be opened is named, and when neither explains the
  // failure one general message is printed.
  if (zq::LoadSignatures()) return true;
  bool named = false;
  bool missing = false;
  for (int bucket = 0; bucket < zq::kSignatureBucketCount; ++bucket) {
    const std::string path = zq::GetAppFilePath(zq::SignatureFileName(bucket));
    zq::OpenFailure failure;
    if (zq::TargetKind(path, &failure) == zq::EntryKind::Missing &&
        failure.kind == zq::OpenFailure::Kind::Missing) {
      missing = true;
    } else if (!zq::BinaryFile::Open(path)) {
      std::fprintf(stderr, "zqscan: %s: cannot load this signature file\n", path.c_str());
      named = true;
    }
  }
  if (named) return false;
  if (missing) return true;
  std::fprintf(stderr, "zqscan: cannot load the signature files in %s\n", zq::ProgramFolder().c_str());
  return false;
}

// The scan settings zqscan fixes from its options instead of Settings.ini.
zq::ScanSettings SettingsFor(const Options& options) {
  zq::ScanSettings s;
  s.ScanAllFiles = options.allFiles;
  s.IgnoreVirus = options.action == Action::List;
  s.ClearVirus = options.action == Action::Delete;
  s.QuarantineVirus = options.action == Action::Quarantine;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  // Help is honoured only as the sole argument; "zqscan --help x" is parsed as usual and fails as
  // an unknown option.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return kExitClean;
  }
  if (!ParseArguments(argc, argv, options, error)) {
    std::fprintf(stderr, "zqscan: %s\n%s", error.c_str(), kUsage);
    return kExitError;
  }
  if (!options.home.empty()) {
    // The folder must exist before it is made absolute and set as the program folder; otherwise
    // the run stops with status 2.
    if (zq::TargetKind(options.home) != zq::EntryKind::Directory) {
      std::fprintf(stderr, "zqscan: %s: not a folder\n", options.home.c_str());
      return kExitError;
    }
    // Quarantine.ini must hold full paths whatever the working folder was.
    zq::SetProgramFolder(zq::AbsolutePath(options.home));
  } else if (!zq::PrepareProgramFolder(&error)) {
    // A folder completed only in part may still hold the signatures.
    std::fprintf(stderr, "zqscan: program folder %s: %s\n", zq::ProgramFolder().c_str(), error.c_str());
  }
  if (!HasSignatures()) {
    std::fprintf(stderr, "zqscan: no signature files in %s\n", zq::ProgramFolder().c_str());
    return kExitError;
  }
  if (!LoadAllSignatures()) return kExitError;

  // Timing starts after the signatures are loaded, so the time printed covers the scan alone.
  const auto started = std::chrono::steady_clock::now();
  zq::RunState run;
  zq::FolderQueue folders;
  // The outcome is shown only for delete or quarantine, where the action changes something.
  zq::ConsoleView view(stdout, stderr, options.action != Action::List);
  const zq::ScanSettings settings = SettingsFor(options);
  zq::ScanContext context{.run = run,
                          .folders = folders,
                          .results = view,
                          .readSettings = [&settings] { return settings; },
                          .problems = &view};
  // The run state is reset before the interrupt handler is given its stop flag and before any
  // worker reads it.
  zq::ResetRunState(run);

  // Ctrl-C is our Stop button: the walk ends before its next entry and
  // nothing more is checked, then the totals are printed.
  zq::CatchFirstInterrupt(&run.StopRequested);

  bool failed = false;
  zq::ScanPipeline pipeline(options.jobs > 0 ? options.jobs : zq::ScanPipeline::DefaultWorkers(),
                            run.StopRequested);
  // The callback runs with the pipeline's feed, which is stored in the context before ScanPaths
  // walks the paths; `failed` records ScanPaths' own result.
  pipeline.Run([&](zq::ScanPipeline::Feed& feed) {
    context.feed = &feed;
    failed = !zq::ScanPaths(context, options.paths, zq::ScanFolder, view);
  });

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("\nScanned files: %lld\nInfected files: %lld\nTime: %.3f s\n",
              static_cast<long long>(run.ScannedCount), static_cast<long long>(run.VirusCount), seconds);
  if (run.VirusCount > 0) return kExitFound;
  // With nothing found, any unreadable file or folder, or a failed path, gives status 2 instead of
  // 0.
  const bool unread = run.UnreadableFiles > 0 || run.UnreadableFolders > 0;
  return failed || unread ? kExitError : kExitClean;
}
