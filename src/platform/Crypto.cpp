/*
 * Wraps OpenSSL for SHA-256 hashing of memory and files, Ed25519 key generation, signing and
 * verification. It also converts digests to and from lowercase hex, and data to and from padded
 * Base64. Sha256 holds an incremental digest context and an ok flag that turns false on the first
 * failure or after Finish, so every later call on it fails. Every function here reports failure
 * through nullopt or false, and EVP keys and contexts are freed by unique_ptr deleters.
 */
#include "platform/Crypto.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace zq {
namespace {

const EVP_MD* Sha256Algorithm() {
  // Fetched once, on first use, with the built-in algorithm as the fallback when the fetch fails.
  static const EVP_MD* md = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
  }();
  return md;
}

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Accepts both letter cases, while HexOf only writes lowercase.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

struct PKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Gives an empty pointer when OpenSSL rejects the raw secret; every caller checks it.
PKey SecretKey(const Ed25519SecretKey& secret) {
  return PKey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, secret.data(), secret.size()));
}

}  // namespace

Sha256::Sha256() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ctx_ = ctx;
  const EVP_MD* md = Sha256Algorithm();
  // A failed context, algorithm or init leaves ok_ false, so Update and Finish fail from the
  // start.
  ok_ = ctx != nullptr && md != nullptr && EVP_DigestInit_ex(ctx, md, nullptr) == 1;
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

bool Sha256::Update(const void* data, size_t size) {
  if (!ok_) return false;
  // An empty piece is accepted without calling OpenSSL.
  if (size == 0) return true;
  ok_ = EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size) == 1;
  return ok_;
}

std::optional<Sha256Digest> Sha256::Finish() {
  if (!ok_) return std::nullopt;
  // Cleared before finishing, so a second Finish or a later Update fails instead of touching a
  // finished context.
  ok_ = false;  // fed no more
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The output must be exactly 32 bytes to fill the digest.
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out, &len) != 1 || len != 32) return std::nullopt;
  Sha256Digest digest;
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = out[i];
  return digest;
}

std::optional<Sha256Digest> Sha256Of(std::string_view data) {
  Sha256 sha;
  sha.Update(data);
  return sha.Finish();
}

std::optional<FileDigest> Sha256OfFile(const std::string& path, std::uint64_t maxBytes) {
  // O_NOFOLLOW refuses a symbolic link at the path. O_NONBLOCK keeps the open from waiting on a
  // FIFO, which fstat then refuses as not regular.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  Sha256 sha;
  FileDigest result;
  // Large reads: hashing, not the system calls, should be what this costs.
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      // A read interrupted by a signal is retried; any other error gives nullopt.
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    result.size += static_cast<std::uint64_t>(n);
    // The count is checked before hashing. With maxBytes at 10 MiB, a file of exactly 10 MiB is
    // hashed, while one of 11 MiB fails at the read that takes the total past 10 MiB.
    if (result.size > maxBytes || !sha.Update(buffer.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  const auto digest = sha.Finish();
  if (!digest) return std::nullopt;
  result.sha256 = *digest;
  return result;
}

std::string HexOf(const Sha256Digest& digest) {
  std::string out;
  out.reserve(64);
  for (const uint8_t b : digest) {
    // High nibble first: the byte 0x3c becomes "3c".
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  }
  return out;
}

std::optional<Sha256Digest> Sha256FromHex(std::string_view hex) {
  // Takes exactly 64 digits, two per byte, most significant first; any other length or character
  // gives nullopt.
  if (hex.size() != 64) return std::nullopt;
  Sha256Digest digest;
  for (size_t i = 0; i < digest.size(); ++i) {
    const int hi = HexValue(hex[2 * i]);
    const int lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    digest[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return digest;
}

std::optional<Ed25519KeyPair> GenerateEd25519KeyPair() {
  EVP_PKEY* raw = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  const bool made = ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &raw) == 1;
  // The context is freed whatever happened, and the key goes into a PKey so every later return
  // frees it.
  EVP_PKEY_CTX_free(ctx);
  PKey key(raw);
  if (!made || !key) return std::nullopt;
  Ed25519KeyPair pair;
  size_t secretLen = pair.secret.size();
  size_t publicLen = pair.publicKey.size();
  // Both raw keys must come back at exactly the sizes of the pair's arrays.
  if (EVP_PKEY_get_raw_private_key(key.get(), pair.secret.data(), &secretLen) != 1 ||
      secretLen != pair.secret.size() ||
      EVP_PKEY_get_raw_public_key(key.get(), pair.publicKey.data(), &publicLen) != 1 ||
      publicLen != pair.publicKey.size()) {
    return std::nullopt;
  }
  return pair;
}

std::optional<Ed25519PublicKey> Ed25519PublicOf(const Ed25519SecretKey& secret) {
  const PKey key = SecretKey(secret);
  if (!key) return std::nullopt;
  Ed25519PublicKey out;
  size_t len = out.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), out.data(), &len) != 1 || len != out.size()) return std::nullopt;
  return out;
}

std::optional<Ed25519Signature> Ed25519Sign(const Ed25519SecretKey& secret, std::string_view message) {
  const PKey key = SecretKey(secret);
  MdCtx ctx(EVP_MD_CTX_new());
  // Ed25519 signs the whole message in one pass, so the init gets no digest algorithm and there is
  // no separate update step.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return std::nullopt;
  }
  Ed25519Signature signature;
  size_t len = signature.size();
  if (EVP_DigestSign(ctx.get(), signature.data(), &len,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      len != signature.size()) {
    return std::nullopt;
  }
  return signature;
}

bool Ed25519Verify(const Ed25519PublicKey& key, std::string_view message, const Ed25519Signature& signature) {
  const PKey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return false;
  // Every setup failure already returned false above. Here a signature that does not match also
  // gives false.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Each full three bytes become four digits of six bits each.
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  const size_t rest = bytes.size() - i;
  // A last one or two bytes are filled out with zero bits. The single byte "M" gives "TQ==", and
  // two bytes give three digits and one "=".
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += rest == 2 ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  // Only whole four-character groups are accepted, so unpadded input fails; an empty text decodes
  // to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // '=' counts as padding only in the last two places of the last group. Anywhere else it
      // fails as an unknown digit.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // a digit after padding
      v[k] = Base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // The four six-bit values are packed into 24 bits. "TR==" packs to the byte "M" but leaves
    // bits set under the padding, which the check below rejects, while "TQ==" passes.
    const unsigned bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>((bits >> 16) & 0xFF);
    // One '=' yields two bytes and two yield one.
    if (pad < 2) out += static_cast<char>((bits >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(bits & 0xFF);
    // Canonical only: the bits the padding hides must be zero.
    if ((pad == 1 && (bits & 0xFF) != 0) || (pad == 2 && (bits & 0xFFFF) != 0)) return std::nullopt;
  }
  return out;
}

}  // namespace zq
