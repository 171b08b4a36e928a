/*
 * Reads and writes the signed update manifest and its companion texts. ParseManifest splits the
 * text into "\n"-ended lines and checks the magic line and the version, issued and expires lines.
 * It then turns each "file" line into a ManifestFile and refuses duplicates, while FormatManifest
 * writes the same form back. CheckFileAgainst compares a file on disk with one entry, and the
 * remaining helpers convert signatures, keys and versions.
 */
#include "update/UpdateManifest.h"

#include <set>

#include "platform/Directory.h"

namespace zq {
namespace {

constexpr std::string_view kMagic = "zq-update-manifest 1";

bool Fail(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Only digits are accepted, with no sign or blanks. maxDigits bounds the value: 18 digits stay
// below 10^18 and fit int64, so issued and expires are cast without overflow.
std::optional<std::uint64_t> Decimal(std::string_view text, size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// "KEY VALUE" with exactly this key; the value is the rest of the line.
std::optional<std::string_view> Field(std::string_view line, std::string_view key) {
  // The line must be longer than the key plus its space, so an empty value is refused: "version "
  // alone fails.
  if (line.size() <= key.size() + 1 || line.substr(0, key.size()) != key || line[key.size()] != ' ') {
    return std::nullopt;
  }
  return line.substr(key.size() + 1);
}

template <size_t N>
std::optional<std::array<uint8_t, N>> KeyBytes(std::string_view text) {
  const auto bytes = Base64Decode(Trim(text));
  // Any decoded length other than N is refused, so a 64-byte signature never passes as a 32-byte
  // key.
  if (!bytes || bytes->size() != N) return std::nullopt;
  std::array<uint8_t, N> out;
  for (size_t i = 0; i < N; ++i) out[i] = static_cast<uint8_t>((*bytes)[i]);
  return out;
}

}  // namespace

const ManifestFile* UpdateManifest::Find(std::string_view name) const {
  for (const auto& file : files) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

std::optional<UpdateManifest> ParseManifest(std::string_view text, std::string* why) {
  std::vector<std::string_view> lines;
  // A text without a final "\n" is refused rather than read with a partial last line. An empty
  // text gives no lines and then fails the magic check.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      Fail(why, "最后一行没有结束");
      return std::nullopt;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (lines.size() < 4 || lines[0] != kMagic) {
    Fail(why, "不是升级清单");
    return std::nullopt;
  }
  UpdateManifest manifest;
  const auto version = Field(lines[1], "version");
  const auto parsedVersion = version ? Decimal(*version, 6) : std::nullopt;
  // Decimal takes one to six digits, and the size check demands exactly six. So "101" is refused
  // while "000101" is taken.
  if (!parsedVersion || version->size() != 6) {
    Fail(why, "版本号不是六位数字");
    return std::nullopt;
  }
  manifest.version = static_cast<int>(*parsedVersion);
  const auto issued = Field(lines[2], "issued");
  const auto expires = Field(lines[3], "expires");
  const auto issuedValue = issued ? Decimal(*issued, 18) : std::nullopt;
  const auto expiresValue = expires ? Decimal(*expires, 18) : std::nullopt;
  if (!issuedValue || !expiresValue) {
    Fail(why, "签发或过期时间无法读取");
    return std::nullopt;
  }
  manifest.issued = static_cast<std::int64_t>(*issuedValue);
  manifest.expires = static_cast<std::int64_t>(*expiresValue);
  std::set<std::string_view> seen;
  for (size_t i = 4; i < lines.size(); ++i) {
    const auto rest = Field(lines[i], "file");
    const size_t sizeEnd = rest ? rest->find(' ') : std::string_view::npos;
    // Needs SIZE, a space, 64 hex digits, a space and at least one name character. rest must
    // therefore hold at least sizeEnd + 67 characters, and the character after the hash must be a
    // space.
    if (sizeEnd == std::string_view::npos || rest->size() < sizeEnd + 1 + 64 + 2 ||
        (*rest)[sizeEnd + 1 + 64] != ' ') {
      Fail(why, "第 " + std::to_string(i + 1) + " 行无法读取");
      return std::nullopt;
    }
    ManifestFile file;
    const auto size = Decimal(rest->substr(0, sizeEnd), 15);
    const auto sha = Sha256FromHex(rest->substr(sizeEnd + 1, 64));
    file.name = std::string(rest->substr(sizeEnd + 1 + 64 + 1));
    if (!size || !sha || file.name.empty()) {
      Fail(why, "第 " + std::to_string(i + 1) + " 行无法读取");
      return std::nullopt;
    }
    // Names are compared byte for byte, so two names that differ only in case both pass.
    if (!seen.insert(rest->substr(sizeEnd + 1 + 64 + 1)).second) {
      Fail(why, "文件 " + file.name + " 列出了两次");
      return std::nullopt;
    }
    file.size = *size;
    file.sha256 = *sha;
    manifest.files.push_back(std::move(file));
  }
  return manifest;
}

std::string FormatManifest(const UpdateManifest& manifest) {
  std::string out(kMagic);
  out += "\nversion " + SixDigits(manifest.version) + "\n";
  out += "issued " + std::to_string(manifest.issued) + "\n";
  out += "expires " + std::to_string(manifest.expires) + "\n";
  for (const auto& file : manifest.files) {
    out += "file " + std::to_string(file.size) + " " + HexOf(file.sha256) + " " + file.name + "\n";
  }
  return out;
}

FileCheckResult CheckFileAgainst(const std::string& path, const ManifestFile& file) {
  FileCheckResult result;
  const auto digest = Sha256OfFile(path, file.size);
  if (!digest) {
    // Longer than the entry says (the read stopped there), or not readable.
    if (PathKind(path) == EntryKind::Regular) result = {FileCheck::SizeDiffers, file.size + 1};
    return result;
  }
  result.size = digest->size;
  if (digest->size != file.size) {
    result.check = FileCheck::SizeDiffers;
  } else {
    result.check = digest->sha256 == file.sha256 ? FileCheck::Matches : FileCheck::DigestDiffers;
  }
  return result;
}

std::string FormatSignatureFile(const Ed25519Signature& signature) {
  // The base64 of the raw 64 bytes plus a line end; ParseSignatureFile accepts that line end
  // because KeyBytes trims it.
  return Base64Encode(std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size())) +
         "\n";
}

std::optional<Ed25519Signature> ParseSignatureFile(std::string_view text) {
  return KeyBytes<64>(text);
}

std::optional<Ed25519PublicKey> ParsePublicKey(std::string_view text) {
  return KeyBytes<32>(text);
}

std::optional<Ed25519SecretKey> ParseSecretKey(std::string_view text) {
  return KeyBytes<32>(text);
}

std::string FormatKey(const std::array<uint8_t, 32>& key) {
  return Base64Encode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

std::optional<int> ParseSixDigitVersion(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  const auto value = Decimal(text, 6);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

std::string SixDigits(int version) {
  std::string digits = std::to_string(version);
  // Pads with zeros on the left to six digits, so 101 becomes "000101"; a longer number is kept
  // whole.
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return digits;
}

}  // namespace zq
