#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zq {

using Sha256Digest = std::array<uint8_t, 32>;
using Ed25519PublicKey = std::array<uint8_t, 32>;
using Ed25519SecretKey = std::array<uint8_t, 32>;  // the 32 private bytes the key pair grows from
using Ed25519Signature = std::array<uint8_t, 64>;

// Streaming SHA-256 over the host's crypto library. A failure at any step
// makes Finish() return nullopt.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  bool Update(const void* data, size_t size);
  bool Update(std::string_view data) { return Update(data.data(), data.size()); }
  std::optional<Sha256Digest> Finish();

 private:
  void* ctx_ = nullptr;
  bool ok_ = false;
};

std::optional<Sha256Digest> Sha256Of(std::string_view data);

// Size and SHA-256 of a regular file read to its end (a link is not
// followed). nullopt when it cannot be opened or read, is not a regular file,
// or holds more than `maxBytes`.
struct FileDigest {
  std::uint64_t size = 0;
  Sha256Digest sha256{};
};
std::optional<FileDigest> Sha256OfFile(const std::string& path, std::uint64_t maxBytes = UINT64_MAX);

// Lower-case hexadecimal, and back (nullopt unless exactly 64 hex digits).
std::string HexOf(const Sha256Digest& digest);
std::optional<Sha256Digest> Sha256FromHex(std::string_view hex);

// Ed25519: a key pair from the system's random source, the public half of a
// secret key, a signature, and its check over exact bytes.
struct Ed25519KeyPair {
  Ed25519SecretKey secret{};
  Ed25519PublicKey publicKey{};
};
std::optional<Ed25519KeyPair> GenerateEd25519KeyPair();
std::optional<Ed25519PublicKey> Ed25519PublicOf(const Ed25519SecretKey& secret);
std::optional<Ed25519Signature> Ed25519Sign(const Ed25519SecretKey& secret, std::string_view message);
bool Ed25519Verify(const Ed25519PublicKey& key, std::string_view message, const Ed25519Signature& signature);

// Standard base64 with padding. Decoding is strict: nullopt for anything but
// the canonical text of some bytes (no blanks, no line breaks).
std::string Base64Encode(std::string_view bytes);
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace zq
