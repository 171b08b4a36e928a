#include <gtest/gtest.h>

#include <thread>

#include "platform/Yield.h"

namespace zq {
namespace {

TEST(Yield, CallsTheInstalledHandlerAndRestoresThePrevious) {
  Yield();  // no handler: nothing happens
  int outer = 0, inner = 0;
  const auto none = SetYieldHandler([&] { ++outer; });
  EXPECT_FALSE(none);
  Yield();
  Yield();
  EXPECT_EQ(outer, 2);
  auto previous = SetYieldHandler([&] { ++inner; });
  Yield();
  EXPECT_EQ(inner, 1);
  SetYieldHandler(std::move(previous));
  Yield();
  EXPECT_EQ(outer, 3);
  SetYieldHandler({});
  Yield();
  EXPECT_EQ(outer, 3);
}

TEST(Yield, HandlerMayReplaceItselfWhileRunning) {
  int calls = 0;
  SetYieldHandler([&] {
    ++calls;
    SetYieldHandler({});  // destroys the running handler's stored copy
    ++calls;              // captured state must still be usable
  });
  Yield();
  Yield();
  EXPECT_EQ(calls, 2);
}

TEST(Yield, AHandlerKeepsItsStateFromCallToCall) {
  int seen = 0;
  SetYieldHandler([&seen, count = 0]() mutable { seen = ++count; });
  Yield();
  Yield();
  Yield();
  EXPECT_EQ(seen, 3);
  SetYieldHandler({});
}

TEST(Yield, OnlyTheInstallingThreadRunsTheHandler) {
  int calls = 0;
  SetYieldHandler([&] { ++calls; });
  // A worker waiting for the network has no event loop of its own to turn.
  std::thread worker([] { Yield(); });
  worker.join();
  EXPECT_EQ(calls, 0);
  Yield();
  EXPECT_EQ(calls, 1);
  SetYieldHandler({});
}

}  // namespace
}  // namespace zq
