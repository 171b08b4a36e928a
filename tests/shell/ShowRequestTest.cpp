/*
 * RequestShowWindow leaves a request in the program folder, and TakeShowWindowRequest reports
 * whether one is there and consumes it. Requests made before a take merge into one. A directory
 * named ZQ.show does not count as a request and is left where it is.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/ShowRequest.h"
#include "support/TempDir.h"

namespace zq {
namespace {

TEST(ShowRequest, IsTakenOnceAndAFolderOfItsNameIsNone) {
  test::TempProgramFolder program;
  // A fresh program folder holds no request, so the first take is false.
  EXPECT_FALSE(TakeShowWindowRequest());
  ASSERT_TRUE(RequestShowWindow());
  ASSERT_TRUE(RequestShowWindow());  // two starts before the poll: one request
  EXPECT_TRUE(TakeShowWindowRequest());
  EXPECT_FALSE(TakeShowWindowRequest());

  // A folder under the request's name is neither reported nor removed, so a take never deletes a
  // directory tree.
  std::filesystem::create_directory(program.Path("ZQ.show"));
  EXPECT_FALSE(TakeShowWindowRequest());
  EXPECT_TRUE(std::filesystem::is_directory(program.Path("ZQ.show")));
}

}  // namespace
}  // namespace zq
