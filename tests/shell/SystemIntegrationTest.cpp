/*
 * Writes the desktop integration files and then runs them the way a launcher or file manager
 * would. A recorder script stands in for the executable, so the tests can check that a chosen path
 * arrives as exactly one argument, even from folders whose names hold shell or Exec special
 * characters. Other tests check that the autostart entry and the file-manager actions are removed
 * without touching foreign files, that a single entry is removed only by one name component, and
 * that process priority drops and comes back for every thread as an unprivileged user.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/DesktopIntegration.h"
#include "platform/ProgramFolder.h"
#include "shell/SystemIntegration.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"
#include "support/XdgFolders.h"

namespace zq {
namespace {

using test::XdgFolders;

// Searches for "\n" + key + "=", so the group header line is never taken as a key. start then
// skips the newline, the key and the '='. For "[Desktop Entry]\nType=Application\n" and "Type", at
// is 15 and start is 15+4+2=21, so the value is "Application". With no newline after the value, it
// runs to the end of the text.
std::string KeyValue(const std::string& text, const std::string& key) {
  const auto at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "";
  const auto start = at + key.size() + 2;
  return text.substr(start, text.find('\n', start) - start);
}

// Reads an Exec value as a launcher does: the string escapes first, then the
// field codes; what is left is quoted like a shell command.
std::string ExecToShell(const std::string& value, const std::string& chosen, const std::string& code) {
  std::string unescaped;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char n = value[++i];
      unescaped.push_back(n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n);
    } else {
      unescaped.push_back(value[i]);
    }
  }
  // Pass two: %% gives one %, the code's own letter (code[1], such as 'f' for "%f") gives chosen,
  // and any other %x is dropped along with its letter.
  std::string out;
  for (size_t i = 0; i < unescaped.size(); ++i) {
    if (unescaped[i] == '%' && i + 1 < unescaped.size()) {
      const char n = unescaped[++i];
      out += n == '%' ? "%" : n == code[1] ? chosen : "";
    } else {
      out.push_back(unescaped[i]);
    }
  }
  return out;
}

// A stand-in for the program that records how many arguments it got and the first.
std::string WriteRecorder(const test::TempDir& dir, const std::string& folder, const std::string& out) {
  // The script writes "argument count|first argument" to out, so "1|" followed by the path means
  // the path arrived as one whole argument.
  const std::string exe =
      dir.Write(folder + "/ZQ", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " + ShellQuote(out) + "\n");
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  return exe;
}

// Polls up to 500 times at 10 ms, about five seconds, until the file has content. It returns "" on
// timeout, which fails the comparison that follows.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

int RunShell(const std::string& command) {
  // The command is passed as one quoted argument to /bin/sh -c, with stdin from /dev/null; the
  // return value is the raw std::system status.
  const std::string full = "/bin/sh -c " + ShellQuote(command) + " </dev/null";
  return std::system(full.c_str());
}

// Each name holds characters that either the Exec escaping or the shell quoting must carry through
// unchanged: blanks, quotes, %, $, a backslash, ; and &, and non-ASCII text.
const char* const kAwkwardFolders[] = {"plain",    "my tools",    "it's",     "100% sure",
                                       "$HOME",    "back\\slash", "quote\"d", "semi;colon & more",
                                       "澄岳 工具"};

// For every awkward folder, the actions are written again for a recorder in that folder, and each
// of the three formats is then run from its own file.
TEST(FileManagerActions, ChosenPathReachesTheProgramAsItsOneArgument) {
  XdgFolders xdg;
  const std::string chosen = xdg.dir().Write("chosen file (1).txt", "x");
  for (const char* folder : kAwkwardFolders) {
    SCOPED_TRACE(folder);
    const std::string out = xdg.dir().Path("out.txt");
    const std::string exe = WriteRecorder(xdg.dir(), folder, out);
    ASSERT_TRUE(WriteFileManagerActions(FileManagerTarget::kFiles, exe));

    // Dolphin: a desktop entry with %f.
    std::filesystem::remove(out);
    const std::string dolphin = xdg.dir().Read("data/kio/servicemenus/zq-scan-file.desktop");
    EXPECT_NE(dolphin.find("MimeType=all/allfiles;"), std::string::npos);
    EXPECT_NE(dolphin.find("Name=澄岳杀毒"), std::string::npos);
    // The launcher substitutes %f with the shell-quoted chosen path before the shell splits the
    // line.
    EXPECT_EQ(RunShell(ExecToShell(KeyValue(dolphin, "Exec"), ShellQuote(chosen), "%f")), 0);
    EXPECT_EQ(WaitForFile(out), "1|" + chosen) << "Dolphin";

    // Nemo: %F becomes the double-quoted path (Quote=double).
    std::filesystem::remove(out);
    const std::string nemo = xdg.dir().Read("data/nemo/actions/zq-scan-file.nemo_action");
    EXPECT_EQ(KeyValue(nemo, "Quote"), "double");
    EXPECT_EQ(KeyValue(nemo, "Extensions"), "nodirs;");
    // With Quote=double the path is put in double quotes in place of %F, so the written Exec must
    // survive that form of quoting.
    EXPECT_EQ(RunShell(ExecToShell(KeyValue(nemo, "Exec"), "\"" + chosen + "\"", "%F")), 0);
    EXPECT_EQ(WaitForFile(out), "1|" + chosen) << "Nemo";

    // Nautilus: runs the script in the chosen file's folder with its name.
    std::filesystem::remove(out);
    const std::string script = xdg.Data("nautilus/scripts/澄岳杀毒");
    // The script is started from the chosen file's folder with only the bare file name, so it has
    // to build the full path itself.
    EXPECT_EQ(RunShell("cd " + ShellQuote(xdg.dir().path()) + " && " + ShellQuote(script) +
                       " 'chosen file (1).txt'"),
              0);
    EXPECT_EQ(WaitForFile(out), "1|" + chosen) << "Nautilus";
  }
}

TEST(FileManagerActions, ExecutableWithALineBreakIsRefused) {
  XdgFolders xdg;
  // A newline in the executable path is refused by both writers, and neither writes a file.
  EXPECT_FALSE(WriteFileManagerActions(FileManagerTarget::kFiles, "/opt/a\nb/ZQ"));
  EXPECT_FALSE(AutostartEntryFile() && WriteAutostartEntry("/opt/a\nb/ZQ"));
  EXPECT_FALSE(std::filesystem::exists(xdg.Config("autostart/ZQ.desktop")));
  EXPECT_FALSE(std::filesystem::exists(xdg.Data("kio/servicemenus/zq-scan-file.desktop")));
}

// RemoveAutorun with no entry present changes nothing. AddAutorun writes an Exec equal to
// DesktopExecArgument of the running executable and can run again over an existing entry.
TEST(Autorun, EntryStartsTheRunningExecutableAndGoesAway) {
  XdgFolders xdg;
  const std::string entry = xdg.Config("autostart/ZQ.desktop");
  RemoveAutorun();  // nothing there yet: no effect, no failure
  EXPECT_FALSE(std::filesystem::exists(entry));
  AddAutorun();
  const std::string text = xdg.dir().Read("config/autostart/ZQ.desktop");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_EQ(KeyValue(text, "Type"), "Application");
  EXPECT_EQ(KeyValue(text, "Exec"), *DesktopExecArgument(ExecutablePath()));
  AddAutorun();  // written again at every start
  EXPECT_TRUE(std::filesystem::exists(entry));
  RemoveAutorun();
  EXPECT_FALSE(std::filesystem::exists(entry));
}

// The run reaches the recorder only if the % in "100%" was written as %%, because ExecToShell
// drops any other %x along with its letter. "0|" shows the blanks did not split the path into
// extra arguments.
TEST(Autorun, PathWithBlanksSurvivesTheExecLine) {
  XdgFolders xdg;
  const std::string out = xdg.dir().Path("out.txt");
  const std::string exe = WriteRecorder(xdg.dir(), "Program Files/澄岳 杀毒 100%", out);
  ASSERT_TRUE(WriteAutostartEntry(exe));
  const std::string exec = KeyValue(xdg.dir().Read("config/autostart/ZQ.desktop"), "Exec");
  EXPECT_EQ(RunShell(ExecToShell(exec, "", "%f")), 0);
  EXPECT_EQ(WaitForFile(out), "0|");
}

// Only the five files named in written are created, each marked executable for its owner.
// Unregistering removes exactly those files and leaves other.desktop in the same folder.
TEST(Verbs, RegisterAndUnregisterTouchOnlyTheirOwnFiles) {
  XdgFolders xdg;
  const std::string foreign = xdg.dir().Write("data/kio/servicemenus/other.desktop", "[Desktop Entry]\n");
  UnregisterVerbs();  // never registered: changes nothing
  EXPECT_TRUE(std::filesystem::exists(foreign));

  EXPECT_TRUE(RegisterFileVerb());
  EXPECT_TRUE(RegisterFolderVerb());
  const char* written[] = {"kio/servicemenus/zq-scan-file.desktop", "kio/servicemenus/zq-scan-folder.desktop",
                           "nemo/actions/zq-scan-file.nemo_action", "nemo/actions/zq-scan-folder.nemo_action",
                           "nautilus/scripts/澄岳杀毒"};
  for (const char* rel : written) {
    struct stat st {};
    ASSERT_EQ(::stat(xdg.Data(rel).c_str(), &st), 0) << rel;
    EXPECT_TRUE(st.st_mode & S_IXUSR) << rel << " must be executable";
  }
  const std::string folderMenu = xdg.dir().Read("data/kio/servicemenus/zq-scan-folder.desktop");
  // The folder variants differ from the file ones: the service menu matches inode/directory, and
  // the nemo action uses Extensions=dir;.
  EXPECT_NE(folderMenu.find("MimeType=inode/directory;"), std::string::npos);
  EXPECT_EQ(KeyValue(xdg.dir().Read("data/nemo/actions/zq-scan-folder.nemo_action"), "Extensions"), "dir;");

  UnregisterVerbs();
  for (const char* rel : written) EXPECT_FALSE(std::filesystem::exists(xdg.Data(rel))) << rel;
  EXPECT_TRUE(std::filesystem::exists(foreign));
}

TEST(Verbs, UnwritableDataFolderReportsFalse) {
  XdgFolders xdg;
  const std::string blocker = xdg.dir().Write("blocker", "a file where a folder should be");
  ::setenv("XDG_DATA_HOME", blocker.c_str(), 1);
  EXPECT_FALSE(RegisterFileVerb());
  EXPECT_FALSE(RegisterFolderVerb());
  UnregisterVerbs();
}

// RemoveIntegrationFile removes base/shell/name only when it is an empty directory. A name with
// more than one component, or "..", is refused, and a missing name is a no-op.
TEST(RemoveIntegrationFileTest, RemovesOneEntryAndNothingElse) {
  test::TempDir dir;
  dir.Write("base/shell/a/command/x", "keep");
  dir.Write("outside", "keep");
  std::filesystem::create_directories(dir.Path("base/shell/empty"));
  RemoveIntegrationFile(dir.Path("base"), "shell", "a");  // not empty: stays, like a key with subkeys
  EXPECT_TRUE(dir.Exists("base/shell/a/command/x"));
  RemoveIntegrationFile(dir.Path("base"), "shell", "empty");
  EXPECT_FALSE(dir.Exists("base/shell/empty"));
  RemoveIntegrationFile(dir.Path("base"), "shell", "../../outside");  // not one component: refused
  RemoveIntegrationFile(dir.Path("base"), "shell", "..");
  EXPECT_TRUE(dir.Exists("outside"));
  EXPECT_TRUE(dir.Exists("base/shell"));
  RemoveIntegrationFile(dir.Path("base"), "shell", "missing");
}

int IoClass(pid_t tid) {
  // Asks for the I/O priority of one thread and shifts the class out of the returned value; a
  // failed call gives -1.
  const long v = ::syscall(SYS_ioprio_get, 1, tid);
  return v < 0 ? -1 : static_cast<int>(v >> 13);
}

TEST(Priority, LoweredAndBackAgainAsAnUnprivilegedProcess) {
  // Runs in a forked child so that lowering the priority and dropping root to nobody never affect
  // the test process. The child leaves with _exit, which skips the exit handlers it inherited.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit code 90 means the child could not drop root; the parent's check at the end then fails,
    // since it expects 0.
    if (::geteuid() == 0 && !test::BecomeNobody()) ::_exit(90);
    std::atomic<pid_t> workerTid{0};
    std::atomic<bool> done{false};
    // A second thread shows the priority change reaches every thread of the process, not only the
    // one that made the call.
    std::thread worker([&] {
      workerTid = static_cast<pid_t>(::syscall(SYS_gettid));
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (workerTid == 0) std::this_thread::yield();
    const pid_t tids[] = {static_cast<pid_t>(::syscall(SYS_gettid)), workerTid};
    int code = 0;
    if (!SetProcessPriority(ProcessPriority::kBelowNormal)) code = 1;
    for (const pid_t t : tids) {
      // code keeps the first failure, so 2 is reported even if the later checks also fail.
      if (::sched_getscheduler(t) != SCHED_BATCH || IoClass(t) != 3) code = code ? code : 2;
    }
    if (!SetProcessPriority(ProcessPriority::kNormal)) code = code ? code : 3;
    for (const pid_t t : tids) {
      if (::sched_getscheduler(t) != SCHED_OTHER || IoClass(t) == 3) code = code ? code : 4;
    }
    done = true;
    worker.join();
    ::_exit(code);
  }
  int status = 0;
  // The parent waits for the child and turns its exit code into the test result.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1/3: switching failed, 2: not lowered, 4: not restored";
}

}  // namespace
}  // namespace zq
