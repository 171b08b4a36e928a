#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zq::test {

// A ustar archive of the given entries (name, content), ended by two zero
// blocks. `type` '0' is a plain file.
struct TarEntry {
  std::string name;
  std::string content;
  char type = '0';
};
std::string TarArchive(const std::vector<TarEntry>& entries);

// The bytes gzip-compressed (one member).
std::string Gzip(std::string_view bytes);

// A signature container: a 512-byte header "ClamAV-VDB:time:version:count:
// level:MD5:signature:builder:seconds" blank-padded, then `archive`. The MD5
// field holds `md5` ("" for the archive's own MD5 in lower case).
std::string Container(std::string_view archive, std::string md5 = "");

// Lower-case MD5 of the bytes.
std::string Md5Hex(std::string_view bytes);

}  // namespace zq::test
