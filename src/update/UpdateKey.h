#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Crypto.h"

namespace zq {

// The public key compiled into the program (base64), chosen at build time.
std::string_view BuiltInUpdateKey();

// The key an update set must be signed with: Settings.ini [Server] UpdateKey
// when set, else the built-in one. Both lie where no update can write. A key
// that cannot be read gives nullopt with the reason in `why`: a set is then
// refused rather than checked against some other key.
std::optional<Ed25519PublicKey> TrustedUpdateKey(std::string* why = nullptr);

}  // namespace zq
