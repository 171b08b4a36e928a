#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zq {

// zqsig import DIR FILE...: converts the MD5 section hashes of hash
// databases (.mdb, .msb) and signature containers (.cvd, .cld) into the
// seventeen signature files of DIR, replacing them. Returns the exit status;
// nothing is written unless every FILE was read whole and sound.
int ImportSignatures(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zq
