/*
 * Tests two ways of learning what a process has loaded: parsing text in the /proc maps format into
 * module paths, and reading live process information. The parser test feeds one fixed text. It
 * expects each file-backed path once, in the order it first appears. Anonymous regions, bracketed
 * pseudo entries and mappings marked " (deleted)" are left out, spaces inside a path are kept, and
 * the escape \012 becomes a newline. The live tests use this test process itself and two ids that
 * name no process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ProcessModules.h"

namespace zq {
namespace {

TEST(ProcessModulesTest, FileBackedMappingsOnceEachInMapOrder) {
  // libc is mapped twice, with other lines between its two mappings. It must be listed once, at
  // the place of its first mapping. The memfd and old.exe entries end in " (deleted)", so both are
  // left out.
  const std::string maps =
      "55d0c0a00000-55d0c0a02000 r--p 00000000 08:01 131090                     /usr/bin/cat\n"
      "55d0c0a02000-55d0c0a07000 r-xp 00002000 08:01 131090                     /usr/bin/cat\n"
      "55d0c1e6f000-55d0c1e90000 rw-p 00000000 00:00 0                          [heap]\n"
      "7f2a4c000000-7f2a4c021000 rw-p 00000000 00:00 0 \n"
      "7f2a4c200000-7f2a4c228000 r--p 00000000 08:01 1311                       "
      "/usr/lib/x86_64-linux-gnu/libc.so.6\n"
      "7f2a4c400000-7f2a4c401000 r--p 00000000 08:01 2222                       /opt/My Program/lib core.so\n"
      "7f2a4c500000-7f2a4c501000 r-xp 00000000 00:05 3333                       /memfd:jit (deleted)\n"
      "7f2a4c600000-7f2a4c601000 r-xp 00000000 08:01 4444                       /home/u/old.exe (deleted)\n"
      "7f2a4c700000-7f2a4c701000 r--p 00000000 08:01 5555                       /home/u/line\\012break.dll\n"
      "7f2a4c228000-7f2a4c3bd000 r-xp 00028000 08:01 1311                       "
      "/usr/lib/x86_64-linux-gnu/libc.so.6\n"
      "7ffc3b5e9000-7ffc3b60a000 rw-p 00000000 00:00 0                          [stack]\n"
      "7ffc3b7d2000-7ffc3b7d4000 r-xp 00000000 00:00 0                          [vdso]\n"
      "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]";
  EXPECT_EQ(ParseMapsModules(maps),
            (std::vector<std::string>{"/usr/bin/cat", "/usr/lib/x86_64-linux-gnu/libc.so.6",
                                      "/opt/My Program/lib core.so", "/home/u/line\nbreak.dll"}));
}

TEST(ProcessModulesTest, EmptyAndTruncatedTextsGiveNoModules) {
  EXPECT_TRUE(ParseMapsModules("").empty());
  // A line that stops before the path field yields no module, the same as empty text or blank
  // lines.
  EXPECT_TRUE(ParseMapsModules("55d0c0a00000-55d0c0a02000 r--p 00000000").empty());
  EXPECT_TRUE(ParseMapsModules("\n\n").empty());
}

TEST(ProcessModulesTest, ThisProcessIsListedWithItsOwnExecutable) {
  const auto ids = ListProcessIds();
  ASSERT_TRUE(ids.has_value());
  EXPECT_NE(std::find(ids->begin(), ids->end(), static_cast<int>(::getpid())), ids->end());

  const auto modules = ReadProcessModules(static_cast<int>(::getpid()));
  ASSERT_TRUE(modules.has_value());
  // readlink does not add a terminating NUL. The string is therefore built from the returned
  // length n, and the size minus one leaves room in the zeroed buffer.
  char exe[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::find(modules->begin(), modules->end(), std::string(exe, static_cast<size_t>(n))),
            modules->end());
}

TEST(ProcessModulesTest, AProcessThatIsGoneCannotBeRead) {
  // Neither -1 nor 0 is a real process id, so reading either must give no value.
  EXPECT_FALSE(ReadProcessModules(-1).has_value());
  EXPECT_FALSE(ReadProcessModules(0).has_value());
}

}  // namespace
}  // namespace zq
