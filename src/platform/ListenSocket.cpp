/*
 * Calls listen() again on a socket to set its queue length.
 */
#include "platform/ListenSocket.h"

#include <sys/socket.h>

namespace zq {

bool WidenListenQueue(int socket, int length) {
  return socket >= 0 && ::listen(socket, length) == 0;
}

}  // namespace zq
