# Writes the source that compiles the update public key into the program.
#   -DPUBLIC=file holding the base64 key   -DOUT=the .cpp to write
file(STRINGS ${PUBLIC} lines LIMIT_COUNT 1)
string(STRIP "${lines}" key)
string(LENGTH "${key}" key_length)
if(NOT key MATCHES "^[A-Za-z0-9+/]+=$" OR NOT key_length EQUAL 44)
  message(FATAL_ERROR "${PUBLIC}: not a base64 Ed25519 public key (44 characters): '${key}'")
endif()
file(CONFIGURE OUTPUT ${OUT} CONTENT "// Generated at build time from ${PUBLIC}.
#include \"update/UpdateKey.h\"

namespace zq {

std::string_view BuiltInUpdateKey() {
  return \"${key}\";
}

}  // namespace zq
")
