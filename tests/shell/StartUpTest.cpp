/*
 * Runs the start-up and exit sequences against a host that records each call as a string. A yield
 * handler records "yield" each time the code turns the event loop, so the tests can check where
 * those turns fall. RunStartUp returns the instance claim, and it goes past the lock only when the
 * claim is First. The file also tests lock claiming on a real folder, how handed-off paths are
 * resolved, tray and close decisions, and the choice of display platform from the environment.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileLock.h"
#include "platform/ProgramFolder.h"
#include "platform/Yield.h"
#include "shell/DisplayPlatform.h"
#include "shell/StartUp.h"
#include "shell/TrayState.h"
#include "storage/Settings.h"
#include "support/TempDir.h"

namespace zq {
namespace {

// Records every call, and every yield as "yield", in order.
class RecordingHost : public StartUpHost, public ExitHost {
 public:
  // The destructor resets the handler to empty, so no handler outlives the host whose calls vector
  // it appends to.
  RecordingHost() {
    SetYieldHandler([this] { calls.push_back("yield"); });
  }
  ~RecordingHost() override { SetYieldHandler({}); }

  void EnableHandOffPolling(bool on) override { Add(on ? "poll on" : "poll off"); }
  void AcceptDrops(bool accept) override { Add(accept ? "drops on" : "drops off"); }
  void HandOffPath(const std::string& path) override { Add("hand off " + path); }
  // Returns whatever the test put in claim, so one host can act as the first instance, a second
  // instance, or an unusable folder.
  InstanceClaim TakeInstanceLock() override {
    Add("instance lock");
    return claim;
  }
  void ReSkinAllWindows() override { Add("reskin"); }
  void SwitchSelfProtectionOn() override { Add("self-protection on"); }
  void WriteAutostartEntry(bool on) override { Add(on ? "autostart on" : "autostart off"); }
  void HideUpdateWindow() override { Add("hide update window"); }
  void AddTrayIcon() override { Add("tray icon"); }
  void TrimWorkingSet() override { Add("trim"); }
  void LayOutMainWindow() override { Add("layout"); }
  void ShowLastScanHistory() override { Add("history"); }
  void ShowSettingIndicators() override { Add("indicators"); }
  void ShowSecurityStatePage() override { Add("security page"); }
  void InstallRequestDispatch() override { Add("dispatch on"); }
  void StartHidden() override { Add("start hidden"); }
  void ShowMainWindowCentred() override { Add("show centred"); }
  void EnableScanButtons(bool on) override { Add(on ? "scan buttons on" : "scan buttons off"); }
  void LoadSignatures() override { Add("load signatures"); }
  void SwitchActiveDefenseOn() override { Add("defense on"); }

  void SwitchSelfProtectionOff() override { Add("self-protection off"); }
  void SwitchActiveDefenseOff() override { Add("defense off"); }
  void RemoveRequestDispatch() override { Add("dispatch off"); }
  void RemoveTrayIcon() override { Add("tray icon off"); }
  void SetExiting() override { Add("exiting"); }
  void UnloadWindow(const std::string& window) override { Add("unload " + window); }

  // The calls without the yields.
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    for (const auto& c : calls)
      if (c != "yield") steps.push_back(c);
    return steps;
  }
  // Returns calls.size() when the call never happened, so "IndexOf(x) < calls.size()" means x was
  // called.
  size_t IndexOf(const std::string& call) const {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == call) return i;
    return calls.size();
  }

  InstanceClaim claim = InstanceClaim::First;
  std::vector<std::string> calls;

 private:
  void Add(const std::string& call) { calls.push_back(call); }
};

// Settings writes a Settings.ini holding only a [Normal] section with the given lines; an empty
// argument leaves every key at its shipped value.
class StartUpTest : public ::testing::Test {
 protected:
  void Settings(const std::string& normal) { folder.Write("Settings.ini", "[Normal]\r\n" + normal); }
  test::TempProgramFolder folder;
  RecordingHost host;
};

TEST_F(StartUpTest, StepsRunInTheirOrder) {
  Settings("VaroZevav=1\r\nAutoRun=1\r\nAutoTray=0\r\n");
  // The two paths are handed off before the instance lock is taken, so a second instance can still
  // pass its files to the first.
  ASSERT_EQ(RunStartUp(host, {"/a", "/b"}), InstanceClaim::First);
  EXPECT_EQ(host.Steps(), (std::vector<std::string>{"poll off",
                                                    "drops off",
                                                    "hand off /a",
                                                    "hand off /b",
                                                    "instance lock",
                                                    "reskin",
                                                    "self-protection on",
                                                    "autostart on",
                                                    "hide update window",
                                                    "tray icon",
                                                    "trim",
                                                    "layout",
                                                    "history",
                                                    "indicators",
                                                    "security page",
                                                    "dispatch on",
                                                    "show centred",
                                                    "scan buttons off",
                                                    "load signatures",
                                                    "scan buttons on",
                                                    "defense on",
                                                    "poll on",
                                                    "drops on"}));
  // Active defense comes on only after a turn of the event loop that follows
  // the signature load, and the poll only after another.
  EXPECT_EQ(host.calls[host.IndexOf("defense on") - 1], "yield");
  // IndexOf finds the first occurrence; both calls are present here, so subtracting one cannot go
  // below zero.
  EXPECT_EQ(host.calls[host.IndexOf("poll on") - 1], "yield");
}

// A value of 2 (a greyed box) counts as off for all three settings. AutoTray=1 starts the window
// hidden instead of showing it centred.
TEST_F(StartUpTest, SettingsChooseProtectionAutostartAndHiddenStart) {
  struct Case {
    const char* normal;
    bool protection;
    const char* autostart;
    const char* shown;
  };
  const Case cases[] = {
      {"VaroZevav=0\r\nAutoRun=0\r\nAutoTray=1\r\n", false, "autostart off", "start hidden"},
      {"VaroZevav=2\r\nAutoRun=2\r\nAutoTray=2\r\n", false, "autostart off", "show centred"},
      {"VaroZevav=1\r\nAutoRun=1\r\nAutoTray=1\r\n", true, "autostart on", "start hidden"},
      {"", false, "autostart off", "show centred"},  // shipped values
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.normal);
    Settings(c.normal);
    // Each case uses its own host so the calls of earlier cases cannot satisfy the index checks.
    RecordingHost h;
    ASSERT_EQ(RunStartUp(h, {}), InstanceClaim::First);
    // The expected value is compared against the presence of the call; with protection off,
    // "self-protection on" must be absent.
    EXPECT_EQ(h.IndexOf("self-protection on") < h.calls.size(), c.protection);
    EXPECT_LT(h.IndexOf(c.autostart), h.calls.size());
    EXPECT_LT(h.IndexOf(c.shown), h.calls.size());
  }
}

// For both failing claims the sequence stops right after the lock, and the same claim is returned
// to the caller.
TEST_F(StartUpTest, ASecondInstanceOrAnUnusableFolderStopsAtOnce) {
  for (const InstanceClaim claim : {InstanceClaim::AnotherRuns, InstanceClaim::FolderUnusable}) {
    RecordingHost h;
    h.claim = claim;
    EXPECT_EQ(RunStartUp(h, {"/x"}), claim);
    EXPECT_EQ(h.Steps(), (std::vector<std::string>{"poll off", "drops off", "hand off /x", "instance lock"}));
  }
}

// The instance lock tells another instance from a folder the program cannot
// use: only the first ends a start in silence.
TEST(ClaimInstanceLockTest, AnotherInstanceIsToldFromAnUnusableFolder) {
  // prepare alters a fresh folder before the claim. problem only has to appear somewhere in the
  // reported text, and an empty one matches any text.
  struct Case {
    const char* what;
    std::function<void(test::TempProgramFolder&)> prepare;
    InstanceClaim expected;
    const char* problem;  // part of the problem text
  };
  // other holds the lock file in the "another instance" case, so the claim under test finds it
  // taken. It is unlocked after every case.
  FileLock other;
  const std::vector<Case> cases = {
      {"a free folder", [](test::TempProgramFolder&) {}, InstanceClaim::First, ""},
      {"another instance",
       [&other](test::TempProgramFolder& f) { ASSERT_TRUE(other.TryLock(f.Path("ZQ.lock"))); },
       InstanceClaim::AnotherRuns, ""},
      {"no folder", [](test::TempProgramFolder& f) { SetProgramFolder(f.Path("never made")); },
       InstanceClaim::FolderUnusable, "never made does not exist"},
      {"the lock file is a folder",
       [](test::TempProgramFolder& f) { std::filesystem::create_directory(f.Path("ZQ.lock")); },
       InstanceClaim::FolderUnusable, "ZQ.lock: Is a directory"},
      {"the lock file is a link",
       [](test::TempProgramFolder& f) {
         // The link points at a file that does not exist; the check at the end of the loop shows
         // the claim did not create that file through the link.
         std::filesystem::create_symlink(f.Path("elsewhere"), f.Path("ZQ.lock"));
       },
       InstanceClaim::FolderUnusable, "cannot create the lock file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempProgramFolder folder;
    c.prepare(folder);
    FileLock lock;
    std::string problem;
    EXPECT_EQ(ClaimInstanceLock(lock, &problem), c.expected);
    // The lock stays held only when the claim is First; every refused claim leaves it free.
    EXPECT_EQ(lock.IsLocked(), c.expected == InstanceClaim::First);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    EXPECT_FALSE(folder.Exists("elsewhere"));
    other.Unlock();
  }
}

// Exit switches protection and defense off, removes dispatch and the tray icon, marks the exit,
// and only then unloads the 15 windows in ExitWindowOrder, FormSetting first.
TEST(ExitProgramTest, EverythingIsLeftInOrder) {
  RecordingHost host;
  ExitProgram(host);
  std::vector<std::string> expected = {"self-protection off", "defense off", "dispatch off", "tray icon off",
                                       "exiting"};
  for (const auto& w : ExitWindowOrder()) expected.push_back("unload " + w);
  EXPECT_EQ(host.Steps(), expected);
  EXPECT_EQ(ExitWindowOrder().front(), "FormSetting");
  EXPECT_EQ(ExitWindowOrder().size(), 15u);
}

// Relative names resolve against the working folder. "./sub/" becomes the absolute folder with no
// trailing slash, missing and empty names are dropped, and absolute paths are kept.
TEST(HandOffPathsTest, RelativePathsNameFilesOfTheWorkingFolderAndMissingOnesAreLeftOut) {
  test::TempDir dir;
  dir.Write("a file.exe", "x");
  dir.Write("sub/b.exe", "x");
  const auto cwd = std::filesystem::current_path();
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const auto paths = HandOffPaths({"a file.exe", "./sub/", "missing.exe", "", dir.Path("sub/b.exe")});
  // The working folder is restored before any expectation runs, so a failing check here cannot
  // change the folder for later tests.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(paths,
            (std::vector<std::string>{dir.Path("a file.exe"), dir.Path("sub"), dir.Path("sub/b.exe")}));
}

// A double click restores the window where double clicks are reported. Where they are not, a
// single click does it instead. The context click opens the menu either way, and a middle click
// does nothing.
TEST(TrayStateTest, ActivationsAndClosing) {
  struct Case {
    TrayClick click;
    bool reportsDoubleClicks;
    TrayAction action;
  };
  const Case cases[] = {
      {TrayClick::Double, true, TrayAction::RestoreWindow},  {TrayClick::Single, true, TrayAction::None},
      {TrayClick::Single, false, TrayAction::RestoreWindow}, {TrayClick::Context, true, TrayAction::OpenMenu},
      {TrayClick::Context, false, TrayAction::OpenMenu},     {TrayClick::Middle, false, TrayAction::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideTrayAction(c.click, c.reportsDoubleClicks), c.action)
        << static_cast<int>(c.click) << " " << c.reportsDoubleClicks;
  }
  EXPECT_EQ(DecideMainWindowClose(true), MainWindowClose::Hide);
  EXPECT_EQ(DecideMainWindowClose(false), MainWindowClose::Minimise);
}

// "xcb" is chosen only for a Wayland session that also has a non-empty DISPLAY and no
// QT_QPA_PLATFORM. An empty DISPLAY counts as absent, and with no display variable at all
// HasDisplay is false.
TEST(DisplayPlatformTest, XWaylandIsPreferredUnlessTheUserChose) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::optional<std::string> plugin;
    bool display = true;
  };
  const Case cases[] = {
      {{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "xcb"},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}}, "xcb"},
      {{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},  // no XWayland
      {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, std::nullopt},
      {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}}, std::nullopt},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, std::nullopt},
      // A terminal without a desktop (a remote login): nowhere to show it.
      {{}, std::nullopt, false},
      {{{"XDG_SESSION_TYPE", "tty"}, {"DISPLAY", ""}}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Stands in for reading the environment: unset names give nullopt, so a variable set to "" is
    // told apart from one that is missing.
    const auto env = [&c](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(ChooseDisplayPlatform(env), c.plugin);
    EXPECT_EQ(HasDisplay(env), c.display);
  }
}

}  // namespace
}  // namespace zq
