/*
 * Tests how the program finds its folder. The folder can come from the running executable or from
 * an override, it must survive a restart after the executable file is replaced, and it can be
 * portable beside the executables or per user under the user's data home, filled from a template.
 * InstalledLayout builds a fake installed tree in a temporary folder for the placement and copying
 * tests. DataHomeEnvironment saves and restores XDG_DATA_HOME and HOME, because UserDataHome reads
 * them and the cases overwrite them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/ProgramFolder.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace zq {
namespace {

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable) {
  // An empty override clears any set by an earlier test, so the folder is derived from the
  // executable again.
  SetProgramFolder("");
  const std::string exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(std::filesystem::path(exe).filename(), "platform_tests");
  EXPECT_EQ(ProgramFolder(), std::filesystem::path(exe).parent_path().string());
  if (const char* bin = std::getenv("ZQ_TEST_BIN_DIR")) {
    // Both sides are made weakly canonical, so links or extra separators in the environment value
    // cannot cause a false mismatch.
    EXPECT_EQ(std::filesystem::weakly_canonical(ProgramFolder()), std::filesystem::weakly_canonical(bin));
  }
  // The folder never ends in a separator.
  EXPECT_NE(ProgramFolder().back(), kPathSeparator);
}

// An update replaces the running executable by a rename; the restart must
// still run the new file at the old path, not ".../ZQ (deleted)".
TEST(ProgramFolder, RestartRunsTheReplacedExecutableAtItsPath) {
  const char* bin = std::getenv("ZQ_TEST_BIN_DIR");
  if (!bin) GTEST_SKIP() << "ZQ_TEST_BIN_DIR is not set";
  test::TempDir dir;
  const std::string probe = dir.Path("ZQ");
  // The helper is copied under the name ZQ, the file an update replaces.
  std::filesystem::copy_file(std::string(bin) + "/restart_probe", probe);
  std::filesystem::permissions(probe, std::filesystem::perms(0755));
  // The new program notes the path it runs from and its process id.
  const std::string replacement = dir.Write(
      "ZQ.new", "#!/bin/sh\necho \"$0 $$\" > \"$0.tmp\" && mv \"$0.tmp\" \"$(dirname \"$0\")/restarted\"\n");
  std::filesystem::permissions(replacement, std::filesystem::perms(0755));

  // The updater waits up to 1000 × 10 ms, 10 s, for the probe's "started" file. It then renames
  // the script over the probe's path and writes "go", which the probe waits for before it restarts
  // itself.
  std::thread updater([&] {
    for (int i = 0; i < 1000 && !dir.Exists("started"); ++i) usleep(10000);
    std::filesystem::rename(replacement, probe);
    dir.Write("go", "");
  });
  const auto status = test::RunInChild([&] {
    ::execl(probe.c_str(), probe.c_str(), dir.path().c_str(), static_cast<char*>(nullptr));
    // This is reached only if execl fails, because a successful execl never returns.
    return 127;
  });
  // The thread is joined before any check, so the rename has happened by then.
  updater.join();
  // Status 0 means the probe's StartAfterExit returned true.
  EXPECT_EQ(status, 0);
  // The new program runs once the old one has ended, as a process of its own.
  for (int i = 0; i < 500 && !dir.Exists("restarted"); ++i) usleep(10000);
  const std::string restarted = dir.Read("restarted");
  // rfind with start 0 is a prefix test. The note must begin with the probe's own path and a
  // space, not a path marked as deleted.
  ASSERT_EQ(restarted.rfind(probe + " ", 0), 0u) << restarted;
  // The probe wrote its pid to "started" without a newline, and echo adds one. Different text
  // after the path shows that the new program ran as a separate process.
  EXPECT_NE(restarted.substr(probe.size() + 1), dir.Read("started") + "\n");
}

// "/opt/zq//" loses both trailing separators, while "/" stays as the root. An empty string goes
// back to the executable's folder.
TEST(ProgramFolder, OverrideDropsTrailingSeparatorsButKeepsRoot) {
  SetProgramFolder("/opt/zq//");
  EXPECT_EQ(ProgramFolder(), "/opt/zq");
  SetProgramFolder("/");
  EXPECT_EQ(ProgramFolder(), "/");
  SetProgramFolder("");
  EXPECT_EQ(ProgramFolder(), std::filesystem::path(ExecutablePath()).parent_path().string());
}

namespace fs = std::filesystem;

// An installed program laid out under a temporary root: executables in
// usr/lib/zq, the template in usr/share/zq, the user's data folder in home.
class InstalledLayout : public ::testing::Test {
 protected:
  // The template holds settings, a signature, a skin bitmap, an empty quarantine folder and two
  // zq-guard files. The first-start test expects those two files not to be copied.
  void SetUp() override {
    exeFolder = tree.Path("usr/lib/zq");
    templateFolder = tree.Path("usr/share/zq");
    dataHome = tree.Path("home/.local/share");
    fs::create_directories(exeFolder);
    tree.Write("usr/lib/zq/ZQ", "program");
    tree.Write("usr/share/zq/Settings.ini", "[Normal]\nSkin=A\n");
    tree.Write("usr/share/zq/0.sig", "signatures");
    tree.Write("usr/share/zq/Skin/A/Main.bmp", "bitmap");
    tree.Write("usr/share/zq/zq-guard.service", "[Service]\n");
    tree.Write("usr/share/zq/zq-guard", "guard");
    fs::create_directories(tree.Path("usr/share/zq/quarantine"));
  }

  // The per-user folder is always "zq" under the data home.
  std::string Folder() const { return dataHome + "/zq"; }
  std::string Read(const std::string& name) const { return tree.Read("home/.local/share/zq/" + name); }
  bool Has(const std::string& name) const { return tree.Exists("home/.local/share/zq/" + name); }

  test::TempDir tree;
  std::string exeFolder, templateFolder, dataHome;
};

TEST_F(InstalledLayout, AWritableFolderWithSettingsIsPortable) {
  tree.Write("usr/lib/zq/Settings.ini", "");
  // A Settings.ini beside the executables, in a folder the user can write, makes the folder
  // portable. The trailing slash passed in is absent from the result.
  const auto places = ChooseProgramFolder(exeFolder + "/", dataHome);
  EXPECT_FALSE(places.perUser);
  EXPECT_EQ(places.folder, exeFolder);
}

TEST_F(InstalledLayout, ExecutablesWithoutSettingsUseThePerUserFolderAndTheSharedTemplate) {
  const auto places = ChooseProgramFolder(exeFolder, dataHome);
  EXPECT_TRUE(places.perUser);
  EXPECT_EQ(places.folder, Folder());
  EXPECT_EQ(places.templateFolder, tree.Path("usr/share/zq"));
  // With an empty data home there is no per-user folder to choose.
  EXPECT_TRUE(ChooseProgramFolder(exeFolder, "").folder.empty());
}

TEST_F(InstalledLayout, AReadOnlyPortableFolderIsTheTemplateOfAPerUserOne) {
  tree.Write("usr/lib/zq/Settings.ini", "");
  ::chmod(tree.path().c_str(), 0755);
  ::chmod(exeFolder.c_str(), 0555);
  const auto check = [&] {
    const auto places = ChooseProgramFolder(exeFolder, dataHome);
    return places.perUser && places.folder == Folder() && places.templateFolder == exeFolder ? 0 : 1;
  };
  // Root may write anywhere: the folder is read-only to a user only.
  const auto result = ::geteuid() == 0 ? test::RunUnprivileged(check) : std::optional<int>(check());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, 0);
}

// The per-user folder gets the template's data. It gets no zq-guard executable or service file, no
// leftover ".zq-new-" file, and no group or other permission bits.
TEST_F(InstalledLayout, FirstStartCopiesTheTemplateButNoExecutable) {
  std::string error;
  ASSERT_TRUE(CompleteProgramFolder(templateFolder, Folder(), &error)) << error;
  EXPECT_EQ(Read("Settings.ini"), "[Normal]\nSkin=A\n");
  EXPECT_EQ(Read("0.sig"), "signatures");
  EXPECT_EQ(Read("Skin/A/Main.bmp"), "bitmap");
  EXPECT_TRUE(fs::is_directory(Folder() + "/quarantine"));
  EXPECT_FALSE(Has("zq-guard"));
  EXPECT_FALSE(Has("zq-guard.service"));
  EXPECT_FALSE(Has(".zq-new-0.sig"));
  struct stat st {};
  ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "the folder holds quarantined files: the user's alone";
}

// A second completion restores what the user deleted and adds a new template file. It keeps the
// user's edited Settings.ini.
TEST_F(InstalledLayout, LaterStartsAddWhatIsMissingAndKeepTheUsersFiles) {
  ASSERT_TRUE(CompleteProgramFolder(templateFolder, Folder(), nullptr));
  tree.Write("home/.local/share/zq/Settings.ini", "[Normal]\nSkin=B\n");
  fs::remove(Folder() + "/0.sig");
  fs::remove_all(Folder() + "/Skin");
  tree.Write("usr/share/zq/G.sig", "new bucket");
  std::string error;
  ASSERT_TRUE(CompleteProgramFolder(templateFolder, Folder(), &error)) << error;
  EXPECT_EQ(Read("Settings.ini"), "[Normal]\nSkin=B\n");
  EXPECT_EQ(Read("0.sig"), "signatures");
  EXPECT_EQ(Read("G.sig"), "new bucket");
  EXPECT_EQ(Read("Skin/A/Main.bmp"), "bitmap");
}

// Links placed in the folder beforehand, one to a folder and one to a missing file, are never
// written through. The link named 0.sig stays a link.
TEST_F(InstalledLayout, LinksInTheFolderAreNeverFollowed) {
  fs::create_directories(Folder());
  fs::create_directories(tree.Path("elsewhere"));
  fs::create_directory_symlink(tree.Path("elsewhere"), Folder() + "/Skin");
  fs::create_symlink(tree.Path("elsewhere/sig"), Folder() + "/0.sig");
  ASSERT_TRUE(CompleteProgramFolder(templateFolder, Folder(), nullptr));
  EXPECT_TRUE(fs::is_empty(tree.Path("elsewhere")));
  EXPECT_TRUE(fs::is_symlink(Folder() + "/0.sig"));
  EXPECT_EQ(Read("Settings.ini"), "[Normal]\nSkin=A\n");
}

TEST_F(InstalledLayout, AMissingTemplateIsReported) {
  std::string error;
  EXPECT_FALSE(CompleteProgramFolder(tree.Path("usr/share/none"), Folder(), &error));
  // The failure text must name the template so the user can tell what was missing.
  EXPECT_NE(error.find("template"), std::string::npos) << error;
}

class DataHomeEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    Save("XDG_DATA_HOME", xdg_);
    Save("HOME", home_);
  }
  void TearDown() override {
    Restore("XDG_DATA_HOME", xdg_);
    Restore("HOME", home_);
  }

 private:
  // An unset variable leaves the optional empty, which makes Restore unset the variable again.
  static void Save(const char* name, std::optional<std::string>& into) {
    if (const char* v = std::getenv(name)) into = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::optional<std::string> xdg_, home_;
};

// An absolute XDG_DATA_HOME wins, minus its trailing slash. A relative or empty one falls back to
// HOME plus "/.local/share", and a trailing slash on HOME is dropped first.
TEST_F(DataHomeEnvironment, XdgDataHomeWinsOnlyWhenAbsolute) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/data/me/", "/home/me", "/data/me"},
      {"relative/data", "/home/me", "/home/me/.local/share"},
      {"", "/home/me/", "/home/me/.local/share"},
      {nullptr, "/home/me", "/home/me/.local/share"},
  };
  for (const auto& c : cases) {
    if (c.xdg) {
      ::setenv("XDG_DATA_HOME", c.xdg, 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(UserDataHome(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

}  // namespace
}  // namespace zq
