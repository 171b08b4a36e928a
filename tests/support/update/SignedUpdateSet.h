#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Crypto.h"
#include "support/http/LoopbackHttpServer.h"

namespace zq::test {

// An update server as a maker runs it: a key pair of its own, and signed
// sets (list, manifest, signature, files) handed out by a loopback server.
// Every piece can be changed after signing to play a hostile server.
class SignedUpdateSet {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;  // name, content

  struct Options {
    // Validity, relative to the calendar clock now.
    std::int64_t issuedAgo = 60;
    std::int64_t expiresIn = 3600;
    // Another key signs the manifest (a foreign server).
    const Ed25519SecretKey* signWith = nullptr;
    // Names the list gives instead of the manifest's, in this order.
    std::optional<std::vector<std::string>> listNames;
    // The list's six version characters instead of the manifest's version.
    std::optional<std::string> listVersion;
  };

  explicit SignedUpdateSet(LoopbackHttpServer& server);

  // The public key as Settings.ini [Server] UpdateKey takes it.
  std::string PublicKey() const;
  const Ed25519SecretKey& Secret() const { return pair_.secret; }

  // Signs and serves `files` as the set of `version`.
  void Publish(int version, const Files& files, const Options& options);
  void Publish(int version, const Files& files);
  // Serves other bytes for one file, the manifest left as signed.
  void ServeFile(const std::string& name, const std::string& content);
  void ServeFile(const std::string& name, HttpReply reply);

  std::string list;
  std::string manifest;
  std::string signature;

 private:
  LoopbackHttpServer& server_;
  Ed25519KeyPair pair_;
};

// A new key pair (aborts the test when the crypto library cannot make one).
Ed25519KeyPair NewKeyPair();

}  // namespace zq::test
