#include "scan/HandOff.h"

#include "platform/FileLock.h"
#include "platform/FileStatus.h"
#include "platform/Ini.h"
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

// The pending count: 0 when RC is missing or empty, nullopt when it is
// outside 0..kMaxHandOffRequests or no number (a damaged file).
std::optional<int> CountOf(const IniDocument& doc) {
  const auto rc = doc.Get(kSection, "RC");
  if (!rc || rc->find_first_not_of(" \t") == std::string::npos) return 0;
  const auto n = ParseSettingInteger(*rc);
  if (!n || *n < 0 || *n > kMaxHandOffRequests) return std::nullopt;
  return *n;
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

// The file as it was when a poll last found nothing to do: a poll that finds
// it unchanged has nothing to do either, and neither locks nor parses it.
std::optional<FileStatus>& IdleStamp() {
  static std::optional<FileStatus> stamp;
  return stamp;
}

}  // namespace

bool HandOffRequest(const std::string& path) {
  if (!IsSafeIniValue(StoredForm(path))) return false;
  // A second start has nothing else to do meanwhile: it sleeps in the kernel
  // until the file is free (the running instance may hold it for a whole
  // batch, result windows included), instead of polling it.
  FileLock lock;
  if (!lock.Lock(LockPath())) return false;
  // Under the lock the whole request is one atomic replacement of the file: a
  // writer killed at any moment leaves either no request or the whole request,
  // and never a WRFlag of 1. A flag of 1 found here was left by a process that
  // died holding the file, and is cleared.
  // A damaged count starts the numbering again; a full batch takes no more.
  return IniUpdate(HandOffPath(), [&path](IniDocument& doc) {
    const int pending = CountOf(doc).value_or(0);
    if (pending >= kMaxHandOffRequests) return false;
    const int next = pending + 1;
    return doc.Set(kSection, "WRFlag", "0") && doc.Set(kSection, "RC", std::to_string(next)) &&
           doc.Set(kSection, std::to_string(next), StoredForm(path));
  });
}

std::optional<std::vector<std::string>> TakeHandOffBatch() {
  FileLock& held = BatchLock();
  if (held.IsLocked()) return std::nullopt;
  const auto before = StatusOfPath(HandOffPath());
  if (before && IdleStamp() && before->SameContentStamp(*IdleStamp())) return std::vector<std::string>{};
  IdleStamp().reset();
  FileLock lock;
  if (!lock.TryLock(LockPath())) return std::nullopt;
  const auto doc = IniLoad(HandOffPath());
  if (!doc) return std::vector<std::string>{};
  const auto pending = CountOf(*doc);
  if (!pending) {
    // A count no batch can hold: reset it (the file stays readable for the
    // next second start) rather than trying to take that many requests.
    IniUpdate(HandOffPath(),
              [](IniDocument& d) { return d.Set(kSection, "RC", "0") && d.Set(kSection, "WRFlag", "0"); });
    return std::vector<std::string>{};
  }
  const int count = *pending;
  std::vector<std::string> paths;
  paths.reserve(count);
  for (int i = 1; i <= count; ++i) paths.push_back(doc->Get(kSection, std::to_string(i)).value_or(""));
  if (count == 0) {
    // An idle poll writes nothing; a stale flag of a dead process is cleared.
    const auto flag = doc->Get(kSection, "WRFlag");
    if (flag && ParseSettingInteger(*flag).value_or(0) != 0) {
      IniUpdate(HandOffPath(), [](IniDocument& d) { return d.Set(kSection, "WRFlag", "0"); });
    } else {
      IdleStamp() = StatusOfPath(HandOffPath());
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
