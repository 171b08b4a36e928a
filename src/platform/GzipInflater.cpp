/*
 * Wraps zlib's inflate for one gzip member, keeping the z_stream behind an opaque pointer. ok_
 * becomes true only if initialisation succeeds. Feed decodes through a 64 KiB stack buffer and
 * appends the output to `out`. At the end of the stream it sets finished_. Damaged data, trailing
 * bytes or later non-empty input clear ok_, and every later Feed then returns false.
 */
#include "platform/GzipInflater.h"

#include <zlib.h>

namespace zq {

GzipInflater::GzipInflater() {
  auto* s = new z_stream{};
  // 16 + MAX_WBITS: a gzip wrapper only, not a raw or zlib stream.
  if (inflateInit2(s, 16 + MAX_WBITS) == Z_OK) {
    stream_ = s;
    ok_ = true;
  } else {
    delete s;
  }
}

GzipInflater::~GzipInflater() {
  if (stream_) {
    auto* s = static_cast<z_stream*>(stream_);
    inflateEnd(s);
    delete s;
  }
}

bool GzipInflater::Feed(std::string_view input, std::string& out) {
  if (!ok_) return false;
  if (input.empty()) return true;
  // Non-empty input after the member has ended is refused, and the refusal is permanent.
  if (finished_) return ok_ = false;
  auto* s = static_cast<z_stream*>(stream_);
  s->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  s->avail_in = static_cast<uInt>(input.size());
  char buffer[64 * 1024];
  while (s->avail_in > 0 || s->avail_out == 0) {
    s->next_out = reinterpret_cast<Bytef*>(buffer);
    s->avail_out = sizeof buffer;
    const int rc = inflate(s, Z_NO_FLUSH);
    // Output from this pass is kept before rc is checked, so data decoded just before an error
    // still reaches `out`.
    out.append(buffer, sizeof buffer - s->avail_out);
    if (rc == Z_STREAM_END) {
      finished_ = true;
      // Trailing bytes after the member are not part of what was signed.
      if (s->avail_in > 0) return ok_ = false;
      return true;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) return ok_ = false;
    // Z_BUF_ERROR with no input left means zlib needs more data; the member continues on the next
    // Feed.
    if (rc == Z_BUF_ERROR && s->avail_in == 0) break;
  }
  return true;
}

bool LooksGzipped(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

}  // namespace zq
