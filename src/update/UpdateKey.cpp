/*
 * Picks the public key update sets must be signed with: the Settings.ini [Server] UpdateKey value
 * when it is not empty, else the built-in key. A bad configured key gives nullopt and never falls
 * back to the built-in one.
 */
#include "update/UpdateKey.h"

#include "storage/Profile.h"
#include "update/UpdateManifest.h"

namespace zq {

std::optional<Ed25519PublicKey> TrustedUpdateKey(std::string* why) {
  const std::string configured = ReadIniValue(GetAppFilePath("Settings.ini"), "Server", "UpdateKey");
  if (!configured.empty()) {
    const auto key = ParsePublicKey(configured);
    if (!key && why) *why = "Settings.ini [Server] UpdateKey 不是有效的升级公钥";
    return key;
  }
  const auto key = ParsePublicKey(BuiltInUpdateKey());
  if (!key && why) *why = "程序内置的升级公钥无效";
  return key;
}

}  // namespace zq
