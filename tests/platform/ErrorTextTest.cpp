/*
 * Checks the user-facing text for system error numbers and for failures to open a file: known
 * errors map to fixed Chinese texts, and unknown ones get the system's own message after a Chinese
 * prefix.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/ErrorText.h"

namespace zq {
namespace {

TEST(SystemErrorText, KnownErrorsReadInChineseAndOthersKeepTheSystemText) {
  const struct {
    int error;
    const char* text;
  } cases[] = {{ENOENT, "文件或文件夹不存在"}, {EACCES, "没有访问权限"},     {ENOSPC, "磁盘空间不足"},
               {EROFS, "文件系统是只读的"},    {ENAMETOOLONG, "文件名太长"}, {0, ""}};
  // Error 0 has no text at all.
  for (const auto& c : cases) EXPECT_EQ(SystemErrorText(c.error), c.text) << c.error;

  // One the table does not know: a Chinese sentence, then what the system says.
  EXPECT_EQ(SystemErrorText(EPROTONOSUPPORT), std::string("系统错误：") + std::strerror(EPROTONOSUPPORT));
}

TEST(FailureText, UsesTheErrorWhenOneWasSetElseTheKind) {
  OpenFailure missing{.kind = OpenFailure::Kind::Unreadable, .reason = "Permission denied", .error = EACCES};
  EXPECT_EQ(FailureText(missing), "没有访问权限");
  // No error number is set here, so the text comes from the kind.
  OpenFailure wrongKind{.kind = OpenFailure::Kind::WrongKind, .reason = "not a regular file"};
  EXPECT_EQ(FailureText(wrongKind), "不是普通文件");
}

}  // namespace
}  // namespace zq
