/*
 * Runs the verdict store's contract against both backends: verdicts are added, replaced and looked
 * up by upper-case key, a bulk load can be read through a second connection, and reports come back
 * oldest first. StoreSpecTest checks that OpenStore returns null, with an error text, for every
 * spec it cannot open.
 */
#include <gtest/gtest.h>

#include "ServerFixture.h"

namespace zq::server {
namespace {

using StoreTest = test::StoreFixture;

// Formats n as 32 upper-case hex digits with leading zeros: Hash(1) is 31 zeros and then "1", and
// Hash(10) ends in "A".
std::string Hash(int n) {
  char text[33];
  std::snprintf(text, sizeof text, "%032X", n);
  return text;
}

TEST_P(StoreTest, VerdictsAreAddedReplacedAndFound) {
  Verdict v;
  EXPECT_EQ(store_->Lookup(Hash(1), v), LookupResult::kUnknown);
  // Text that a COPY or an SQL string would mangle if not passed as data.
  const std::string odd = "Win.Test 病毒 $ \\ ' \" ; --";
  ASSERT_TRUE(store_->PutVerdicts({{Hash(1), 0, odd}, {Hash(2), 5, "可信"}})) << store_->LastError();
  ASSERT_EQ(store_->Lookup(Hash(1), v), LookupResult::kFound);
  EXPECT_EQ(v.flag, 0);
  EXPECT_EQ(v.description, odd);
  ASSERT_TRUE(store_->PutVerdicts({{Hash(1), 1, "now trusted"}})) << store_->LastError();
  ASSERT_EQ(store_->Lookup(Hash(1), v), LookupResult::kFound);
  EXPECT_EQ(v.flag, 1);
  EXPECT_EQ(v.description, "now trusted");
  ASSERT_EQ(store_->Lookup(Hash(2), v), LookupResult::kFound);
  EXPECT_EQ(v.flag, 5);
  // Keys are stored upper case; a lower-case question is the caller's to fold.
  EXPECT_EQ(store_->Lookup(UpperHex("0000000000000000000000000000000a"), v), LookupResult::kUnknown);
}

TEST_P(StoreTest, ManyVerdictsLoadInOneGoAndAreSharedWithAnotherServer) {
  std::vector<Verdict> many;
  // 20000 verdicts from Hash(1000) to Hash(20999), with flags 0 to 2 in turn.
  for (int i = 0; i < 20000; ++i) many.push_back({Hash(1000 + i), i % 3, "Name." + std::to_string(i)});
  ASSERT_TRUE(store_->PutVerdicts(many)) << store_->LastError();
  auto other = OpenAgain();
  ASSERT_TRUE(other);
  // Checks the first, a middle and the last verdict through the second connection.
  for (int i : {0, 7777, 19999}) {
    Verdict v;
    ASSERT_EQ(other->Lookup(Hash(1000 + i), v), LookupResult::kFound) << i;
    EXPECT_EQ(v.flag, i % 3);
    EXPECT_EQ(v.description, "Name." + std::to_string(i));
  }
  Verdict v;
  // Hash(999) lies just below the loaded range.
  EXPECT_EQ(other->Lookup(Hash(999), v), LookupResult::kUnknown);
}

TEST_P(StoreTest, ReportsComeBackOldestFirst) {
  Report answer;
  answer.kind = "answer";
  answer.hash = Hash(3);
  answer.file = "a b.exe";
  answer.flag = "B";
  answer.value = "10";
  Report virus;
  virus.kind = "virus";
  virus.virus = "Win.Test";
  ASSERT_TRUE(store_->AddReport(answer)) << store_->LastError();
  // Written through a second connection, so the order has to hold across connections.
  ASSERT_TRUE(OpenAgain()->AddReport(virus));
  const auto reports = store_->Reports();
  ASSERT_TRUE(reports) << store_->LastError();
  ASSERT_EQ(reports->size(), 2u);
  // Ids grow in the order the reports were added, and the received time is set by the store.
  EXPECT_LT((*reports)[0].id, (*reports)[1].id);
  EXPECT_EQ((*reports)[0].file, "a b.exe");
  EXPECT_EQ((*reports)[0].flag, "B");
  EXPECT_EQ((*reports)[0].value, "10");
  EXPECT_EQ((*reports)[1].virus, "Win.Test");
  EXPECT_GT((*reports)[1].received, 1700000000);
}

ZQ_FOR_EACH_STORE(StoreTest);

// An empty spec, an unknown scheme, sqlite with no path, a SQLite file in a missing folder, and
// PostgreSQL on a socket folder and port with no server listening.
TEST(StoreSpecTest, UnknownOrBrokenStoresAreRefused) {
  test::TempDir dir;
  for (const std::string& location :
       std::vector<std::string>{"", "mysql://x", "sqlite:", "sqlite:" + dir.Path("no/such/folder/x.db"),
                                "postgresql://zq@/none?host=" + dir.path() + "&port=1"}) {
    std::string error;
    EXPECT_FALSE(OpenStore(location, error)) << location;
    EXPECT_FALSE(error.empty()) << location;
  }
}

}  // namespace
}  // namespace zq::server
