#include "platform/TextLocale.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zq {
namespace {

bool Utf8Codeset() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

void UseUtf8Locale() {
  if (std::setlocale(LC_ALL, "") && Utf8Codeset()) return;
  // LC_ALL outranks LC_CTYPE: hand its value to every other category first.
  if (const char* all = std::getenv("LC_ALL"); all && *all) {
    const std::string value = all;
    for (const char* name :
         {"LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_PAPER", "LC_NAME",
          "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"}) {
      ::setenv(name, value.c_str(), 1);
    }
    ::unsetenv("LC_ALL");
  }
  ::setenv("LC_CTYPE", "C.UTF-8", 1);
  // A category whose locale is not installed fails the whole call: the
  // character type is set on its own then, and a later call of a toolkit
  // fails alike and leaves it.
  if (!std::setlocale(LC_ALL, "") || !Utf8Codeset()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace zq
