/*
 * Decides where the program keeps its files and prepares that place. ChooseProgramFolder picks
 * either the executables' own folder or a per-user folder under the user's data home.
 * PrepareProgramFolder records that choice in two process-wide statics, the folder override and
 * the per-user flag, which ProgramFolder and ProgramFolderIsPerUser then read. A per-user folder
 * is completed from a template by walking it through descriptors. Each missing file is copied
 * under a temporary name and renamed without replacing anything. StartAfterExit restarts the
 * program once this process has ended.
 */
#include "platform/ProgramFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace zq {
namespace {
// Built on first use; an empty value means ProgramFolder falls back to the executable's folder.
std::string& Override() {
  static std::string folder;
  return folder;
}

// Strips trailing separators but keeps a lone root: "/a//" becomes "/a", and "/" stays "/".
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
  return path;
}

// Stays false until PrepareProgramFolder or SetProgramFolderPerUser sets it.
bool& PerUser() {
  static bool perUser = false;
  return perUser;
}

constexpr const char* kSettingsFile = "Settings.ini";
constexpr const char* kPerUserFolderName = "zq";

// Files of a program folder that are no data: the executables stay with root,
// and the service file only means something to systemd.
constexpr std::array<std::string_view, 6> kNotCopied = {"ZQ",       "zqscan",   "zqsig",
                                                        "zqupdate", "zq-guard", "zq-guard.service"};

// Works on the text only: "/usr/lib/zq" gives "/usr/lib", "/zq" gives "/", and "zq" gives ".".
std::string ParentOf(const std::string& path) {
  const auto slash = path.rfind(kPathSeparator);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return std::string(1, kPathSeparator);
  return path.substr(0, slash);
}

// stat follows links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Closes its descriptor when destroyed; copying is deleted so that two owners never close the same
// descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Appends to *error, separating reasons with "; ", so one run can report several failures; a null
// pointer drops the text.
void Note(std::string* error, const std::string& text) {
  if (!error) return;
  if (!error->empty()) *error += "; ";
  *error += text;
}

// Reads errno when called, so it must run right after the call that failed.
std::string Reason(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// mkdir -p, private to the user as the data folders of the desktop are.
bool MakeFolders(const std::string& path, std::string* error) {
  // Creates every prefix that ends before a separator, then the whole path. For "/a/b" it makes
  // "/a" and then "/a/b"; starting at 1 skips the root. EEXIST is accepted at every level.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != kPathSeparator) continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      Note(error, Reason("cannot create " + part));
      return false;
    }
  }
  return true;
}

// Reads from the source's current position until end of file. A short write resumes at `done`, and
// EINTR retries either call.
bool CopyData(int from, int to) {
  std::array<char, 65536> buffer{};
  while (true) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

// Adds one file under a temporary name first and gives it its name only when
// it is whole, without replacing whatever got that name meanwhile: a crash
// never leaves a half file that later starts would take for the user's.
bool AddFile(int sourceDir, int targetDir, const std::string& name, const std::string& shown,
             std::string* error) {
  // O_NOFOLLOW refuses a link in place of the template's file; O_NONBLOCK keeps the open from
  // waiting on a FIFO.
  Descriptor source(::openat(sourceDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (source.get() < 0) {
    Note(error, Reason("cannot read the template's " + shown));
    return false;
  }
  // The temporary lies in the target folder, so the rename never crosses file systems. O_TRUNC
  // empties a temporary left over by an earlier run.
  const std::string temporary = ".zq-new-" + name;
  Descriptor target(::openat(targetDir, temporary.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  // The fstat check rejects anything but a regular file under the temporary name. Clearing the
  // status flags then makes writes blocking again before the copy and the fsync.
  struct stat st {};
  bool ok = target.get() >= 0 && ::fstat(target.get(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::fcntl(target.get(), F_SETFL, 0) == 0 && CopyData(source.get(), target.get()) &&
            ::fsync(target.get()) == 0;
  // RENAME_NOREPLACE fails with EEXIST rather than overwrite a file that appeared under the name
  // during the copy. That case counts as success, and the temporary is removed either way.
  if (ok && ::renameat2(targetDir, temporary.c_str(), targetDir, name.c_str(), RENAME_NOREPLACE) != 0) {
    ok = errno == EEXIST;  // made meanwhile: that one stays
    if (!ok) Note(error, Reason("cannot add " + shown));
    ::unlinkat(targetDir, temporary.c_str(), 0);
    return ok;
  }
  // The temporary is unlinked only when this call opened it.
  if (!ok) {
    Note(error, Reason("cannot add " + shown));
    if (target.get() >= 0) ::unlinkat(targetDir, temporary.c_str(), 0);
  }
  return ok;
}

bool CompleteFolder(int sourceDir, int targetDir, const std::string& shownPrefix, bool top,
                    std::string* error) {
  // readdir works on a duplicate, because closedir also closes that descriptor; sourceDir stays
  // open for the fstatat and openat calls below.
  const int listed = ::dup(sourceDir);
  DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!dir) {
    if (listed >= 0) ::close(listed);
    Note(error, Reason("cannot list the template folder " + shownPrefix));
    return false;
  }
  bool ok = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Only the top level skips the executables and the service file; a file with one of those
    // names deeper down is copied.
    if (top) {
      bool skip = false;
      for (const auto excluded : kNotCopied) skip = skip || name == excluded;
      if (skip) continue;
    }
    const std::string shown = shownPrefix + name;
    struct stat st {};
    // An entry that vanished or cannot be examined is skipped without counting as a failure.
    if (::fstatat(sourceDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    struct stat there {};
    // Judged without following links, so a link in the target counts as present and nothing is
    // written through it.
    const bool present = ::fstatat(targetDir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (S_ISDIR(st.st_mode)) {
      // EEXIST covers a folder made by someone else between the check and mkdirat.
      if (!present && ::mkdirat(targetDir, name.c_str(), 0700) != 0 && errno != EEXIST) {
        Note(error, Reason("cannot create " + shown));
        ok = false;
        continue;
      }
      // A link or file the user put in the folder's place is left as it is.
      Descriptor target(::openat(targetDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      // Both opens use O_NOFOLLOW, so a target that is a link or not a folder is skipped here
      // without being reported.
      if (target.get() < 0) continue;
      Descriptor source(::openat(sourceDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (source.get() < 0) continue;
      // The recursive call comes before `&& ok`, so it always runs and an earlier failure is still
      // kept; one bad entry does not stop the rest.
      ok = CompleteFolder(source.get(), target.get(), shown + "/", false, error) && ok;
    } else if (S_ISREG(st.st_mode) && !present) {
      // A regular file already present is never replaced; links, devices and other kinds are not
      // copied.
      ok = AddFile(sourceDir, targetDir, name, shown, error) && ok;
    }
  }
  ::closedir(dir);
  return ok;
}
}  // namespace

std::string ExecutablePath() {
  // Resolved once and cached, so later calls still return the first path after the file is
  // replaced. A result that fills the buffer may have been truncated by readlink, so it gives "".
  static const std::string path = [] {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::string();
    return std::string(buffer, static_cast<size_t>(n));
  }();
  return path;
}

bool StartAfterExit(const std::string& path) {
  // Everything the child needs is made before the fork: after it, only calls
  // that are safe in the child of a process with threads.
  std::string program = path;
  // `program` exists in both processes after the fork, so argv's pointer into it stays valid for
  // execve in the child.
  char* const argv[] = {program.data(), nullptr};
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child > 0) return true;
  // The child: its own session, so it outlives the terminal's job; it waits
  // (at most a minute) until the parent has gone, then becomes the program.
  // Descriptors it inherited are closed on exec.
  ::setsid();
  // Pauses of 20 ms, at most 3000 of them (60 s); getppid stops matching `parent` once the parent
  // has exited.
  const timespec pause{0, 20 * 1000 * 1000};
  for (int i = 0; i < 3000 && ::getppid() == parent; ++i) ::nanosleep(&pause, nullptr);
  ::execve(program.c_str(), argv, environ);
  ::_exit(127);
}

// Splits like ParentOf, except that an empty or bare executable path gives "" rather than ".".
std::string ExecutableFolder() {
  std::string exe = ExecutablePath();
  const auto slash = exe.rfind(kPathSeparator);
  if (slash == std::string::npos) return "";
  if (slash == 0) return std::string(1, kPathSeparator);
  return exe.substr(0, slash);
}

std::string ProgramFolder() {
  if (!Override().empty()) return Override();
  return ExecutableFolder();
}

void SetProgramFolder(const std::string& folder) {
  // The stored override is normalized, so "/data/" and "/data" give the same ProgramFolder.
  Override() = folder.empty() ? std::string() : WithoutTrailingSeparator(folder);
}

// Example: an exeFolder of "/usr/lib/zq" without Settings.ini and a dataHome of
// "/home/u/.local/share" give the folder "/home/u/.local/share/zq", the template "/usr/share/zq",
// and perUser true. An empty dataHome leaves the folder empty for the caller to report.
ProgramFolderPlaces ChooseProgramFolder(const std::string& exeFolder, const std::string& dataHome) {
  ProgramFolderPlaces places;
  const std::string folder = WithoutTrailingSeparator(exeFolder);
  const bool holdsFiles = IsRegularFile(folder + kPathSeparator + kSettingsFile);
  // access checks write permission with the real user id; a portable folder needs both
  // Settings.ini and that permission.
  if (holdsFiles && ::access(folder.c_str(), W_OK) == 0) {
    places.folder = folder;
    return places;
  }
  places.perUser = true;
  if (!dataHome.empty())
    places.folder = WithoutTrailingSeparator(dataHome) + kPathSeparator + kPerUserFolderName;
  places.templateFolder = holdsFiles ? folder
                                     : ParentOf(ParentOf(folder)) + kPathSeparator + "share" +
                                           kPathSeparator + kPerUserFolderName;
  return places;
}

std::string UserDataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute value is used; a relative XDG_DATA_HOME or HOME falls through to the next
  // source.
  if (xdg && xdg[0] == kPathSeparator) return WithoutTrailingSeparator(xdg);
  std::string home;
  if (const char* env = std::getenv("HOME"); env && env[0] == kPathSeparator) {
    home = env;
  } else if (const passwd* pw = ::getpwuid(::geteuid());
             pw && pw->pw_dir && pw->pw_dir[0] == kPathSeparator) {
    home = pw->pw_dir;
  }
  if (home.empty()) return "";
  return WithoutTrailingSeparator(home) + "/.local/share";
}

// Clears *error so that Note's reasons start fresh for this call.
bool CompleteProgramFolder(const std::string& templateFolder, const std::string& folder, std::string* error) {
  if (error) error->clear();
  if (!MakeFolders(folder, error)) return false;
  Descriptor target(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (target.get() < 0) {
    Note(error, Reason("cannot open " + folder));
    return false;
  }
  // The target is made and opened before the template is opened, so a missing template still
  // leaves an empty folder behind.
  Descriptor source(::open(templateFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (source.get() < 0) {
    Note(error, Reason("cannot read the template folder " + templateFolder));
    return false;
  }
  return CompleteFolder(source.get(), target.get(), "", true, error);
}

bool PrepareProgramFolder(std::string* error) {
  if (error) error->clear();
  const ProgramFolderPlaces places = ChooseProgramFolder(ExecutableFolder(), UserDataHome());
  // The flag is set before any return, so ProgramFolderIsPerUser reflects the choice even when
  // completion fails.
  PerUser() = places.perUser;
  // A portable folder sets no override; ProgramFolder keeps returning the executable's folder.
  if (!places.perUser) return true;
  if (places.folder.empty()) {
    Note(error, "no home folder for the program's files (set HOME or XDG_DATA_HOME)");
    return false;
  }
  // The override is set before completion, so ProgramFolder names the per-user folder even when
  // completion fails.
  SetProgramFolder(places.folder);
  return CompleteProgramFolder(places.templateFolder, places.folder, error);
}

bool ProgramFolderIsPerUser() {
  return PerUser();
}

void SetProgramFolderPerUser(bool perUser) {
  PerUser() = perUser;
}

}  // namespace zq
