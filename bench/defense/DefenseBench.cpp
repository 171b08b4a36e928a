// What active defense adds to a program start. The real zq-guard watches one
// temporary folder; a client process registers and answers with the start
// decision (normal level, cloud off, 10,000 list records of which none
// matches). A copy of /bin/true is started 1,000 times from the watched folder
// and 1,000 times from an unwatched one, interleaved, and the difference of
// the medians and of the 99th percentiles is reported. Needs root.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "defense/GuardClient.h"
#include "defense/StartDecision.h"
#include "engine/SignatureDb.h"
#include "guard/GuardProcess.h"
#include "platform/FileContent.h"
#include "platform/ProgramFolder.h"
#include "storage/RecordFile.h"
#include "support/TempDir.h"

namespace {

using namespace zq;
using Clock = std::chrono::steady_clock;

// kStarts starts are timed per folder in each iteration. kRecords is the size of the list the
// decision searches.
constexpr int kStarts = 1000;
constexpr int kRecords = 10000;

// Discards every view callback, so no notice or prompt work enters the timed starts.
class QuietView : public DefenseView {
 public:
  void ShieldLogRowAdded(const ShieldLogRow&) override {}
  void BringMainWindowForward() override {}
  void ShowProtectionNotice(const std::string&) override {}
  void OpenStartPrompt(const StartPrompt&) override {}
  void CloseStartPrompt(uint32_t) override {}
  void CloudAnswerWaiting() override {}
};

// Builds the list as INI text with CRLF line endings: File, Signature, Description and DefenseFlag
// sections share one key per record, followed by Count's MaxID. Record n has the fingerprint n in
// 32 hex digits (n=10 gives 30 zeros then "0A") and the path /opt/tools/program-n, so none names
// the copied true. DefenseFlag alternates 1 and 0.
std::string ListFile() {
  std::string file, signature, description, flag;
  for (int n = 1; n <= kRecords; ++n) {
    const std::string key = RecordKey(n);
    char fp[33];
    std::snprintf(fp, sizeof fp, "%032X", n);  // never a real fingerprint
    file += key + "=/opt/tools/program-" + std::to_string(n) + "\r\n";
    signature += key + "=" + fp + "\r\n";
    description += key + "=\r\n";
    flag += key + "=" + std::to_string(n % 2) + "\r\n";
  }
  return "[File]\r\n" + file + "[Signature]\r\n" + signature + "[Description]\r\n" + description +
         "[DefenseFlag]\r\n" + flag + "[Count]\r\nMaxID=" + std::to_string(kRecords) + "\r\n";
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return v[i];
}

// Returns -1 when the program did not run, which the caller checks after the loop.
double MicrosecondsOfStart(const std::string& path) {
  const auto t = Clock::now();
  const auto r = test::RunProgram(path);
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - t).count();
  return r.ran ? us : -1;
}

void BM_GuardedStart(benchmark::State& state) {
  if (::geteuid() != 0) {
    state.SkipWithError("needs root: fanotify permission events");
    return;
  }
  test::TempDir dir;
  // The watched and unwatched paths are built from the resolved form of the temporary folder.
  const std::string root = std::filesystem::canonical(dir.path()).string();
  const std::string watched = root + "/watched", unwatched = root + "/unwatched", home = root + "/home";
  for (const auto& d : {watched, unwatched, home}) std::filesystem::create_directory(d);
  std::filesystem::copy_file("/bin/true", watched + "/true");
  std::filesystem::copy_file("/bin/true", unwatched + "/true");
  // Normal level on, high level off and cloud off, matching the decision described at the top of
  // the file.
  WriteFileAtomic(
      home + "/Settings.ini",
      "[Shield]\r\nNormalLevel=True\r\nHighLevel=False\r\nCloudSecurty=0\r\nEnableAlertMessage=1\r\n");
  WriteFileAtomic(home + "/VevezoRezezad.ini", ListFile());

  test::GuardProcess guard;
  const std::string socket = root + "/guard.sock";
  const std::string why =
      guard.Start(ZQ_GUARD_EXE, socket, {"--watch", watched, "--any-client", "--decision-limit", "30"});
  if (!why.empty()) {
    state.SkipWithError(("zq-guard could not start: " + why).c_str());
    return;
  }
  // The forked client loads the program folder and list, registers, and reports the result on rep.
  // It then serves guard messages until the socket closes or control becomes readable. decider
  // stays in scope for the whole loop, and the one-second poll timeout only re-checks
  // GuardSocketFd.
  test::ClientProcess client = test::ForkClient([&](int rep, int control) {
    SetProgramFolder(home);
    LoadSignatures(home);
    SetGuardSocketPath(socket);
    ShieldLog log;
    QuietView view;
    const auto decider = InstallStartDecision(log, view);
    test::Report(rep, SetVevezoRezezad(true) ? "registered" : "refused");
    while (GuardSocketFd() >= 0) {
      pollfd p[2] = {{GuardSocketFd(), POLLIN, 0}, {control, POLLIN, 0}};
      if (::poll(p, 2, 1000) < 0) return 1;
      if (p[1].revents) return 0;
      if (p[0].revents) ProcessGuardMessages();
    }
    return 0;
  });
  // Without a registered client, the guarded starts would not take the decision path being
  // measured.
  if (client.Line() != "registered") {
    state.SkipWithError("the client could not register");
    return;
  }

  std::vector<double> guarded, plain;
  // Iterations(1) runs this loop once, so each vector ends with exactly kStarts samples.
  for (auto _ : state) {
    guarded.clear();
    plain.clear();
    // Plain and guarded starts alternate, so slow drift in the machine's load affects both series
    // alike.
    for (int i = 0; i < kStarts; ++i) {
      plain.push_back(MicrosecondsOfStart(unwatched + "/true"));
      guarded.push_back(MicrosecondsOfStart(watched + "/true"));
    }
  }
  // Any -1 would count as a timing and skew the percentiles, so one failed start voids the run.
  if (std::count(guarded.begin(), guarded.end(), -1.0) + std::count(plain.begin(), plain.end(), -1.0) > 0) {
    state.SkipWithError("a start did not run");
    return;
  }
  const double plainMedian = Percentile(plain, 0.5), guardedMedian = Percentile(guarded, 0.5);
  const double plainP99 = Percentile(plain, 0.99), guardedP99 = Percentile(guarded, 0.99);
  state.counters["plain_median_us"] = plainMedian;
  state.counters["guarded_median_us"] = guardedMedian;
  state.counters["added_median_us"] = guardedMedian - plainMedian;
  state.counters["plain_p99_us"] = plainP99;
  state.counters["guarded_p99_us"] = guardedP99;
  state.counters["added_p99_us"] = guardedP99 - plainP99;
}
BENCHMARK(BM_GuardedStart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decision alone for the same start, in this process: no guard, no root.
void BM_DecideUnlistedStart(benchmark::State& state) {
  test::TempProgramFolder home;
  home.Write("Settings.ini", "[Shield]\r\nHighLevel=False\r\nCloudSecurty=0\r\n");
  home.Write("VevezoRezezad.ini", ListFile());
  const std::string program = home.Path("true");
  std::filesystem::copy_file("/bin/true", program);
  LoadSignatures(home.path());
  ShieldLog log;
  QuietView view;
  // The callback always returns true.
  StartDecider decider(log, view, [](uint32_t, uint32_t) { return true; });
  // Decide receives the program path followed by "$$".
  const std::string payload = program + "$$";
  uint32_t id = 0;
  // A new id on each call makes every decision a separate start.
  for (auto _ : state) benchmark::DoNotOptimize(decider.Decide(++id, payload));
  // Reports how often the decider loaded the list over all iterations, which shows whether the
  // 10,000-record parse is repeated per decision.
  state.counters["list_parses"] = static_cast<double>(decider.ListLoads());
}
BENCHMARK(BM_DecideUnlistedStart)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
