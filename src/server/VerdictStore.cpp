/*
 * Opens a store by the scheme of its location and provides the text checks applied to fingerprints
 * and stored strings. OpenStore only routes by prefix to the SQLite or PostgreSQL opener and
 * returns their result. The helpers validate or normalise input before it reaches a store.
 */
#include "server/VerdictStore.h"

#include "platform/Encoding.h"
#include "server/PostgresStore.h"
#include "server/SqliteStore.h"

namespace zq::server {

std::unique_ptr<VerdictStore> OpenStore(const std::string& location, std::string& error) {
  if (location.rfind("sqlite:", 0) == 0) {
    // Seven is the length of "sqlite:", so "sqlite:/var/zq.db" gives "/var/zq.db". A bare
    // "sqlite:" is refused here rather than passed on.
    const std::string path = location.substr(7);
    if (path.empty()) {
      error = "sqlite: needs a file path";
      return nullptr;
    }
    return OpenSqliteStore(path, error);
  }
  if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0) {
    return OpenPostgresStore(location, error);
  }
  error = "a store is sqlite:PATH or a postgresql:// URL";
  return nullptr;
}

bool IsFingerprint(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    // Only the length and the hex digits are checked. Mixed case passes, so callers normalise with
    // UpperHex.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::string UpperHex(std::string_view text) {
  std::string upper(text);
  // Only a to f change. Digits and any other characters stay, so "0a9f" becomes "0A9F".
  for (char& c : upper) c = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

bool IsPlainText(std::string_view text, size_t maxBytes) {
  // maxBytes counts bytes, not characters. A 100-character Chinese text is about 300 bytes and
  // fails a limit of 255.
  if (text.size() > maxBytes || !IsValidUtf8(text)) return false;
  for (unsigned char c : text) {
    // Bytes are read unsigned, so bytes of multi-byte UTF-8 pass. Tab, newline and DEL are refused
    // like other control characters.
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace zq::server
