#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zq {

// Streaming decompression of one gzip member (RFC 1952) over the host's
// zlib. Compressed bytes go in piece by piece; what they decode to is
// appended to the caller's buffer, so memory stays bounded by the piece size
// times the format's largest ratio.
class GzipInflater {
 public:
  GzipInflater();
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  // Decodes `input`, appending to `out`. False for damaged data (the
  // inflater is unusable afterwards) and for bytes after the end of the
  // member.
  bool Feed(std::string_view input, std::string& out);
  // The end of the member (with its CRC-32 and length checked) was reached.
  bool Finished() const { return finished_; }

 private:
  void* stream_ = nullptr;
  bool ok_ = false;
  bool finished_ = false;
};

// True when the bytes begin with the gzip magic number.
bool LooksGzipped(std::string_view bytes);

}  // namespace zq
