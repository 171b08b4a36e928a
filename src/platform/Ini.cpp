/*
 * Holds an INI file as a vector of lines whose text lives in one shared buffer_. Each Line records
 * offsets for its whole text, its name and its value, plus its own line ending, so Serialize
 * writes every kept line back with its original ending. Parse splits on CR, LF or CRLF, strips a
 * UTF-8 BOM and converts lines that are not UTF-8 through DecodeLegacyText. Get, Entries, Sections
 * and Index scan the lines in order, matching names without regard to ASCII case. Set adds new
 * text to buffer_ instead of rewriting it. IniUpdate loads a file, lets a callback edit it and
 * writes it back atomically.
 */
#include "platform/Ini.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/Encoding.h"
#include "platform/FileContent.h"

namespace zq {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Only spaces and tabs are trimmed; CR and LF never reach here because Parse splits on them.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view Unquote(std::string_view v) {
  // Quotes are removed only when both ends carry the same quote character: "a" becomes a, while
  // "a' and a lone " stay as they are.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsSafeIniName(std::string_view name) {
  const std::string_view trimmed = Trim(name);
  if (trimmed.empty()) return false;
  // The leading ';' or '[' is tested after trimming, so the name cannot be read back as a comment
  // or a section header.
  if (trimmed.front() == ';' || trimmed.front() == '[') return false;
  // The explicit length 5 keeps the NUL inside the set; the forbidden characters are searched over
  // the untrimmed name.
  return name.find_first_of(std::string_view("\r\n\0]=", 5)) == std::string_view::npos;
}

bool IsSafeIniValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// begin is an offset into buffer_, while the name and value offsets are relative to the start of
// the line text.
IniDocument::Line IniDocument::MakeLine(std::string_view text, std::string_view eol) {
  Line line;
  line.begin = buffer_.size();
  line.size = static_cast<uint32_t>(text.size());
  line.eol = eol;
  buffer_.append(text);
  const std::string_view t = Trim(text);
  auto span = [&text](std::string_view part, uint32_t& begin, uint32_t& size) {
    begin = static_cast<uint32_t>(part.data() - text.data());
    size = static_cast<uint32_t>(part.size());
  };
  // A section name runs from after '[' to the first ']', or to the end of the line if there is
  // none: "[ Main ] x" gives Main.
  if (!t.empty() && t.front() == '[') {
    line.kind = Kind::Section;
    std::string_view name = t.substr(1);
    const auto close = name.find(']');
    if (close != std::string_view::npos) name = name.substr(0, close);
    span(Trim(name), line.nameBegin, line.nameSize);
  } else if (!t.empty() && t.front() != ';') {
    const auto eq = t.find('=');
    if (eq != std::string_view::npos) {
      line.kind = Kind::Key;
      span(Trim(t.substr(0, eq)), line.nameBegin, line.nameSize);
      // The split is at the first '=', so "a = b=c" gives key a and value b=c.
      span(Unquote(Trim(t.substr(eq + 1))), line.valueBegin, line.valueSize);
    }
  }
  return line;
}

IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument doc;
  // Input past the limit is cut off, which can shorten the last line that is kept.
  if (bytes.size() > kMaxIniFileSize) bytes = bytes.substr(0, kMaxIniFileSize);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    doc.bom_ = true;
    bytes.remove_prefix(3);
  }
  // GBK text grows by half when decoded; UTF-8 text stays as it is.
  doc.buffer_.reserve(bytes.size() + bytes.size() / 8);
  size_t lineEnds = 0;
  // CR and LF are counted separately, so a CRLF counts twice; the reserve is only an upper bound.
  for (const char c : bytes) lineEnds += (c == '\n' || c == '\r');
  doc.lines_.reserve(lineEnds + 1);

  bool newlineSeen = false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    std::string_view eol;
    size_t next;
    if (end == std::string_view::npos) {
      end = bytes.size();
      next = end;
    } else if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
      eol = "\r\n";
      next = end + 2;
    } else {
      eol = bytes[end] == '\r' ? "\r" : "\n";
      next = end + 1;
    }
    // The first ending found becomes newline_, which lines added by Set use; a file with no line
    // ending leaves newline_ at its default.
    if (!newlineSeen && !eol.empty()) {
      doc.newline_ = eol;
      newlineSeen = true;
    }
    const std::string_view raw = bytes.substr(pos, end - pos);
    if (IsValidUtf8(raw)) {
      doc.lines_.push_back(doc.MakeLine(raw, eol));
    } else {
      // A line that is neither UTF-8 nor GBK is kept byte for byte.
      const auto decoded = DecodeLegacyText(raw);
      // If decoding fails, the raw bytes are kept.
      doc.lines_.push_back(doc.MakeLine(decoded ? std::string_view(*decoded) : raw, eol));
    }
    pos = next;
  }
  return doc;
}

// Only the first section whose name matches is searched, and within it the first matching key
// wins.
std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  section = Trim(section);
  key = Trim(key);
  bool inSection = false;
  bool sectionSeen = false;
  for (const Line& line : lines_) {
    if (line.kind == Kind::Section) {
      if (inSection) return std::nullopt;  // only the first occurrence counts
      // Once that section has been seen, later headers with the same name never re-enter it.
      inSection = !sectionSeen && EqualsNoCase(Name(line), section);
      sectionSeen = sectionSeen || inSection;
    } else if (inSection && line.kind == Kind::Key && EqualsNoCase(Name(line), key)) {
      return std::string(Value(line));
    }
  }
  return std::nullopt;
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (line.kind != Kind::Section) continue;
    bool seen = false;
    // Duplicates are found without regard to case, and the spelling of the first occurrence is
    // kept.
    for (const auto& n : names) seen = seen || EqualsNoCase(n, Name(line));
    if (!seen) names.emplace_back(Name(line));
  }
  return names;
}

std::vector<std::pair<std::string_view, std::string_view>> IniDocument::Entries(
    std::string_view section) const {
  section = Trim(section);
  // The views point into buffer_; a later Set appends to buffer_ and can invalidate them.
  std::vector<std::pair<std::string_view, std::string_view>> entries;
  bool inSection = false;
  bool sectionSeen = false;
  for (const Line& line : lines_) {
    if (line.kind == Kind::Section) {
      if (inSection) break;
      inSection = !sectionSeen && EqualsNoCase(Name(line), section);
      sectionSeen = sectionSeen || inSection;
    } else if (inSection && line.kind == Kind::Key) {
      entries.emplace_back(Name(line), Value(line));
    }
  }
  return entries;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  for (const auto& [name, value] : Entries(section)) keys.emplace_back(name);
  return keys;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  // Validity is checked on the untrimmed input, before trimming for the lookup.
  if (!IsSafeIniName(section) || !IsSafeIniName(key) || !IsSafeIniValue(value)) return false;
  if (!IsValidUtf8(section) || !IsValidUtf8(key) || !IsValidUtf8(value)) return false;
  section = Trim(section);
  key = Trim(key);

  size_t header = lines_.size();
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::Section && EqualsNoCase(Name(lines_[i]), section)) {
      header = i;
      break;
    }
  }
  auto terminateLast = [this] {
    // Gives the last line an ending, so a line appended after it does not run into it.
    if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = newline_;
  };
  // If the section does not exist, its header and the key are appended at the end of the file.
  if (header == lines_.size()) {
    terminateLast();
    lines_.push_back(MakeLine("[" + std::string(section) + "]", newline_));
    lines_.push_back(MakeLine(std::string(key) + "=" + std::string(value), newline_));
    return true;
  }
  size_t lastKey = header;
  for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i) {
    if (lines_[i].kind != Kind::Key) continue;
    if (EqualsNoCase(Name(lines_[i]), key)) {
      // Keep the name as the file spells it.
      lines_[i] = MakeLine(std::string(Name(lines_[i])) + "=" + std::string(value), lines_[i].eol);
      return true;
    }
    lastKey = i;
  }
  // If the new key goes after the last line of the file, that line first gets an ending; for
  // example, a final "[a]" with no newline.
  if (lastKey + 1 == lines_.size()) terminateLast();
  const Line added = MakeLine(std::string(key) + "=" + std::string(value), newline_);
  // The new key goes after the section's last key line, ahead of any trailing comments or blank
  // lines.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastKey) + 1, added);
  return true;
}

std::string IniDocument::Serialize() const {
  std::string out;
  out.reserve(buffer_.size() + 2 * lines_.size() + 3);
  // The BOM that Parse stripped is written back.
  if (bom_) out = "\xEF\xBB\xBF";
  for (const Line& line : lines_) {
    out += Text(line);
    out += line.eol;
  }
  return out;
}

std::unordered_map<std::string, IniDocument::Section> IniDocument::Index() const {
  std::unordered_map<std::string, Section> index;
  Section* current = nullptr;
  for (const Line& line : lines_) {
    if (line.kind == Kind::Section) {
      // Section and key names are lowercased, and the first occurrence of each wins.
      auto [it, inserted] = index.try_emplace(AsciiLower(Name(line)));
      current = inserted ? &it->second : nullptr;  // a repeated section is ignored
    } else if (line.kind == Kind::Key && current) {
      current->try_emplace(AsciiLower(Name(line)), Value(line));
    }
  }
  return index;
}

std::optional<IniDocument> IniLoad(const std::string& path) {
  // ReadWholeFile is passed the size limit; if it yields nothing, there is no document.
  auto bytes = ReadWholeFile(path, kMaxIniFileSize);
  if (!bytes) return std::nullopt;
  return IniDocument::Parse(*bytes);
}

std::optional<std::string> LookUpIniKey(const std::string& path, std::string_view section,
                                        std::string_view key) {
  auto doc = IniLoad(path);
  if (!doc) return std::nullopt;
  return doc->Get(section, key);
}

bool IniUpdate(const std::string& path, const std::function<bool(IniDocument&)>& edit) {
  IniDocument doc;
  struct stat st {};
  // A missing file starts from an empty document; any other stat failure is refused.
  if (::stat(path.c_str(), &st) == 0) {
    auto existing = IniLoad(path);
    if (!existing) return false;  // unreadable: never overwrite what we cannot keep
    doc = std::move(*existing);
  } else if (errno != ENOENT) {
    return false;
  }
  // If the edit returns false, nothing is written and the file stays as it was.
  if (!edit(doc)) return false;
  return WriteFileAtomic(path, doc.Serialize());
}

bool IniWriteValue(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value) {
  return IniUpdate(path, [&](IniDocument& doc) { return doc.Set(section, key, value); });
}

}  // namespace zq
