#include "scan/HandOff.h"

#include <chrono>
#include <thread>

#include "platform/FileLock.h"
#include "platform/Ini.h"
#include "platform/Yield.h"
#include "storage/Profile.h"
#include "storage/Settings.h"

namespace zq {
namespace {

constexpr const char* kSection = "Normal";

std::string HandOffPath() {
  return GetAppFilePath("RCS.ini");
}

std::string LockPath() {
  return GetAppFilePath("RCS.ini.lock");
}

// The batch this process holds, if any.
FileLock& BatchLock() {
  static FileLock lock;
  return lock;
}

int CountOf(const IniDocument& doc) {
  const auto rc = doc.Get(kSection, "RC");
  const auto n = rc ? ParseSettingInteger(*rc) : std::nullopt;
  return n && *n > 0 ? *n : 0;
}

// Blanks at either end would be trimmed on reading, and a value wrapped in
// quotes loses them: such a path is stored inside one more pair of quotes.
std::string StoredForm(const std::string& path) {
  const bool blankEnd = !path.empty() && (path.front() == ' ' || path.front() == '\t' || path.back() == ' ' ||
                                          path.back() == '\t');
  const bool quoted =
      path.size() >= 2 && (path.front() == '"' || path.front() == '\'') && path.back() == path.front();
  return blankEnd || quoted ? "\"" + path + "\"" : path;
}

}  // namespace

bool HandOffRequest(const std::string& path) {
  if (!IsSafeIniValue(StoredForm(path))) return false;
  FileLock lock;
  while (!lock.TryLock(LockPath())) {
    Yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Under the lock the whole request is one atomic replacement of the file: a
  // writer killed at any moment leaves either no request or the whole request,
  // and never a WRFlag of 1. A flag of 1 found here was left by a process that
  // died holding the file, and is cleared.
  return IniUpdate(HandOffPath(), [&path](IniDocument& doc) {
    const int next = CountOf(doc) + 1;
    return doc.Set(kSection, "WRFlag", "0") && doc.Set(kSection, "RC", std::to_string(next)) &&
           doc.Set(kSection, std::to_string(next), StoredForm(path));
  });
}

std::optional<std::vector<std::string>> TakeHandOffBatch() {
  FileLock& held = BatchLock();
  if (held.IsLocked()) return std::nullopt;
  FileLock lock;
  if (!lock.TryLock(LockPath())) return std::nullopt;
  const auto doc = IniLoad(HandOffPath());
  if (!doc) return std::vector<std::string>{};
  const int count = CountOf(*doc);
  std::vector<std::string> paths;
  paths.reserve(count);
  for (int i = 1; i <= count; ++i) paths.push_back(doc->Get(kSection, std::to_string(i)).value_or(""));
  if (count == 0) {
    // An idle poll writes nothing; a stale flag of a dead process is cleared.
    const auto flag = doc->Get(kSection, "WRFlag");
    if (flag && ParseSettingInteger(*flag).value_or(0) != 0) {
      IniUpdate(HandOffPath(), [](IniDocument& d) { return d.Set(kSection, "WRFlag", "0"); });
    }
    return paths;
  }
  IniUpdate(HandOffPath(), [](IniDocument& d) { return d.Set(kSection, "WRFlag", "1"); });
  held = std::move(lock);
  return paths;
}

void ReleaseHandOffBatch() {
  FileLock& held = BatchLock();
  if (!held.IsLocked()) return;
  IniUpdate(HandOffPath(),
            [](IniDocument& d) { return d.Set(kSection, "RC", "0") && d.Set(kSection, "WRFlag", "0"); });
  held.Unlock();
}

bool HandOffBatchTaken() {
  return BatchLock().IsLocked();
}

}  // namespace zq
