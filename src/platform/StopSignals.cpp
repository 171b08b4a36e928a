/*
 * Blocks SIGTERM, SIGINT and SIGHUP with one shared set, then collects them synchronously through
 * sigwait.
 */
#include "platform/StopSignals.h"

#include <pthread.h>
#include <signal.h>

namespace zq {
namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

bool BlockStopSignals() {
  const sigset_t set = StopSet();
  return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

int WaitForStopSignal() {
  const sigset_t set = StopSet();
  int signal = 0;
  // A nonzero return is an error, not a signal: wait again.
  while (sigwait(&set, &signal) != 0) {
  }
  return signal;
}

}  // namespace zq
