#pragma once

#include <functional>
#include <string>

namespace zq {

// A seam for tests: the platform's file writers report each flush to disk and
// each rename here just before making it, so a test can check that a file is
// on the disk before it replaces another. Nothing is reported while no
// observer is set.
struct FileSyncEvent {
  enum class Kind { Flush, Rename };
  Kind kind = Kind::Flush;
  std::string path;  // the file or folder flushed, or the file renamed
  std::string to;    // the new name of a rename
};

using FileSyncObserver = std::function<void(const FileSyncEvent&)>;

// Sets (or, with an empty function, clears) the observer.
void SetFileSyncObserver(FileSyncObserver observer);

}  // namespace zq
