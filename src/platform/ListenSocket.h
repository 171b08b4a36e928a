#pragma once

namespace zq {

// Widens the queue of connections a listening socket holds before they are
// accepted (listen() again changes it on Linux). A short queue drops the
// first packets of a burst of new connections, which then wait a second for
// their retransmission. False when the socket refuses.
bool WidenListenQueue(int socket, int length);

}  // namespace zq
