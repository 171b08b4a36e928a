#pragma once

#include <memory>
#include <string>

#include "server/VerdictStore.h"

namespace zq::server {

// The shared store: a PostgreSQL database named by a libpq URL
// ("postgresql://user@host:port/db?…"), its schema created when missing.
// Several servers may share one; each keeps a pool of connections, and a
// connection that broke (a restarted or failed-over server) is replaced at
// the next request. A hot-standby replica is accepted for lookups alone:
// reports and verdicts sent to it fail (answered 503), so a load balancer
// routes /cloudsafe/answer.asp and /monitor/ to servers on the primary.
std::unique_ptr<VerdictStore> OpenPostgresStore(const std::string& url, std::string& error);

}  // namespace zq::server
