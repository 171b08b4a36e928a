/*
 * Drives AutoUpdateTimer by hand: Configure rewrites Settings.ini with the switch and the interval
 * in hours, Load reads it and reports the state, and each Ticks step moves the fake clock `now`
 * and calls Tick, so the window fake collects one time-left text per tick. An update run starts
 * when the counted seconds reach the period, and ListRequests tells how many runs fetched the
 * list. The tests cover the countdown text, a period re-read at every tick, late ticks, the
 * switched-off case, a due time during a run, and the fallback period.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "UpdateFixture.h"
#include "support/http/YieldProbe.h"
#include "update/AutoUpdate.h"

namespace zq {
namespace {

using Strings = std::vector<std::string>;

// The update fixture with a timer on a clock the test moves by hand; the
// window is hidden, as it is for an automatic run.
class AutoUpdateTest : public test::UpdateFixture, public testing::Test {
 protected:
  // The timer reads the time only through this lambda, so moving `now` is the only way seconds
  // pass.
  AutoUpdateTest() : timer(run, window, [this] { return now; }) { window.visible = false; }

  void Configure(const std::string& autoUpdate, const std::string& hours) {
    // Each call replaces the whole file, so the server address and key must be written again with
    // the new interval.
    outer.Write("ZQ/Settings.ini", "[Update]\r\nAutoUpdate=" + autoUpdate + "\r\nAutoUpdateIntervel=" +
                                       hours + "\r\n[Server]\r\nUpdateServer=" + server.Url() +
                                       "\r\nUpdateKey=" + set.PublicKey() + "\r\n");
  }
  void Ticks(int count, std::int64_t step = 1) {
    for (int i = 0; i < count; ++i) {
      now += step;
      timer.Tick();
    }
  }
  size_t ListRequests() const {
    size_t n = 0;
    // Every run begins by fetching the list, so its request count equals the number of runs.
    for (const auto& t : Targets()) n += t == "/update/update.txt";
    return n;
  }

  std::int64_t now = 5000;
  AutoUpdateTimer timer;
};

TEST_F(AutoUpdateTest, CountsDownAnHourAndRunsAtZero) {
  Configure("1", "1");
  // Version 100 equals the installed WholeVersion, so the run finds nothing newer.
  set.Publish(100, {{"0.sig", "a"}});
  ASSERT_TRUE(timer.Load());
  EXPECT_EQ(window.autoState, "已启用");

  // The 3600-second period counts down from 3599 at the first tick to 1 at the 3599th.
  Ticks(3599);
  ASSERT_EQ(window.timeLeft.size(), 3599u);
  EXPECT_EQ(window.timeLeft.front(), "59分59秒");
  EXPECT_EQ(window.timeLeft[1], "59分58秒");
  EXPECT_EQ(window.timeLeft.back(), "1秒");
  EXPECT_EQ(ListRequests(), 0u);

  Ticks(1);
  EXPECT_EQ(window.timeLeft.back(), "0秒");
  EXPECT_EQ(ListRequests(), 1u);
  EXPECT_EQ(window.lines.back(), "已是最新版本，无需升级。");

  // The count starts again after the run.
  Ticks(1);
  EXPECT_EQ(window.timeLeft.back(), "59分59秒");
}

TEST(CountdownText, ReadsAsHoursMinutesAndSeconds) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{10717, "2小时58分37秒"},
               {10800, "3小时0分0秒"},
               {3600, "1小时0分0秒"},
               {3599, "59分59秒"},
               {60, "1分0秒"},
               {59, "59秒"},
               {0, "0秒"},
               {-5, "0秒"}};
  for (const auto& c : cases) EXPECT_EQ(CountdownText(c.seconds), c.text) << c.seconds;
}

// A period of 3 hours is 10800 seconds; after one tick 10799 remain, shown as 2 hours 59 minutes
// 59 seconds.
TEST_F(AutoUpdateTest, PeriodFollowsTheSettingAtEveryTick) {
  Configure("1", "3");
  set.Publish(100, {{"0.sig", "a"}});
  ASSERT_TRUE(timer.Load());
  Ticks(1);
  EXPECT_EQ(window.timeLeft.back(), "2小时59分59秒");
  Ticks(5000);
  // After 5001 ticks, 10800 − 5001 = 5799 seconds remain: 1 hour, 36 minutes (2160) and 39
  // seconds.
  EXPECT_EQ(window.timeLeft.back(), "1小时36分39秒");

  // Shortened below what has been counted: the run starts at the next tick.
  Configure("1", "1");
  Ticks(1);
  EXPECT_EQ(window.timeLeft.back(), "0秒");
  EXPECT_EQ(ListRequests(), 1u);
  EXPECT_EQ(timer.Counter(), 0);
}

TEST_F(AutoUpdateTest, LateTicksCountTheSecondsThatPassed) {
  Configure("1", "1");
  ASSERT_TRUE(timer.Load());
  // One tick 90 seconds late counts all 90: 3600 − 90 = 3510, shown as 58 minutes 30 seconds.
  Ticks(1, 90);
  EXPECT_EQ(window.timeLeft.back(), "58分30秒");
  Ticks(1, 0);  // a tick within the same second
  EXPECT_EQ(window.timeLeft.back(), "58分30秒");
}

TEST_F(AutoUpdateTest, SwitchedOffAtLoadNeverCounts) {
  Configure("0", "1");
  set.Publish(101, {{"0.sig", "a"}});
  EXPECT_FALSE(timer.Load());
  EXPECT_EQ(window.autoState, "未启用");
  Ticks(4000);
  EXPECT_TRUE(window.timeLeft.empty());
  EXPECT_EQ(ListRequests(), 0u);
}

TEST_F(AutoUpdateTest, DueWhileARunIsInProgressIsSkipped) {
  Configure("1", "1");
  test::HttpReply slow;
  slow.body = test::PatternBody(20 * 1024);
  slow.pieceSize = 1024;
  slow.pieceDelay = std::chrono::milliseconds(2);
  // Version 101 is newer than the installed 100, and the slow file keeps the run busy long enough
  // for the probe to move the clock mid-download.
  set.Publish(101, {{"0.sig", slow.body}});
  set.ServeFile("0.sig", slow);
  ASSERT_TRUE(timer.Load());
  bool ticked = false;
  test::YieldProbe probe([&] {
    if (!ticked && window.rows.size() == 1 && !window.rows[0].progress.empty()) {
      ticked = true;
      // A 3600-second step makes the timer due while the hand-started run is still downloading.
      Ticks(1, 3600);
    }
  });
  run.Run();  // started by hand

  ASSERT_TRUE(ticked);
  // One list request shows the due tick started no second run; the counter still restarts from
  // zero.
  EXPECT_EQ(ListRequests(), 1u);
  EXPECT_EQ(timer.Counter(), 0);
  EXPECT_EQ(window.timeLeft.back(), "0秒");
  EXPECT_EQ(window.lines.back(), "升级完成。");
  Ticks(1);
  EXPECT_EQ(window.timeLeft.back(), "59分59秒");
}

TEST(AutoUpdatePeriod, UnusableHoursCountAsTheShippedInterval) {
  EXPECT_EQ(AutoUpdatePeriodSeconds(1), 3600);
  EXPECT_EQ(AutoUpdatePeriodSeconds(5), 5 * 3600);
  // Zero and negative hours fall back to 3 hours.
  EXPECT_EQ(AutoUpdatePeriodSeconds(0), 3 * 3600);
  EXPECT_EQ(AutoUpdatePeriodSeconds(-2), 3 * 3600);
}

}  // namespace
}  // namespace zq
