/*
 * Builds the store for each parameterized test: a SQLite file in the test's temporary folder, or
 * an empty PostgreSQL database named after the test. OpenStore opens either kind, and OpenAgain
 * opens the same spec a second time.
 */
#include "ServerFixture.h"

#include "support/PostgresCluster.h"

namespace zq::test {

void StoreFixture::SetUp() {
  if (GetParam() == "sqlite") {
    spec_ = "sqlite:" + dir_.Path("store.db");
  } else {
    auto& cluster = PostgresCluster::Shared();
    if (!cluster.Ok()) GTEST_SKIP() << cluster.Why();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "zq_" + std::string(info->test_suite_name()) + "_" + info->name();
    // The suite and test names contain slashes, so each character that is not a letter or digit
    // becomes '_' and letters are lowered. The cast to unsigned char keeps bytes above 127 defined
    // for isalnum. The cut to 60 characters stays under PostgreSQL's 63-byte name limit.
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? std::tolower(c) : '_';
    spec_ = cluster.FreshDatabase(name.substr(0, 60));
    ASSERT_FALSE(spec_.empty()) << "cannot create the test database";
  }
  std::string error;
  store_ = server::OpenStore(spec_, error);
  ASSERT_TRUE(store_) << error;
}

std::unique_ptr<server::VerdictStore> StoreFixture::OpenAgain() {
  std::string error;
  auto store = server::OpenStore(spec_, error);
  // EXPECT rather than ASSERT, so a failure still returns, and the caller gets a null store to
  // check.
  EXPECT_TRUE(store) << error;
  return store;
}

std::string StoreKindName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}

}  // namespace zq::test
