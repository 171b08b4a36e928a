/*
 * Signals between two starts of the program through a file in the program folder. One side creates
 * it and the other consumes it by removing it.
 */
#include "shell/ShowRequest.h"

#include "platform/FileContent.h"
#include "platform/RemoveAndCopy.h"
#include "storage/Profile.h"

namespace zq {
namespace {

constexpr const char* kShowRequestFile = "ZQ.show";

}  // namespace

bool RequestShowWindow() {
  // The file is written empty with owner-only permissions. Only its presence is checked.
  return WriteFileAtomic(GetAppFilePath(kShowRequestFile), "", 0600);
}

bool TakeShowWindowRequest() {
  // Taking the request and deleting the file are one step, so the same request is not seen twice.
  return RemoveFile(GetAppFilePath(kShowRequestFile));
}

}  // namespace zq
