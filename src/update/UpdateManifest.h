#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Crypto.h"

namespace zq {

// The signed description of one update set, published beside the update
// list. A line-based text, signed as its exact bytes:
//
//   zq-update-manifest 1
//   version 000101
//   issued 1797000000
//   expires 1799592000
//   file SIZE SHA256 NAME
//   ...
//
// Times are seconds since 1970 (UTC); SIZE is decimal, SHA256 64 lower-case
// hexadecimal digits, NAME the rest of the line. Every line ends in "\n".
struct ManifestFile {
  std::string name;
  std::uint64_t size = 0;
  Sha256Digest sha256{};
};

struct UpdateManifest {
  int version = 0;  // the set's whole version, six digits at most
  std::int64_t issued = 0;
  std::int64_t expires = 0;
  std::vector<ManifestFile> files;

  const ManifestFile* Find(std::string_view name) const;
};

// Names of the two files beside update.txt on the server.
inline constexpr const char* kManifestName = "update.manifest";
inline constexpr const char* kManifestSignatureName = "update.manifest.sig";

// Highest whole version a list, a manifest or Version.ini may hold.
inline constexpr int kMaxWholeVersion = 999999;

// Strict reading: anything not exactly in the form above (an unknown line, a
// version beyond six digits, a size that is no number, a name listed twice)
// gives nullopt with the reason in `why`.
std::optional<UpdateManifest> ParseManifest(std::string_view text, std::string* why = nullptr);
std::string FormatManifest(const UpdateManifest& manifest);

// A file as its manifest entry describes it: same size, same SHA-256. A file
// longer than the entry is not read past its size.
enum class FileCheck { Matches, SizeDiffers, DigestDiffers, Unreadable };
struct FileCheckResult {
  FileCheck check = FileCheck::Unreadable;
  std::uint64_t size = 0;  // what was read (size + 1 when the file is longer)
};
FileCheckResult CheckFileAgainst(const std::string& path, const ManifestFile& file);

// The signature file: the base64 of the 64-byte Ed25519 signature over the
// manifest's bytes, on one line.
std::string FormatSignatureFile(const Ed25519Signature& signature);
std::optional<Ed25519Signature> ParseSignatureFile(std::string_view text);

// A key as Settings.ini [Server] UpdateKey and the public key file hold it:
// the base64 of 32 bytes (blanks and a line end around it are allowed).
std::optional<Ed25519PublicKey> ParsePublicKey(std::string_view text);
std::optional<Ed25519SecretKey> ParseSecretKey(std::string_view text);
std::string FormatKey(const std::array<uint8_t, 32>& key);

// A whole version as written in Version.ini or a list: one to six decimal
// digits with blanks around them. A longer number is refused, never taken
// for a larger one.
std::optional<int> ParseSixDigitVersion(std::string_view text);
std::string SixDigits(int version);

}  // namespace zq
