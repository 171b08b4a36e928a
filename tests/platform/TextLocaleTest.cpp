/*
 * Checks that UseUtf8Locale makes this process's text encoding UTF-8 whatever the locale variables
 * say. It also rewrites those variables so child processes inherit a consistent setting. The
 * fixture saves and clears LANG, LC_ALL, LC_CTYPE, LC_MESSAGES and LC_COLLATE before each test.
 * Afterwards it restores them and sets the C locale, so no later test starts in the locale a case
 * chose.
 */
#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/TextLocale.h"

namespace zq {
namespace {

const std::vector<std::string> kVariables = {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LC_COLLATE"};

class TextLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& name : kVariables) {
      const char* value = std::getenv(name.c_str());
      // nullopt records that a variable was unset, so TearDown unsets it rather than setting it
      // empty.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name.c_str());
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < kVariables.size(); ++i) {
      if (saved_[i]) {
        ::setenv(kVariables[i].c_str(), saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVariables[i].c_str());
      }
    }
    std::setlocale(LC_ALL, "C");
  }
  static std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(TextLocaleTest, TextIsUtf8WhateverTheEnvironmentSays) {
  struct Case {
    const char* lang;
    const char* all;
    const char* messages;
    // What the child processes see afterwards.
    const char* ctype;
    const char* messagesAfter;
  };
  // A null ctype skips the LC_CTYPE check. LC_ALL always ends unset, and its value moves to
  // LC_MESSAGES. For example, LC_ALL=POSIX with LC_MESSAGES=C.UTF-8 ends with LC_MESSAGES=POSIX.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "C.UTF-8", "(unset)"},
      {"C", nullptr, nullptr, "C.UTF-8", "(unset)"},
      {"POSIX", nullptr, "C", "C.UTF-8", "C"},
      {"C.UTF-8", nullptr, nullptr, "(unset)", "(unset)"},
      // Not installed on a minimal system: the character type is still set.
      {"zh_CN.UTF-8", nullptr, nullptr, nullptr, "(unset)"},
      // LC_ALL would hide LC_CTYPE: its value moves to the other categories.
      {"C.UTF-8", "C", nullptr, "C.UTF-8", "C"},
      {nullptr, "POSIX", "C.UTF-8", "C.UTF-8", "POSIX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("LANG=") + (c.lang ? c.lang : "-") + " LC_ALL=" + (c.all ? c.all : "-"));
    for (const auto& name : kVariables) ::unsetenv(name.c_str());
    if (c.lang) ::setenv("LANG", c.lang, 1);
    if (c.all) ::setenv("LC_ALL", c.all, 1);
    if (c.messages) ::setenv("LC_MESSAGES", c.messages, 1);
    // Each case starts from the C locale, so a UTF-8 result comes from UseUtf8Locale and not from
    // the previous case.
    std::setlocale(LC_ALL, "C");

    UseUtf8Locale();
    EXPECT_STREQ(::nl_langinfo(CODESET), "UTF-8");
    if (c.ctype) {
      EXPECT_EQ(Env("LC_CTYPE"), c.ctype);
    }
    EXPECT_EQ(Env("LC_ALL"), "(unset)");
    EXPECT_EQ(Env("LC_MESSAGES"), c.messagesAfter);
    // What a toolkit does again afterwards keeps UTF-8.
    std::setlocale(LC_ALL, "");
    EXPECT_STREQ(::nl_langinfo(CODESET), "UTF-8");
  }
}

}  // namespace
}  // namespace zq
