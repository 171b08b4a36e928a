/*
 * Builds test inputs in memory: ustar archives, single-member gzip streams, lower-case MD5 hex and
 * signature containers. They compose in order: TarArchive makes the archive, Gzip may wrap it, and
 * Container puts a 512-byte blank-padded text header before those bytes. The header's MD5 field is
 * computed from those bytes unless the caller supplies one.
 */
#include "support/ContainerBuilder.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "platform/Md5.h"

namespace zq::test {

std::string TarArchive(const std::vector<TarEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    std::string header(512, '\0');
    // Names over 100 bytes are cut; the header starts zeroed, so shorter names end with a NUL.
    std::memcpy(header.data(), e.name.data(), std::min<size_t>(e.name.size(), 100));
    std::snprintf(header.data() + 100, 8, "%07o", 0644u);
    std::snprintf(header.data() + 108, 8, "%07o", 0u);
    std::snprintf(header.data() + 116, 8, "%07o", 0u);
    std::snprintf(header.data() + 124, 12, "%011lo", static_cast<unsigned long>(e.content.size()));
    std::snprintf(header.data() + 136, 12, "%011lo", 0ul);
    header[156] = e.type;
    std::memcpy(header.data() + 257,
                "ustar\0"
                "00",
                8);
    // The checksum counts its own field as eight spaces, so the field is blanked before summing.
    std::memset(header.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    header[155] = ' ';
    out += header;
    out += e.content;
    // Pads content to a 512-byte block: 700 bytes get 324 zeros, 512 bytes get none.
    out.append((512 - e.content.size() % 512) % 512, '\0');
  }
  // Two zero blocks end the archive; no entries gives 1024 zero bytes.
  out.append(1024, '\0');
  return out;
}

std::string Gzip(std::string_view bytes) {
  z_stream s{};
  // 16 + MAX_WBITS makes zlib write a gzip wrapper, not a zlib header.
  deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, bytes.size()) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  s.avail_in = static_cast<uInt>(bytes.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::string Md5Hex(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  const auto digest = Md5Of(bytes);
  for (uint8_t b : *digest) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

std::string Container(std::string_view archive, std::string md5) {
  if (md5.empty()) md5 = Md5Hex(archive);
  std::string header = "ClamAV-VDB:13 Dec 2026 05-00 +0000:1:3:90:" + md5 + ":unsigned:test:1797138000";
  header.resize(512, ' ');
  return header + std::string(archive);
}

}  // namespace zq::test
