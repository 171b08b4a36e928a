#pragma once

#include <memory>
#include <string>

#include "server/VerdictStore.h"

namespace zq::server {

// The embedded store: one SQLite file (created with its schema when missing),
// written ahead (WAL) so that lookups of every request thread go on while a
// report is written.
std::unique_ptr<VerdictStore> OpenSqliteStore(const std::string& path, std::string& error);

}  // namespace zq::server
