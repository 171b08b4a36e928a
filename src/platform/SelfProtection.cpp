/*
 * Sets the dumpable flag with prctl, then reads it back to confirm it held.
 */
#include "platform/SelfProtection.h"

#include <sys/prctl.h>

namespace zq {

bool SetProcessDumpable(bool dumpable) {
  const int wanted = dumpable ? 1 : 0;
  return ::prctl(PR_SET_DUMPABLE, wanted, 0, 0, 0) == 0 && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == wanted;
}

}  // namespace zq
