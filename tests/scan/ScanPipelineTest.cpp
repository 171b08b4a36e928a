#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "ScanTestSupport.h"
#include "scan/FolderScan.h"
#include "scan/RunRelay.h"
#include "scan/ScanPipeline.h"
#include "scan/ScanRun.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

class ScanPipelineTest : public ::testing::Test, protected test::ScanFixture {
 protected:
  // The files of a tree of folders, a virus now and then, some large.
  void MakeTree() {
    WriteScanSettings({.ScanAllFiles = true, .IgnoreVirus = true});
    for (int d = 0; d < 10; ++d) {
      for (int f = 0; f < 30; ++f) {
        const std::string name =
            "t/d" + std::to_string(d % 4) + "/s" + std::to_string(d) + "/f" + std::to_string(f);
        if ((d + f) % 9 == 0) {
          WriteVirus(name + ".exe", "V" + std::to_string(d) + "." + std::to_string(f));
        } else {
          tree.Write(name, std::string(f % 4 == 0 ? 1 << 19 : 10, 'x'));
        }
      }
    }
  }

  // Everything the run showed, in order.
  std::vector<std::string> Scan(int workers) {
    view = test::FakeView{};
    ResetRunState(run);
    ScanPipeline pipeline(workers, run.StopRequested);
    ScanContext fed = context;
    pipeline.Run([&](ScanPipeline::Feed& feed) {
      fed.feed = &feed;
      folders.push_back(tree.Path("t") + "/");
      RunFolderQueue(fed, ScanFolder);
    });
    std::vector<std::string> shown = view.nowScanningHistory;
    for (const auto& row : view.rows) shown.push_back(row.id + " " + row.path + " " + row.name);
    shown.push_back(std::to_string(run.ScannedCount) + " " + std::to_string(run.VirusCount));
    return shown;
  }
};

TEST_F(ScanPipelineTest, OutcomesComeInWalkOrderWhateverTheWorkers) {
  MakeTree();
  const auto alone = Scan(1);
  ASSERT_GT(alone.size(), 300u);
  for (const int workers : {2, 3, 8}) EXPECT_EQ(Scan(workers), alone) << workers << " workers";
}

// The walk may run ahead of the outcomes only by the queue's length (plus
// the batch it is filling and the run of outcomes being taken): a tree of
// any size costs the same memory.
TEST_F(ScanPipelineTest, TheWalkWaitsWhileTheOutcomesAreBehind) {
  std::atomic<bool> stop{false};
  ScanPipeline pipeline(2, stop);
  std::atomic<size_t> handed{0}, taken{0};
  size_t furthestAhead = 0;
  pipeline.Run([&](ScanPipeline::Feed& feed) {
    for (int i = 0; i < 20000; ++i) {
      furthestAhead = std::max(furthestAhead, handed - taken);
      ++handed;
      feed.Step([&taken] {
        if (taken == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++taken;
      });
    }
  });
  EXPECT_EQ(taken, 20000u);
  EXPECT_LE(furthestAhead, 2 * ScanPipeline::kQueueSlots + ScanPipeline::kBatchSlots);
  EXPECT_GT(furthestAhead, 100u);  // it did run ahead while it could
}

TEST_F(ScanPipelineTest, NothingIsTakenOnceStopIsSet) {
  const std::string file = tree.Write("f", "x");
  for (const int workers : {1, 2, 4}) {
    SCOPED_TRACE(workers);
    std::atomic<bool> stop{false};
    ScanPipeline pipeline(workers, stop);
    std::vector<int> taken;
    // More than the queue between the walk and the outcomes can hold.
    const int many = static_cast<int>(4 * ScanPipeline::kQueueSlots * ScanPipeline::kChunkFiles);
    int walked = 0;
    pipeline.Run([&](ScanPipeline::Feed& feed) {
      for (int i = 0; i < many && !stop; ++i, ++walked) {
        auto check = std::make_unique<CheckedFile>();
        check->path = file;
        feed.Check(std::move(check), [&taken, &stop, i](CheckedFile& checked) {
          EXPECT_TRUE(checked.opened);
          taken.push_back(i);
          if (i == 10) stop = true;
        });
      }
    });
    EXPECT_EQ(taken.back(), 10);
    EXPECT_EQ(taken.size(), 11u);
    EXPECT_LT(walked, many);
  }
}

// Files found infected stay open until their outcome is taken; while the
// outcomes wait (a question to the user), the workers stop short of running
// out of descriptors.
TEST_F(ScanPipelineTest, FilesHeldOpenForTheirOutcomeAreBounded) {
  const std::string virus = WriteVirus("v.exe");
  const auto openFiles = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const auto before = openFiles();
  std::atomic<bool> stop{false};
  ScanPipeline pipeline(2, stop);
  long most = 0;
  int taken = 0;
  pipeline.Run([&](ScanPipeline::Feed& feed) {
    for (int i = 0; i < 3000; ++i) {
      auto check = std::make_unique<CheckedFile>();
      check->path = virus;
      feed.Check(std::move(check), [&](CheckedFile& checked) {
        EXPECT_TRUE(checked.file.has_value());
        // The first outcome waits, as a question to the user would.
        if (taken++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        most = std::max(most, static_cast<long>(openFiles() - before));
      });
    }
  });
  EXPECT_EQ(taken, 3000);
  // A file named by its path holds its folder open too: two descriptors.
  EXPECT_LE(most, static_cast<long>(2 * (ScanPipeline::kMaxHeldFiles + 2 * ScanPipeline::kChunkFiles) + 8));
  EXPECT_GT(most, 32);  // the workers did check ahead meanwhile
}

TEST(RunRelayTest, AQuestionWaitsForItsAnswerAndAStopAnswersItClosed) {
  struct Window : ScanRunView {
    void ShowScannedCount(const std::string&) override {}
    void ShowVirusCount(const std::string&) override {}
    void ShowTimeUsed(const std::string&) override {}
    void ShowCurrentFile(const std::string&) override {}
    int ResultRowCount() const override { return 0; }
    void AddResultRow(const std::string&, const std::string&, const std::string&,
                      const std::string&) override {}
    AlertChoice AskAlert(const std::string&, const std::string&) override { return AlertChoice::Ignore; }
    void AskAlertLater(const std::string& path, const std::string&,
                       std::function<void(AlertChoice)> answer) override {
      asked.push_back(path);
      answers.push_back(std::move(answer));
    }
    void EnableExitItem(bool) override {}
    void ShowResultPage() override {}
    void ShowScanState(bool) override {}
    void ClearResultRows() override {}
    void TickAllResultRows() override {}
    ScanPanelTexts CurrentPanelTexts() const override { return {}; }
    void ShowLastScanHistory(const LastScanHistory&) override {}
    void ShowScanSummary(const std::string&, const std::string&) override {}
    void ShowInformation(const std::string&) override {}
    bool SelectFolders(FolderTree&) override { return false; }
    std::vector<std::string> asked;
    std::vector<std::function<void(AlertChoice)>> answers;
  } window;

  RunRelay relay;

  // Answered: the run thread goes on with the answer.
  {
    AlertChoice choice = AlertChoice::Ignore;
    std::thread run([&] { choice = relay.AskAlert("/a", "V"); });
    while (window.asked.empty()) relay.Deliver(window, nullptr);
    window.answers.back()(AlertChoice::Quarantine);
    run.join();
    EXPECT_EQ(choice, AlertChoice::Quarantine);
  }
  // Stopped while it waits: closed (Ignore), and an answer given later is
  // no answer to anything.
  {
    AlertChoice choice = AlertChoice::Clear;
    std::thread run([&] { choice = relay.AskAlert("/b", "V"); });
    while (window.asked.size() < 2) relay.Deliver(window, nullptr);
    relay.Cancel();
    run.join();
    EXPECT_EQ(choice, AlertChoice::Ignore);
    window.answers.back()(AlertChoice::Clear);
    // Once stopped, a run asks no more.
    EXPECT_EQ(relay.AskAlert("/c", "V"), AlertChoice::Ignore);
    relay.Deliver(window, nullptr);
    EXPECT_EQ(window.asked.size(), 2u);
  }
}

}  // namespace
}  // namespace zq
