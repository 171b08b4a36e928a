#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zq {

// zq-server serve | verdict | import-hashes | reports. Returns the exit status.
int RunServerCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zq
