/*
 * Encodes and decodes the length-prefixed frames exchanged with the guard over a byte stream.
 * EncodeGuardFrame writes the little-endian length of header plus payload, then the type byte, the
 * id and the payload. GuardFrameReader gathers bytes through Append, and Next cuts off one whole
 * frame at a time once its full length is buffered. A bad length or an unknown type sets failed_
 * and drops the buffer; after that, Append and Next do nothing.
 */
#include "platform/GuardProtocol.h"

namespace zq {
namespace {
void PutU32(std::string& out, uint32_t v) {
  // The least significant byte goes first: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t GetU32(std::string_view in) {
  uint32_t v = 0;
  // Walks from byte 3 down to byte 0, so byte 0 lands lowest; `in` must hold at least four bytes.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(in[static_cast<size_t>(i)]);
  return v;
}

// The enum values run without gaps from kRegister to kExpired, so a range test accepts every
// declared type.
bool KnownType(uint8_t t) {
  return t >= static_cast<uint8_t>(GuardFrameType::kRegister) &&
         t <= static_cast<uint8_t>(GuardFrameType::kExpired);
}
}  // namespace

std::string EncodeGuardFrame(const GuardFrame& frame) {
  std::string out;
  out.reserve(kGuardLengthSize + kGuardHeaderSize + frame.payload.size());
  // The length excludes its own four bytes: a four-byte payload gives 5 + 4 = 9, and 13 bytes in
  // all.
  PutU32(out, static_cast<uint32_t>(kGuardHeaderSize + frame.payload.size()));
  out.push_back(static_cast<char>(frame.type));
  PutU32(out, frame.id);
  out += frame.payload;
  return out;
}

std::string EncodeGuardNumberFrame(GuardFrameType type, uint32_t id, uint32_t number) {
  GuardFrame frame{type, id, {}};
  PutU32(frame.payload, number);
  return EncodeGuardFrame(frame);
}

std::optional<uint32_t> GuardFrameNumber(const GuardFrame& frame) {
  // Any payload that is not exactly four bytes long has no number.
  if (frame.payload.size() != 4) return std::nullopt;
  return GetU32(frame.payload);
}

void GuardFrameReader::Append(std::string_view bytes) {
  if (!failed_) buffer_.append(bytes);
}

size_t GuardFrameReader::BytesWanted() const {
  if (buffer_.size() < kGuardLengthSize) return kGuardLengthSize - buffer_.size();
  const size_t total = kGuardLengthSize + GetU32(buffer_);
  // With 6 bytes buffered and a length of 9, the total is 13 and 7 more are wanted; a frame that
  // is already whole still asks for 1.
  return total > buffer_.size() ? total - buffer_.size() : 1;
}

std::optional<GuardFrame> GuardFrameReader::Next() {
  if (failed_ || buffer_.size() < kGuardLengthSize) return std::nullopt;
  const uint32_t length = GetU32(buffer_);
  // The length is checked before waiting for the body, so an absurd prefix fails at once instead
  // of buffering up to 4 GiB.
  if (length < kGuardHeaderSize || length > kGuardHeaderSize + kGuardMaxPayload) {
    failed_ = true;
    buffer_.clear();
    return std::nullopt;
  }
  if (buffer_.size() < kGuardLengthSize + length) return std::nullopt;
  const auto type = static_cast<uint8_t>(buffer_[kGuardLengthSize]);
  if (!KnownType(type)) {
    failed_ = true;
    buffer_.clear();
    return std::nullopt;
  }
  GuardFrame frame;
  frame.type = static_cast<GuardFrameType>(type);
  frame.id = GetU32(std::string_view(buffer_).substr(kGuardLengthSize + 1, 4));
  frame.payload = buffer_.substr(kGuardLengthSize + kGuardHeaderSize, length - kGuardHeaderSize);
  // Only this frame's bytes are removed; bytes of the following frame stay for the next call.
  buffer_.erase(0, kGuardLengthSize + length);
  return frame;
}

// Each field is followed by '$': "/bin/ls" and "ls -l" give "/bin/ls$ls -l$".
std::string BuildStartPayload(std::string_view path, std::string_view commandLine) {
  std::string out;
  out.reserve(path.size() + commandLine.size() + 2);
  out.append(path);
  out.push_back('$');
  out.append(commandLine);
  out.push_back('$');
  return out;
}

}  // namespace zq
