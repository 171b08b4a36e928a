// The guard's pure parts: process ancestry, interpreters, mounts, arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "guard/DataMounts.h"
#include "guard/ExecHelper.h"
#include "guard/GuardArguments.h"
#include "guard/ProcessTree.h"
#include "guard/TrustedPath.h"
#include "support/TempDir.h"

namespace zq::guard {
namespace {

// Each stat line goes to ParentPidFromStat. The expected values show that the parent is the number
// after the state letter that follows the last ')'. A name holding spaces or ')' still yields 45,
// 77 or 1. A line with no closing ')', or with nothing after the state letter, yields nullopt.
TEST(ProcessTree, ParentFromStatTolerantOfOddNames) {
  struct Case {
    const char* stat;
    std::optional<pid_t> parent;
  };
  const Case cases[] = {
      {"123 (bash) S 45 123 123 0", 45},
      {"123 (a) S 9 (b) ) R 77 1 1", 77},  // the last ')' ends the name
      {"123 (x y) R 1 2", 1},
      {"123 (bash S 45", std::nullopt},
      {"123 (bash) S", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParentPidFromStat(c.stat), c.parent) << c.stat;
}

TEST(ProcessTree, ChildIsDescendantButNotTheOtherWayRound) {
  // The pipe keeps the child alive, and its pid in use, while the ancestry checks run: the child
  // blocks in read until both write ends are closed.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child closes its own copy of the write end; otherwise its read would never see end-of-file
  // once the parent closes the other copy.
  if (child == 0) {
    ::close(ready[1]);
    char c;
    (void)::read(ready[0], &c, 1);
    ::_exit(0);
  }
  // The first argument is the process tested and the second the possible ancestor. The child
  // descends from this process, a process counts as its own descendant, and the reverse relation
  // is false.
  EXPECT_TRUE(IsSelfOrDescendant(child, ::getpid()));
  EXPECT_TRUE(IsSelfOrDescendant(::getpid(), ::getpid()));
  EXPECT_FALSE(IsSelfOrDescendant(::getpid(), child));
  // Pid 0 is not accepted as an ancestor of the child.
  EXPECT_FALSE(IsSelfOrDescendant(child, 0));
  // The Either form is true when either candidate ancestor matches, whatever the order; child +
  // 100000 serves as a second candidate that does not match.
  EXPECT_TRUE(IsSelfOrDescendantOfEither(child, 0, ::getpid()));
  EXPECT_TRUE(IsSelfOrDescendantOfEither(child, ::getpid(), child + 100000));
  EXPECT_FALSE(IsSelfOrDescendantOfEither(::getpid(), child, 0));
  ::close(ready[1]);
  ::close(ready[0]);
  ::waitpid(child, nullptr, 0);
}

// Builds a 64-bit little-endian ELF image holding just what ExecInterpreter reads: a 64-byte file
// header, one 56-byte program header at offset 64, and the interpreter path at offset 120 (64 +
// 56). The buffer is 184 bytes, so the path has 64 zeroed bytes; a path of up to 63 characters
// keeps its terminating NUL from the zero fill.
std::string Elf64WithInterp(const std::string& interp) {
  std::string f(64 + 56 + 64, '\0');
  // Writes v into `width` bytes at `at`, least significant byte first; put(54, 56, 2) stores 0x38
  // then 0x00.
  auto put = [&f](size_t at, uint64_t v, size_t width) {
    for (size_t i = 0; i < width; ++i) f[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  f.replace(0, 4,
            "\x7f"
            "ELF");
  f[4] = 2;        // 64-bit
  f[5] = 1;        // little-endian
  put(32, 64, 8);  // program headers right after the file header
  // Program header entry size 56 at offset 54, then a count of 1 at offset 56.
  put(54, 56, 2);
  put(56, 1, 2);
  put(64, 3, 4);  // PT_INTERP
  // The segment's file offset, 8 bytes into the program header, points at byte 120.
  put(64 + 8, 120, 8);
  // The segment size, 32 bytes into the program header, counts the terminating NUL, so
  // "/lib/ld.so" gives 11.
  put(64 + 32, interp.size() + 1, 8);
  f.replace(120, interp.size(), interp);
  return f;
}

TEST(ExecHelper, FindsTheInterpreterOfScriptsAndElfFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string interpreter;
  };
  // Cut at byte 100, the file ends inside the program header (bytes 64 to 119), so the expected
  // interpreter is "".
  std::string truncated = Elf64WithInterp("/lib/ld.so");
  truncated.resize(100);
  // The expectations show that only the first word after "#!" is taken, leading blanks are
  // skipped, and a trailing '\r' is dropped. Input that is neither a script nor a complete ELF
  // image gives "".
  const Case cases[] = {
      {"script", "#!/bin/sh\necho\n", "/bin/sh"},
      {"script with blanks and argument", "#!  /usr/bin/env  python3\n", "/usr/bin/env"},
      {"script with CRLF", "#!/bin/bash\r\n", "/bin/bash"},
      {"empty #! line", "#!\n", ""},
      {"elf", Elf64WithInterp("/lib64/ld-linux-x86-64.so.2"), "/lib64/ld-linux-x86-64.so.2"},
      {"elf cut in its program headers", truncated, ""},
      {"text", "hello", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    // Reads come from the case's bytes: an offset at or past the end gives "", and substr clips a
    // read that runs past the end, so a cut file shows up as a short read.
    const auto reader = [&c](uint64_t offset, size_t length) -> std::string {
      if (offset >= c.bytes.size()) return "";
      return c.bytes.substr(static_cast<size_t>(offset), length);
    };
    EXPECT_EQ(ExecInterpreter(reader), c.interpreter) << c.name;
  }
}

// Passes only where /bin/sh is a dynamically linked program whose interpreter path contains
// "ld-linux".
TEST(ExecHelper, ReadsARealProgram) {
  const int fd = ::open("/bin/sh", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string interp = ExecInterpreterOfFd(fd);
  ::close(fd);
  EXPECT_NE(interp.find("ld-linux"), std::string::npos) << interp;
}

// The expected list keeps the ext4, xfs and tmpfs mount points and drops proc, sysfs and cgroup2.
// The second "/" mount appears only once, "\040" becomes a space, and the line without the " - "
// separator is skipped.
TEST(DataMounts, LeavesOutPseudoFileSystemsAndUnescapes) {
  const std::string info =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:21 / /proc rw - proc proc rw\n"
      "24 22 0:22 / /sys rw shared:2 master:1 - sysfs sysfs rw\n"
      "25 22 8:2 / /home/my\\040files rw - xfs /dev/sda2 rw\n"
      "26 22 0:30 / /run rw - tmpfs tmpfs rw\n"
      "27 22 0:31 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
      "28 22 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "garbage line\n";
  EXPECT_EQ(DataMountPoints(info), (std::vector<std::string>{"/", "/home/my files", "/run"}));
}

// Each row gives arguments and the expected result. For a failing row only a non-empty error is
// checked, so its remaining fields are left as zero values.
TEST(GuardArguments, Table) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::vector<std::string> watch;
    std::string socket;
    std::string clientExe;
    int decisionMs;
    bool allUsers = false;
  };
  // def is the client path given to the parser. It is kept unless --client-exe replaces it or
  // --any-client empties it; the two together are an error.
  const std::string def = "/opt/zq/ZQ";
  const Case cases[] = {
      {{}, true, {}, kGuardSocketPath, def, 120000},
      {{"--watch", "/a", "--watch", "/b c", "--socket", "/tmp/s"},
       true,
       {"/a", "/b c"},
       "/tmp/s",
       def,
       120000},
      {{"--any-client"}, true, {}, kGuardSocketPath, "", 120000},
      {{"--client-exe", "/x/ZQ", "--decision-limit", "30"}, true, {}, kGuardSocketPath, "/x/ZQ", 30000},
      {{"--all-users", "--any-client"}, true, {}, kGuardSocketPath, "", 120000, true},
      {{"--watch"}, false, {}, "", "", 0},
      {{"--watch", ""}, false, {}, "", "", 0},
      {{"--decision-limit", "0"}, false, {}, "", "", 0},
      {{"--decision-limit", "5s"}, false, {}, "", "", 0},
      {{"--any-client", "--client-exe", "/x"}, false, {}, "", "", 0},
      {{"--bogus"}, false, {}, "", "", 0},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto o = ParseGuardArguments(c.args, def, &error);
    // ASSERT ends the whole table at the first row whose success differs, and names the row by its
    // first argument.
    ASSERT_EQ(o.has_value(), c.ok) << (c.args.empty() ? "(none)" : c.args[0]) << " " << error;
    if (!o) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(o->watchFolders, c.watch);
    EXPECT_EQ(o->socketPath, c.socket);
    EXPECT_EQ(o->clientExe, c.clientExe);
    // The limit is given in seconds and held in milliseconds: "30" becomes 30000, and 120000 is
    // the value with no flag.
    EXPECT_EQ(o->decisionLimitMs, c.decisionMs);
    // No row sets the take limit, so every accepted row expects 2000.
    EXPECT_EQ(o->takeLimitMs, 2000);
    EXPECT_EQ(o->allUsers, c.allUsers);
  }
}

// A guard folder ending in libexec/zq, with or without a trailing slash, maps to the sibling
// lib/zq/ZQ. Any other folder, libexec/zqx included, gets ZQ appended inside it.
TEST(TrustedPath, TheInstalledGuardAcceptsTheInstalledProgram) {
  EXPECT_EQ(DefaultClientExe("/usr/libexec/zq"), "/usr/lib/zq/ZQ");
  EXPECT_EQ(DefaultClientExe("/usr/local/libexec/zq/"), "/usr/local/lib/zq/ZQ");
  EXPECT_EQ(DefaultClientExe("/opt/zq"), "/opt/zq/ZQ");
  EXPECT_EQ(DefaultClientExe("/opt/libexec/zqx"), "/opt/libexec/zqx/ZQ");
}

// A guard in a temporary tree: root may hand its parts to other owners.
class TrustedPathTree : public ::testing::Test {
 protected:
  // Sets mode 0755 on the tree, on folder a and on the guard, so the non-root test fails only on
  // ownership and the root cases start from modes that pass.
  void SetUp() override {
    std::filesystem::create_directories(tree.Path("a"));
    guard = tree.Write("a/zq-guard", "guard");
    ::chmod(tree.path().c_str(), 0755);
    ::chmod(tree.Path("a").c_str(), 0755);
    ::chmod(guard.c_str(), 0755);
  }
  test::TempDir tree;
  std::string guard;
};

TEST_F(TrustedPathTree, AnythingAUserOwnsIsRefused) {
  // As a normal user the whole tree is that user's, so the reason given must name this user id.
  if (::geteuid() == 0) GTEST_SKIP() << "as root the tree is root's own";
  const std::string why = WhyNotRootOnly(guard);
  EXPECT_NE(why.find("belongs to user " + std::to_string(::geteuid())), std::string::npos) << why;
}

TEST_F(TrustedPathTree, OnlyRootMayChangeTheGuardOrAFolderAboveIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the tree to root and to others";
  // When the temporary base itself fails the check, every case would report the base rather than
  // its own path, so the test is skipped.
  if (const std::string base = WhyNotRootOnly(tree.path()); !base.empty())
    GTEST_SKIP() << "the temporary folder lies where users can write: " << base;
  const std::string folder = tree.Path("a");
  struct Case {
    const char* what;
    std::string path;
    unsigned mode;
    uid_t uid;
    gid_t gid;
    std::string expected;  // "" when trusted
  } cases[] = {
      {"root's own", guard, 0755, 0, 0, ""},
      {"group root may write", folder, 0775, 0, 0, ""},
      {"sticky and open to all", folder, 01777, 0, 0, ""},
      {"guard writable by all", guard, 0757, 0, 0, guard + " is writable by every user"},
      {"folder writable by all", folder, 0777, 0, 0, folder + " is writable by every user"},
      {"folder of a group", folder, 0775, 0, 65534, folder + " is writable by group 65534"},
      {"guard of a user", guard, 0755, 65534, 0, guard + " belongs to user 65534"},
      {"folder of a user", folder, 0755, 65534, 0, folder + " belongs to user 65534"},
  };
  // Each case changes the owner and mode of one path, checks the guard directly and through a
  // symlink, then restores root:root 0755, so the cases do not leak into each other.
  for (const auto& c : cases) {
    ASSERT_EQ(::chown(c.path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
    EXPECT_EQ(WhyNotRootOnly(guard), c.expected) << c.what;
    // Through a link the real place is judged.
    const std::string link = tree.Path("link");
    // The old link is removed first, because create_symlink fails when the name already exists.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(guard, link);
    EXPECT_EQ(WhyNotRootOnly(link), c.expected) << c.what << " (through a link)";
    ASSERT_EQ(::chown(c.path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(c.path.c_str(), 0755), 0);
  }
}

TEST_F(TrustedPathTree, TheGuardRefusesToStartFromAFolderOthersCanWrite) {
  // Copies the built guard binary into folder a and makes that folder 0777, then starts it. The
  // guard must exit with status 1, give the refusal text on stderr and never create its socket.
  std::filesystem::copy_file(ZQ_GUARD_EXE, guard, std::filesystem::copy_options::overwrite_existing);
  ::chmod(guard.c_str(), 0755);
  ::chmod(tree.Path("a").c_str(), 0777);
  const std::string err = tree.Path("err");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // In the child, stderr is sent to the err file. If execl returns, exit status 127 cannot pass
  // the check for status 1.
  if (pid == 0) {
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::execl(guard.c_str(), guard.c_str(), "--socket", tree.Path("sock").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string message = tree.Read("err");
  EXPECT_NE(message.find("refusing to start"), std::string::npos) << message;
  EXPECT_NE(message.find("root-owned folder"), std::string::npos) << message;
  EXPECT_FALSE(tree.Exists("sock"));
}

// The expectations show that the first number after "Uid:" is used (the real id), and that a
// missing Uid line or a non-numeric one gives nullopt. ProcessUser of this process must match
// getuid.
TEST(ProcessTree, RealUserFromStatus) {
  struct Case {
    const char* status;
    std::optional<uid_t> uid;
  };
  const Case cases[] = {
      {"Name:\tbash\nUid:\t1000\t0\t0\t0\nGid:\t100\n", 1000},  // the real user, not the effective
      {"Uid:\t0\t1000\t1000\t1000\n", 0},
      {"Name:\tx\nGid:\t5\n", std::nullopt},
      {"Name:\tx\nUid:\tabc\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RealUserFromStatus(c.status), c.uid) << c.status;
  EXPECT_EQ(ProcessUser(::getpid()), ::getuid());
}

}  // namespace
}  // namespace zq::guard
