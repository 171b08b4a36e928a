#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/VerdictStore.h"
#include "support/TempDir.h"

namespace zq::test {

// A fresh store of the kind the parameter names: "sqlite" (a file in a
// temporary folder) or "postgresql" (an empty database of the tests' own
// cluster; skipped with the reason when no cluster can run here).
class StoreFixture : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  // Another connection to the same store, as a second server would open it.
  std::unique_ptr<server::VerdictStore> OpenAgain();

  TempDir dir_;
  std::string spec_;
  std::unique_ptr<server::VerdictStore> store_;
};

std::string StoreKindName(const ::testing::TestParamInfo<std::string>& info);

#define ZQ_FOR_EACH_STORE(suite)                                                     \
  INSTANTIATE_TEST_SUITE_P(Stores, suite, ::testing::Values("sqlite", "postgresql"), \
                           ::zq::test::StoreKindName)

}  // namespace zq::test
