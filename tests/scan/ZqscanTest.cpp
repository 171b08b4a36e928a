/*
 * Runs the built zqscan executable as a child process and checks its exit status, standard output
 * and standard error. RunZqscan forks and points the child's stdout and stderr at pipes. It can
 * queue a Ctrl-C or switch to an unprivileged user before execv, and the parent drains both pipes
 * and reaps the child. With passes the fixture's program folder as --home, and Summary builds the
 * fixed part of the closing report up to the time. The statuses checked are 0 when nothing is
 * found, 1 when something is found even beside errors, and 2 for errors with nothing found.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "ScanTestSupport.h"
#include "storage/RecordFile.h"
#include "support/OtherUser.h"

namespace zq {
namespace {

namespace fs = std::filesystem;

// A status of -1 means the child did not exit normally or no pipe could be made.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads until end of file or a read error; the end comes only once every write end of the pipe is
// closed, which is why the parent closes its own copies before reading.
std::string ReadAll(int fd) {
  std::string data;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<size_t>(n));
  return data;
}

// The child exits with this when it could not become the unprivileged user, so such tests skip
// instead of failing; 127 stays for a failed execv.
constexpr int kCouldNotDrop = 126;

// Runs zqscan with `args`. With `interrupted` the process starts with a
// Ctrl-C already waiting, as if it was pressed at once; with `unprivileged`
// it runs as user nobody (the caller checks that we are root, and passes a
// `program` that nobody can reach).
// `program` and `dataHome` run another copy of zqscan with XDG_DATA_HOME set.
Result RunZqscan(const std::vector<std::string>& args, bool interrupted = false, bool unprivileged = false,
                 const std::string& program = ZQSCAN_PATH, const std::string& dataHome = "") {
  int out[2], err[2];
  // A failed pipe returns a default Result, whose status is -1.
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    // SIGINT is blocked before it is raised, so it stays pending instead of ending the child;
    // blocked and pending signals are kept across execv, so zqscan starts with the Ctrl-C already
    // waiting.
    if (interrupted) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGINT);
      ::sigprocmask(SIG_BLOCK, &set, nullptr);
      ::raise(SIGINT);
    }
    // The user switch comes after the signal is queued and before execv, so the whole program runs
    // as that user.
    if (unprivileged && !test::BecomeNobody()) ::_exit(kCouldNotDrop);
    // setenv changes only this child's environment, not the test process's.
    if (!dataHome.empty()) ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    // argv is the program path, then the arguments, then the null terminator execv needs; execv
    // takes char* but does not write through them.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Result r;
  // Stdout is drained completely before stderr is read.
  r.out = ReadAll(out[0]);
  r.err = ReadAll(err[0]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal maps to -1, which no test expects.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// E.g. Summary(2, 0) is "\nScanned files: 2\nInfected files: 0\nTime: ", compared with the start
// of stdout because the time itself varies.
std::string Summary(int scanned, int infected) {
  return "\nScanned files: " + std::to_string(scanned) + "\nInfected files: " + std::to_string(infected) +
         "\nTime: ";
}

class ZqscanTest : public ::testing::Test, protected test::ScanFixture {
 protected:
  // Quarantine actions need this folder in the program folder; one test removes it to see
  // quarantine fail.
  ZqscanTest() { fs::create_directory(home.Path("quarantine")); }
  // Prepends --home with the fixture's program folder, so the run uses the signatures WriteVirus
  // listed.
  std::vector<std::string> With(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--home", home.path()});
    return args;
  }
};

TEST_F(ZqscanTest, UnusableArgumentsAreAnError) {
  // Cases with no path, an unknown action or option, or a --jobs value that is not a positive
  // whole number (zero, negative, trailing letters, missing); each must exit 2 with usage on
  // stderr and nothing on stdout.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--home", home.path()},
      {"--action", "erase", tree.path()},
      {"--action"},
      {"--bogus", tree.path()},
      {"--jobs", "0", tree.path()},
      {"--jobs", "two", tree.path()},
      {"--jobs", "-1", tree.path()},
      {"--jobs", "2x", tree.path()},
      {"--jobs"},
  };
  for (const auto& args : cases) {
    const Result r = RunZqscan(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_NE(r.err.find("usage: zqscan"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A --home that is not a folder is also status 2, with a message naming it.
  const Result r = RunZqscan({"--home", tree.Path("missing"), tree.path()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("missing: not a folder"), std::string::npos) << r.err;
}

// Installed as a package lays it out: the executable in usr/lib/zq, the
// program-folder template in usr/share/zq, the user's files in the data folder.
// The workers finish files in any order; what is printed, and in which
// order, is the walk's alone.
TEST_F(ZqscanTest, TheOutputIsTheSameWhateverTheNumberOfJobs) {
  for (int d = 0; d < 12; ++d) {
    // Twelve folders under three subfolder names, e.g. d0/e0/, d1/e1/, d2/e2/, d3/e0/.
    const std::string folder = "d" + std::to_string(d) + "/e" + std::to_string(d % 3) + "/";
    for (int f = 0; f < 40; ++f) {
      const std::string name = folder + "f" + std::to_string(f);
      // Every seventh file overall is a virus with its own name, e.g. d=0 with f=0 and f=7; of the
      // rest, each f divisible by 5 is a clean DLL.
      if ((d * 40 + f) % 7 == 0) {
        WriteVirus(name + ".exe", "Virus." + std::to_string(d) + "." + std::to_string(f));
      } else if (f % 5 == 0) {
        WriteCleanPe(name + ".dll");
      } else {
        // Some large files, so checks take very different times.
        tree.Write(name + ".exe", std::string(f % 3 == 0 ? 1 << 20 : 64, 'x'));
      }
    }
  }
  const auto output = [&](const char* jobs) {
    // d0 is named alone and again inside the whole tree, with a missing path after, so repeated
    // and failing arguments are part of the order that must hold; the detections make the status 1
    // despite the error.
    const Result r = RunZqscan(With({"--jobs", jobs, tree.Path("d0"), tree.path(), tree.Path("missing")}));
    EXPECT_EQ(r.status, 1) << jobs;
    // Everything but the time taken.
    return r.out.substr(0, r.out.rfind("Time: ")) + "\n--\n" + r.err;
  };
  const std::string one = output("1");
  // d=11, f=1 gives 441, a multiple of 7, so the last folder's detection must appear.
  EXPECT_NE(one.find("Virus.11.1"), std::string::npos);
  for (const char* jobs : {"2", "3", "8"}) EXPECT_EQ(output(jobs), one) << "--jobs " << jobs;
}

TEST_F(ZqscanTest, AnInstalledScannerWorksInTheUsersOwnProgramFolder) {
  test::TempDir root;
  const std::string infected = WriteVirus("bad.exe", "Trojan.Zq");
  fs::create_directories(root.Path("usr/lib/zq"));
  fs::create_directories(root.Path("usr/share/zq/quarantine"));
  // Only .sig files go into the template, and they already list bad.exe because WriteVirus ran
  // first.
  for (const auto& entry : fs::directory_iterator(home.path())) {
    if (entry.path().extension() == ".sig")
      fs::copy_file(entry.path(), root.Path("usr/share/zq") / entry.path().filename());
  }
  const std::string program = root.Path("usr/lib/zq/zqscan");
  fs::copy_file(ZQSCAN_PATH, program);
  const std::string data = root.Path("data");

  // No --home is given: the program must find the template beside its install and use
  // XDG_DATA_HOME for the user's copy.
  const Result r = RunZqscan({"--action", "quarantine", tree.path()}, false, false, program, data);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_FALSE(fs::exists(infected));
  // The template is copied into data/zq, the file is quarantined and indexed there, and the
  // executable's folder and the template's quarantine stay untouched.
  EXPECT_TRUE(fs::exists(root.Path("data/zq/0.sig")));
  EXPECT_FALSE(fs::is_empty(root.Path("data/zq/quarantine")));
  EXPECT_NE(root.Read("data/zq/Quarantine.ini").find(infected), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(root.Path("usr/lib/zq")), fs::directory_iterator()), 1)
      << "nothing is written beside the executable";
  EXPECT_TRUE(fs::is_empty(root.Path("usr/share/zq/quarantine")));
}

TEST_F(ZqscanTest, NoSignatureFilesIsAnError) {
  test::TempDir empty;
  // A folder with no .sig file stops the run before scanning.
  const Result r = RunZqscan({"--home", empty.path(), tree.path()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no signature files"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(empty.path()));  // nothing created there
}

TEST_F(ZqscanTest, ACleanTreeExitsZeroWithTheSummary) {
  WriteCleanPe("a.exe");
  WriteCleanPe("sub/b.dll");
  tree.Write("c.txt", "text");
  // The file is removed but its key stays listed, so the database is not empty; a.exe and
  // sub/b.dll are counted and c.txt is skipped by its extension, giving 2.
  fs::remove(WriteVirus("x.bin"));  // its signature stays listed
  const Result r = RunZqscan(With({tree.path()}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, Summary(2, 0).size()), Summary(2, 0));
  // The last line is "Time: " and seconds with three decimals.
  const std::string time = r.out.substr(r.out.rfind("\nTime: ") + 7);
  ASSERT_GE(time.size(), 7u) << r.out;
  EXPECT_EQ(time.substr(time.size() - 3), " s\n");
  const std::string seconds = time.substr(0, time.size() - 3);
  EXPECT_EQ(seconds.find_first_not_of("0123456789."), std::string::npos) << seconds;
  // The dot must be four from the end, so there are exactly three decimals, e.g. "12.345".
  EXPECT_EQ(seconds.find('.'), seconds.size() - 4) << seconds;
}

TEST_F(ZqscanTest, DetectionsAreListedAndChangeNothingWithoutAnAction) {
  const std::string infected = WriteVirus("sub/bad.exe", "Trojan.Zq");
  const std::string hidden = WriteVirus("sub/bad.txt", "Trojan.Txt");
  WriteCleanPe("good.exe");

  // Without --all-files bad.txt is skipped: bad.exe and good.exe make two files, one found, and
  // without --action nothing is changed.
  Result r = RunZqscan(With({tree.path()}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, r.out.find("Time: ") + 6), infected + ": Trojan.Zq FOUND\n" + Summary(2, 1));
  EXPECT_TRUE(fs::exists(infected));

  // With --all-files the .txt is examined too: three files, two found.
  r = RunZqscan(With({"--all-files", tree.path()}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(hidden + ": Trojan.Txt FOUND\n"), std::string::npos);
  EXPECT_NE(r.out.find(Summary(3, 2)), std::string::npos);

  // A file named on the command line is examined whatever its extension.
  r = RunZqscan(With({hidden}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, r.out.find("Time: ") + 6), hidden + ": Trojan.Txt FOUND\n" + Summary(1, 1));
  EXPECT_TRUE(fs::exists(hidden));
}

TEST_F(ZqscanTest, DeleteAndQuarantinePrintTheirOutcome) {
  const std::string first = WriteVirus("one.exe", "Virus.One");
  // Each action adds its outcome word after FOUND on the same line.
  Result r = RunZqscan(With({"--action", "delete", first}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), first + ": Virus.One FOUND 已清除\n");
  EXPECT_FALSE(fs::exists(first));

  const std::string second = WriteVirus("two.exe", "Virus.Two");
  r = RunZqscan(With({"--action", "quarantine", tree.path()}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), second + ": Virus.Two FOUND 已隔离\n");
  EXPECT_FALSE(fs::exists(second));
  // Records in Quarantine.ini are read by number in the order files were quarantined, starting at
  // 1.
  EXPECT_EQ(RecordWalk::Load(home.Path("Quarantine.ini")).Field(1, "SourceFile"), second);

  // A relative --home still records full paths, which the quarantine manager needs.
  const std::string fourth = WriteVirus("four.exe", "Virus.Four");
  const auto previous = fs::current_path();
  // The child inherits the working directory, against which the relative --home resolves; it is
  // restored right after the run.
  fs::current_path(home.path());
  r = RunZqscan({"--home", ".", "--action", "quarantine", fourth});
  fs::current_path(previous);
  EXPECT_EQ(r.status, 1);
  const RecordWalk index = RecordWalk::Load(home.Path("Quarantine.ini"));
  EXPECT_EQ(index.Field(2, "SourceFile"), fourth);
  EXPECT_EQ(index.Field(2, "QuarantineFile").rfind(home.path() + "/quarantine/", 0), 0u)
      << index.Field(2, "QuarantineFile");

  // Without the quarantine folder the file stays and the outcome says so.
  const std::string third = WriteVirus("three.exe", "Virus.Three");
  // Without the folder quarantine fails; the outcome word differs and the file stays.
  fs::remove_all(home.Path("quarantine"));
  r = RunZqscan(With({"--action", "quarantine", third}));
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), third + ": Virus.Three FOUND 隔离失败\n");
  EXPECT_TRUE(fs::exists(third));
}

// Quarantined copies are the only ones a restore can bring back: zqscan never
// examines them, and says so once when it was asked to.
TEST_F(ZqscanTest, TheQuarantineFolderIsNeverScannedAndANamedPathInItIsToldOnce) {
  const std::string kept = home.Path("quarantine/ABCDEFGH.tmp");
  fs::copy_file(WriteVirus("staged.exe"), kept);
  fs::remove(tree.Path("staged.exe"));
  fs::create_directory_symlink(home.Path("quarantine"), tree.Path("qlink"));

  // Walking the whole program folder with delete and all files must find nothing and mention
  // nothing: the quarantine is skipped silently when reached only by walking.
  Result r = RunZqscan(With({"--all-files", "--action", "delete", home.path()}));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FOUND"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("quarantine"), std::string::npos) << r.err;  // nothing was asked of it by name
  EXPECT_TRUE(fs::exists(kept));

  // A file in the quarantine, a symlink to it and the folder itself give a zero summary and
  // exactly one note on stderr, naming the kept file.
  r = RunZqscan(With({"--action", "delete", kept, tree.Path("qlink"), home.Path("quarantine/")}));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.substr(0, Summary(0, 0).size()), Summary(0, 0));
  const std::string note = "zqscan: " + kept + ": lies in the quarantine folder, which is never scanned\n";
  EXPECT_EQ(r.err, note);
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(ZqscanTest, AMissingPathIsReportedAndTheRestScanned) {
  const std::string infected = WriteVirus("v.exe");
  // A missing path next to a detection gives status 1; the missing path alone, below, gives 2.
  Result r = RunZqscan(With({tree.Path("missing"), tree.path()}));
  EXPECT_EQ(r.status, 1);  // a detection outweighs the error
  EXPECT_NE(r.err.find("missing: no such file or folder"), std::string::npos);
  EXPECT_NE(r.out.find(infected + ": Trojan.Test FOUND"), std::string::npos);

  r = RunZqscan(With({tree.Path("missing")}));
  EXPECT_EQ(r.status, 2);
}

TEST_F(ZqscanTest, ControlCharactersInNamesCannotForgeLines) {
  // The name holds a newline followed by text shaped like a report line; printed as \x0a, the
  // forged part stays inside one line.
  const std::string infected = WriteVirus("a\nfake.exe: Fake FOUND.exe");
  const Result r = RunZqscan(With({tree.path()}));
  EXPECT_NE(r.out.find(tree.path() + "/a\\x0afake.exe: Fake FOUND.exe: Trojan.Test FOUND\n"),
            std::string::npos)
      << r.out;
}

TEST_F(ZqscanTest, CharactersThatChangeHowALineReadsAreEscaped) {
  // Each name is printed with the character escaped, and nothing else of it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"rl\u202efdp.exe", "rl\\u202efdp.exe"},  // right-to-left override
      {"lr\u202dx.exe", "lr\\u202dx.exe"},      // left-to-right override
      {"iso\u2066x\u2069.exe", "iso\\u2066x\\u2069.exe"},
      {"mark\u200f.exe", "mark\\u200f.exe"},
      {"al\u061cm.exe", "al\\u061cm.exe"},
      {"ls\u2028x.exe", "ls\\u2028x.exe"},    // line separator
      {"ps\u2029x.exe", "ps\\u2029x.exe"},    // paragraph separator
      {"nel\u0085x.exe", "nel\\u0085x.exe"},  // C1: next line
      {"csi\u009bx.exe", "csi\\u009bx.exe"},  // C1: control sequence introducer
      {"病毒\u00e9.exe", "病毒\u00e9.exe"},   // ordinary characters stay
  };
  for (const auto& [name, printed] : cases) {
    // Each infected file is scanned on its own and only the first output line is compared.
    const std::string infected = WriteVirus(name);
    const Result r = RunZqscan(With({infected}));
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), tree.path() + "/" + printed + ": Trojan.Test FOUND\n")
        << printed;
  }
}

TEST_F(ZqscanTest, WhatCouldNotBeReadIsToldAndMakesTheStatusTwo) {
  WriteCleanPe("clean.exe");
  tree.Write("secret.exe", "x");
  WriteVirus("locked/inside.exe");  // a detection nobody may read
  // Both folders are made enterable by others, so only secret.exe and locked are out of the other
  // user's reach.
  for (const auto& folder : {tree.path(), home.path()}) ::chmod(folder.c_str(), 0755);
  ::chmod(tree.Path("secret.exe").c_str(), 0600);
  ::chmod(tree.Path("locked").c_str(), 0700);
  // Only root can switch to another user.
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root, to run zqscan as a user who may not read the locked files";
  // A copy of the executable the unprivileged user can run; an empty path means none could be
  // made, with the reason in WhyNot.
  const test::ProgramForNobody zqscan(ZQSCAN_PATH);
  if (zqscan.Path().empty()) GTEST_SKIP() << zqscan.WhyNot();

  Result r = RunZqscan(With({tree.path()}), false, /*unprivileged=*/true, zqscan.Path());
  if (r.status == kCouldNotDrop) GTEST_SKIP() << "could not run as user nobody";
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(tree.Path("secret.exe") + ": cannot read: Permission denied\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(tree.Path("locked") + "/: cannot open folder: Permission denied\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.substr(0, Summary(2, 0).size()), Summary(2, 0));

  // A detection still decides the status.
  const std::string infected = WriteVirus("v.exe");
  ::chmod(infected.c_str(), 0644);
  // A readable detection in the same tree turns status 2 into 1, while the read error is still
  // reported.
  r = RunZqscan(With({tree.path()}), false, /*unprivileged=*/true, zqscan.Path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos);
}

TEST_F(ZqscanTest, ASignatureFileThatCannotBeLoadedStopsTheScan) {
  WriteVirus("v.exe");
  fs::remove(home.Path("5.sig"));
  // A folder named 5.sig cannot be loaded: the run prints nothing on stdout, exits 2 and names
  // that file.
  fs::create_directory(home.Path("5.sig"));
  const Result r = RunZqscan(With({tree.path()}));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zqscan: " + home.Path("5.sig") + ": cannot load this signature file\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(ZqscanTest, APathTooLongToFollowIsReportedWithItsReason) {
  WriteVirus("v.exe");
  // Appending /folder until the length exceeds PATH_MAX gives a path the system refuses as too
  // long; zqscan must pass on that reason instead of calling it missing.
  std::string longPath = tree.path();
  while (longPath.size() <= PATH_MAX) longPath += "/folder";
  const Result r = RunZqscan(With({longPath}));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(": File name too long\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("no such file or folder"), std::string::npos) << r.err;
}

TEST_F(ZqscanTest, OutcomesTellWhenAnotherLinkStillHoldsTheFile) {
  const std::string infected = WriteVirus("v.exe", "Virus.Linked");
  // The hard link keeps the data under another name, so deleting the named path gives the partial
  // outcome and other-name.bin survives.
  fs::create_hard_link(infected, tree.Path("other-name.bin"));
  Result r = RunZqscan(With({"--action", "delete", infected}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            infected + ": Virus.Linked FOUND 未完全清除（仍有其他链接）\n");
  EXPECT_FALSE(fs::exists(infected));
  EXPECT_TRUE(fs::exists(tree.Path("other-name.bin")));
}

TEST_F(ZqscanTest, AFullQuarantineIndexKeepsTheFileAndSaysWhy) {
  const std::string infected = WriteVirus("v.exe", "Virus.Kept");
  // MaxID at the largest 32-bit signed value leaves no record number to give, so the file, the
  // index and the empty quarantine folder must stay exactly as they were.
  const std::string index = "[Count]\r\nMaxID=2147483647\r\n";
  home.Write("Quarantine.ini", index);
  const Result r = RunZqscan(With({"--action", "quarantine", infected}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), infected + ": Virus.Kept FOUND 隔离失败\n");
  EXPECT_NE(r.err.find(infected + ": not quarantined: Quarantine.ini has used the highest record number"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::exists(infected));
  EXPECT_TRUE(fs::is_empty(home.Path("quarantine")));
  EXPECT_EQ(home.Read("Quarantine.ini"), index);
}

TEST_F(ZqscanTest, InterruptStopsTheWalkAndStillSummarises) {
  WriteVirus("v.exe");
  // The pending SIGINT stops the walk before any file, yet a zero summary is still printed with
  // status 0.
  const Result r = RunZqscan(With({tree.path()}), /*interrupted=*/true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, Summary(0, 0).size()), Summary(0, 0));
}

TEST_F(ZqscanTest, TheOutputIsTheSameWhateverTheLocale) {
  // A login with no locale, the POSIX one, UTF-8 without a language, and a
  // Chinese desktop (whose locale a minimal system may not have installed).
  const std::string infected = WriteVirus("病毒/样本 一.exe", "木马.样本");
  WriteCleanPe("文件夹/正常.exe");
  const std::vector<const char*> locales = {nullptr, "C", "C.UTF-8", "zh_CN.UTF-8"};
  // LANG and LC_ALL are saved, set for each child to inherit, and restored after the loop, with
  // unset values put back as unset.
  const char* savedLang = std::getenv("LANG");
  const char* savedAll = std::getenv("LC_ALL");
  const std::string lang = savedLang ? savedLang : "", all = savedAll ? savedAll : "";
  std::vector<Result> results;
  for (const char* locale : locales) {
    ::unsetenv("LC_ALL");
    if (locale) {
      ::setenv("LANG", locale, 1);
    } else {
      ::unsetenv("LANG");
    }
    // The missing path, with a Chinese name, adds an error line to compare as well.
    Result r = RunZqscan(With({tree.path(), tree.Path("没有这个文件")}));
    r.out = r.out.substr(0, r.out.find("Time: "));
    results.push_back(r);
  }
  savedLang ? ::setenv("LANG", lang.c_str(), 1) : ::unsetenv("LANG");
  savedAll ? ::setenv("LC_ALL", all.c_str(), 1) : ::unsetenv("LC_ALL");

  // The run with no locale is the reference: the others must match its status, stdout up to the
  // time, and stderr exactly.
  ASSERT_EQ(results[0].status, 1) << results[0].err;
  EXPECT_EQ(results[0].out.substr(0, results[0].out.find('\n') + 1), infected + ": 木马.样本 FOUND\n");
  for (size_t i = 1; i < results.size(); ++i) {
    SCOPED_TRACE(locales[i]);
    EXPECT_EQ(results[i].status, results[0].status);
    EXPECT_EQ(results[i].out, results[0].out);
    EXPECT_EQ(results[i].err, results[0].err);
  }
}

}  // namespace
}  // namespace zq
