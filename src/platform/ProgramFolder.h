#pragma once

#include <string>

namespace zq {

// The one path separator of the host; every path the program builds uses it.
inline constexpr char kPathSeparator = '/';

// Folder of the running executable, without a trailing separator unless it is
// the root. An override (set by zqscan --home and by tests) takes precedence.
std::string ProgramFolder();

// Points ProgramFolder() at another folder; an empty text removes the override.
void SetProgramFolder(const std::string& folder);

// Full path of the running executable ("" when it cannot be read), as it was
// at the first call: an update may replace the file later, after which the
// system names it ".../ZQ (deleted)". Programs call it first thing in main().
std::string ExecutablePath();

// A restart: starts the program at `path` without arguments as a process of
// its own, once this one has ended (so the new one finds every lock of this
// one released). Returns false when no process could be made; this process
// should end soon after it returns true.
bool StartAfterExit(const std::string& path);

// The folder of the running executable, whatever the program folder is.
std::string ExecutableFolder();

// Where the program keeps its files, decided from where its executables lie.
struct ProgramFolderPlaces {
  std::string folder;          // the program folder
  std::string templateFolder;  // what a per-user folder is made from ("" for a portable one)
  bool perUser = false;
};

// A portable folder is the executables' own folder when it holds Settings.ini
// and the user may write it. Otherwise the folder is `dataHome`/zq, made from
// the executables' folder when that holds Settings.ini (a read-only portable
// folder) or else from `exeFolder`/../../share/zq (an installed program:
// /usr/lib/zq takes /usr/share/zq).
ProgramFolderPlaces ChooseProgramFolder(const std::string& exeFolder, const std::string& dataHome);

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share (the
// home folder from the user database when HOME is unset); "" when unknown.
std::string UserDataHome();

// Creates `folder` (and the folders above it) and adds every file and folder
// of `templateFolder` it lacks, through every level. A file already there is
// never replaced, a link inside `folder` is never followed (what would go
// through it is left out), the program's executables and the guard's service
// file are not copied, and every file arrives whole or not at all. False with
// a reason when the folder cannot be made or something could not be added;
// the rest is still added.
bool CompleteProgramFolder(const std::string& templateFolder, const std::string& folder, std::string* error);

// Called once at start, before anything reads a file of the program folder:
// decides the program folder from the running executable and the user's data
// folder, prepares a per-user one and points ProgramFolder() at it. False with
// a reason when the per-user folder could not be made or completed;
// ProgramFolder() then still names it.
bool PrepareProgramFolder(std::string* error);

// True when the program folder is per user: the executables lie elsewhere and
// belong to the package manager. Set by PrepareProgramFolder; tests set it.
bool ProgramFolderIsPerUser();
void SetProgramFolderPerUser(bool perUser);

}  // namespace zq
