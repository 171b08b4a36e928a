/*
 * Turns scan events into text lines for a terminal. Detections go to `out` as "path: name FOUND",
 * followed by the outcome when one is requested; path and read problems go to `err` with the
 * "zqscan:" prefix. Every path and name shown passes through PrintablePath, which escapes
 * backslashes and control characters and uses DecodeUtf8 and ChangesHowALineReads to escape the
 * Unicode characters that reorder or split a line.
 */
#include "ConsoleView.h"

namespace zq {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Characters that reorder or split what is printed around them.
bool ChangesHowALineReads(char32_t c) {
  return (c >= 0x80 && c <= 0x9f) ||                   // C1 controls
         c == 0x061c || c == 0x200e || c == 0x200f ||  // bidi marks
         (c >= 0x202a && c <= 0x202e) ||               // embeddings and overrides
         (c >= 0x2066 && c <= 0x2069) ||               // isolates
         c == 0x2028 || c == 0x2029;                   // line and paragraph separators
}

// Length and value of the well-formed UTF-8 character at `at`; 0 when the
// bytes there are not one.
size_t DecodeUtf8(const std::string& text, size_t at, char32_t& c) {
  // The lead byte fixes the length: 0xc2–0xdf gives 2, 0xe0 and up gives 3, and 0xf0–0xf4 gives 4.
  // 0x80–0xc1 gives 0, which rejects stray continuation bytes and the overlong leads 0xc0 and
  // 0xc1.
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead >= 0xf0 && lead <= 0xf4  ? 4
                        : lead >= 0xe0                ? 3
                        : lead >= 0xc2 && lead < 0xe0 ? 2
                                                      : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // 0x7f >> length keeps the lead's payload bits: 0x1f for 2 bytes, 0x0f for 3 and 0x07 for 4. For
  // "é" (C3 A9), c is 0x03, then (0x03 << 6) | 0x29 = 0xe9.
  c = lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if ((byte & 0xc0) != 0x80) return 0;
    c = (c << 6) | (byte & 0x3f);
  }
  // A value below the smallest one its length can carry is an overlong form and is rejected, as is
  // anything above U+10FFFF.
  const char32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  return c >= shortest && c <= 0x10ffff ? length : 0;
}

}  // namespace

std::string PrintablePath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const char ch = path[i];
    const auto byte = static_cast<unsigned char>(ch);
    // Doubling every backslash keeps a literal "\x" in a name from being read as one of the
    // escapes written below.
    if (ch == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else if (byte < 0x80) {
      out += ch;
    } else {
      char32_t c = 0;
      const size_t length = DecodeUtf8(path, i, c);
      if (length == 0) {
        out += ch;  // not UTF-8 (a name in another code page): left as it is
      } else if (ChangesHowALineReads(c)) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
        // This skips the continuation bytes already consumed. A byte that failed to decode
        // advances by one, and the next byte is examined on its own.
        i += length - 1;
      } else {
        out.append(path, i, length);
        i += length - 1;
      }
    }
  }
  return out;
}

void ConsoleView::AddResultRow(const std::string&, const std::string& path, const std::string& name,
                               const std::string& outcome) {
  // The count backs ResultRowCount and includes every row, whatever the outcome text.
  ++rows_;
  std::string line = PrintablePath(path) + ": " + PrintablePath(name) + " FOUND";
  if (showOutcome_) line += " " + outcome;
  line += '\n';
  // The line is built whole and flushed at once, so each detection appears as soon as it is found,
  // even when `out` is a pipe.
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
}

void ConsoleView::ReportPathProblem(const std::string& path, PathProblem problem, const std::string& reason) {
  // `reason` is printed only for a problem kind other than the three with fixed wording.
  const std::string why = problem == PathProblem::Missing           ? "no such file or folder"
                          : problem == PathProblem::NotFileOrFolder ? "not a regular file or folder"
                          : problem == PathProblem::InQuarantine
                              ? "lies in the quarantine folder, which is never scanned"
                              : reason;
  std::fprintf(err_, "zqscan: %s: %s\n", PrintablePath(path).c_str(), why.c_str());
}

void ConsoleView::ReportUnreadableFile(const std::string& path, const std::string& reason) {
  std::fprintf(err_, "zqscan: %s: cannot read: %s\n", PrintablePath(path).c_str(), reason.c_str());
}

void ConsoleView::ReportUnreadableFolder(const std::string& path, const std::string& reason) {
  std::fprintf(err_, "zqscan: %s: cannot open folder: %s\n", PrintablePath(path).c_str(), reason.c_str());
}

void ConsoleView::ReportActionFailure(const std::string& path, const std::string& reason) {
  std::fprintf(err_, "zqscan: %s: %s\n", PrintablePath(path).c_str(), reason.c_str());
}

}  // namespace zq
