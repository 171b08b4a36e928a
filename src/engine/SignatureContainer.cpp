/*
 * Reads the lines of hash databases from a plain database file or from a signature container,
 * which is a 512-byte colon-separated header followed by a tar archive that may be
 * gzip-compressed. ReadHashDatabaseFile sniffs the first block. It either feeds the file through a
 * LineSplitter or passes the stream to ReadContainer. ReadContainer inflates in 4 KiB steps, takes
 * the MD5 of the compressed bytes and pushes the unpacked bytes into TarReader. TarReader walks
 * the tar headers, long-name records and pax records, and passes the content of wanted entries
 * through its own LineSplitter to the sink.
 */
#include "engine/SignatureContainer.h"

#include <algorithm>
#include <fstream>
#include <optional>

#include "platform/GzipInflater.h"
#include "platform/Md5.h"

namespace zq {
namespace {

// The size of a tar block and also the size of the container header.
constexpr size_t kBlock = 512;
constexpr char kContainerMagic[] = "ClamAV-VDB:";

// The name must be strictly longer than the extension, so a name that is just ".mdb" does not
// match. The comparison is case-sensitive.
bool EndsWithAny(std::string_view name, const std::vector<std::string>& extensions) {
  return std::any_of(extensions.begin(), extensions.end(), [name](const std::string& e) {
    return name.size() > e.size() && name.substr(name.size() - e.size()) == e;
  });
}

// Splits a byte stream into lines without holding more than one line.
class LineSplitter {
 public:
  // A line split across pieces is gathered in carry_, which never holds more than
  // kMaxHashLineLength bytes. For example, with 4000 bytes carried and a 200-byte piece, room is
  // 96: only 96 bytes are kept and the line is marked overlong.
  void Feed(std::string_view data, std::string_view database, const HashLineSink& sink) {
    while (!data.empty()) {
      const size_t nl = data.find('\n');
      const std::string_view piece = data.substr(0, nl);
      // Most lines lie whole in one piece: hand them on without a copy.
      if (nl != std::string_view::npos && carry_.empty() && !overlong_ &&
          piece.size() <= kMaxHashLineLength) {
        sink(database, piece, false);
        data.remove_prefix(nl + 1);
        continue;
      }
      if (!overlong_) {
        const size_t room = kMaxHashLineLength - carry_.size();
        carry_.append(piece.substr(0, room));
        if (piece.size() > room) overlong_ = true;
      }
      // No newline yet, so the partial line waits in carry_ for the next Feed or for Finish.
      if (nl == std::string_view::npos) return;
      Emit(database, sink);
      data.remove_prefix(nl + 1);
    }
  }
  // Emits a last line that has no trailing newline. After a trailing newline nothing is carried,
  // so no empty line is emitted.
  void Finish(std::string_view database, const HashLineSink& sink) {
    if (!carry_.empty() || overlong_) Emit(database, sink);
  }

 private:
  void Emit(std::string_view database, const HashLineSink& sink) {
    sink(database, carry_, overlong_);
    carry_.clear();
    overlong_ = false;
  }
  std::string carry_;
  bool overlong_ = false;
};

// Leading NULs and spaces are skipped, and the first NUL or space after a digit ends the number. A
// field with no digits gives 0.
std::optional<unsigned long long> Octal(std::string_view field) {
  unsigned long long value = 0;
  bool digits = false;
  for (char c : field) {
    if (c == '\0' || c == ' ') {
      if (digits) break;
      continue;
    }
    if (c < '0' || c > '7') return std::nullopt;  // base-256 sizes included: far too large
    value = value * 8 + static_cast<unsigned long long>(c - '0');
    digits = true;
    // Checked after every digit, so value stays at most 8 × 4 GiB + 7 and cannot overflow.
    if (value > kMaxUnpackedContainer) return std::nullopt;
  }
  return value;
}

std::string CString(std::string_view field) {
  return std::string(field.substr(0, field.find('\0')));
}

// Reads a tar stream piece by piece, handing the lines of wanted entries on.
class TarReader {
 public:
  TarReader(const std::vector<std::string>& extensions, const HashLineSink& sink)
      : extensions_(extensions), sink_(sink) {}

  // Works as a state machine: first remaining_ content bytes, then padding_ up to the next
  // 512-byte boundary, then a header gathered in header_ across pieces.
  std::string Feed(std::string_view data) {
    total_ += data.size();
    // Counts every byte handed in, including bytes after the end block.
    if (total_ > kMaxUnpackedContainer) return "the archive unpacks to more than 4 GiB";
    while (!data.empty() && !ended_) {
      if (remaining_ > 0) {
        const size_t n = static_cast<size_t>(std::min<unsigned long long>(remaining_, data.size()));
        Content(data.substr(0, n));
        remaining_ -= n;
        data.remove_prefix(n);
        if (remaining_ == 0) EndEntry();
        continue;
      }
      if (padding_ > 0) {
        const size_t n = static_cast<size_t>(std::min<unsigned long long>(padding_, data.size()));
        padding_ -= n;
        data.remove_prefix(n);
        continue;
      }
      const size_t n = std::min(kBlock - header_.size(), data.size());
      header_.append(data.substr(0, n));
      data.remove_prefix(n);
      if (header_.size() == kBlock) {
        std::string problem = Header();
        header_.clear();
        if (!problem.empty()) return problem;
      }
    }
    return "";
  }

  std::string Finish() {
    if (remaining_ > 0 || padding_ > 0 || !header_.empty()) return "the archive ends inside an entry";
    if (!sawEntry_) return "the archive holds no entry";
    return "";
  }

 private:
  enum class Kind { kSkip, kDatabase, kLongName, kPax };

  // An all-zero block ends the archive, and everything after it is ignored. The checksum is the
  // unsigned sum of all 512 bytes, with the checksum field itself counted as eight spaces.
  std::string Header() {
    if (std::all_of(header_.begin(), header_.end(), [](char c) { return c == '\0'; })) {
      ended_ = true;
      return "";
    }
    const auto stored = Octal(std::string_view(header_).substr(148, 8));
    unsigned long long sum = 0;
    for (size_t i = 0; i < kBlock; ++i) {
      sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header_[i]);
    }
    if (!stored || *stored != sum) return "damaged archive (an entry header fails its checksum)";
    const auto size = Octal(std::string_view(header_).substr(124, 12));
    if (!size) return "damaged archive (an entry size is not a number or too large)";
    const char type = header_[156];

    // The content of a GNU long-name ('L') or pax ('x') record is gathered in extended_ and
    // renames the next entry. Global pax headers ('g') are skipped.
    if (type == 'L' || type == 'x') {
      if (*size > 64 * 1024) return "damaged archive (an extended header is too large)";
      kind_ = type == 'L' ? Kind::kLongName : Kind::kPax;
      extended_.clear();
    } else if (type == 'g') {
      kind_ = Kind::kSkip;
    } else {
      // A name taken from a preceding record is used up by this entry, whatever its type.
      std::string name = longName_;
      longName_.clear();
      if (name.empty()) {
        name = CString(std::string_view(header_).substr(0, 100));
        const std::string prefix = CString(std::string_view(header_).substr(345, 155));
        // The ustar prefix is joined with '/', so an entry that uses it is then refused by the
        // path check below.
        if (header_.compare(257, 5, "ustar") == 0 && !prefix.empty()) name = prefix + "/" + name;
      }
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
          name.find('\\') != std::string::npos) {
        return "the archive names a path (\"" + name.substr(0, 200) +
               "\"); only plain file names are accepted";
      }
      sawEntry_ = true;
      // Only regular-file types are read; directories, links and other types still count as
      // entries but are skipped.
      const bool regular = type == '0' || type == '\0' || type == '7';
      kind_ = regular && EndsWithAny(name, extensions_) ? Kind::kDatabase : Kind::kSkip;
      entry_ = name;
    }
    remaining_ = *size;
    // Size 1000 gives (512 − 1000 % 512) % 512 = 24 padding bytes, and size 1024 gives 0.
    padding_ = (kBlock - *size % kBlock) % kBlock;
    // A zero-size entry ends at once, so a long-name record that is empty still clears the name
    // and a database entry still gets its Finish.
    if (remaining_ == 0) EndEntry();
    return "";
  }

  void Content(std::string_view data) {
    if (kind_ == Kind::kDatabase) {
      lines_.Feed(data, entry_, sink_);
    } else if (kind_ == Kind::kLongName || kind_ == Kind::kPax) {
      extended_.append(data);
    }
  }

  void EndEntry() {
    if (kind_ == Kind::kDatabase) {
      lines_.Finish(entry_, sink_);
    } else if (kind_ == Kind::kLongName) {
      longName_ = CString(extended_);
    } else if (kind_ == Kind::kPax) {
      // Records "LEN key=value\n"; a path record renames the next entry.
      for (size_t at = 0; at < extended_.size();) {
        const size_t space = extended_.find(' ', at);
        if (space == std::string::npos) break;
        // The length counts the whole record, including its digits, the space and the newline. For
        // "16 path=abc.mdb\n": at=0, space=2, and substr(3, 16−2−2=12) yields "path=abc.mdb".
        const size_t length = std::strtoul(extended_.c_str() + at, nullptr, 10);
        if (length == 0 || at + length > extended_.size()) break;
        const std::string record = extended_.substr(space + 1, at + length - space - 2);
        if (record.rfind("path=", 0) == 0) longName_ = record.substr(5);
        at += length;
      }
    }
    // Reset so that padding and later content are not fed to the finished entry.
    kind_ = Kind::kSkip;
  }

  // These are references, so the caller's extension list and sink must outlive the reader.
  const std::vector<std::string>& extensions_;
  const HashLineSink& sink_;
  std::string header_;
  std::string entry_;
  std::string extended_;
  std::string longName_;
  LineSplitter lines_;
  Kind kind_ = Kind::kSkip;
  unsigned long long remaining_ = 0;
  unsigned long long padding_ = 0;
  unsigned long long total_ = 0;
  bool ended_ = false;
  bool sawEntry_ = false;
};

// Lower-cases ASCII letters only.
std::string Lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

// Field 5 is the MD5 of the archive bytes as stored. It must be 32 hex digits only when the
// archive is gzipped, and a plain tar archive's MD5 is never compared.
std::string ReadContainer(std::ifstream& in, const std::string& header,
                          const std::vector<std::string>& extensions, const HashLineSink& sink) {
  // Fields: magic, build time, version, signatures, level, MD5, signature, builder, seconds.
  std::vector<std::string> fields;
  // The header text stops at its first NUL.
  const std::string text = header.substr(0, header.find('\0'));
  for (size_t start = 0;;) {
    const size_t colon = text.find(':', start);
    // The last field runs to the end of the text.
    fields.push_back(text.substr(start, colon == std::string::npos ? colon : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (fields.size() < 6) return "damaged container header (fewer than six fields)";
  const std::string md5 = Lower(fields[5]);

  TarReader tar(extensions, sink);
  GzipInflater gzip;
  Md5 digest;
  std::optional<bool> gzipped;
  std::string buffer(64 * 1024, '\0');
  std::string unpacked;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::string_view piece(buffer.data(), static_cast<size_t>(in.gcount()));
    if (piece.empty()) break;
    if (!gzipped) {
      // The first piece alone decides; every later piece takes the same path.
      gzipped = LooksGzipped(piece);
      if (*gzipped && (md5.size() != 32 || md5.find_first_not_of("0123456789abcdef") != std::string::npos)) {
        return "damaged container header (no MD5 of the archive)";
      }
    }
    if (*gzipped) {
      // The MD5 covers the compressed bytes, not the unpacked ones.
      digest.Update(piece);
      // Inflate in small steps so one piece never unpacks to more than a few MiB.
      for (size_t at = 0; at < piece.size(); at += 4096) {
        unpacked.clear();
        if (!gzip.Feed(piece.substr(at, 4096), unpacked)) return "damaged archive (not valid gzip data)";
        if (auto problem = tar.Feed(unpacked); !problem.empty()) return problem;
      }
    } else if (auto problem = tar.Feed(piece); !problem.empty()) {
      return problem;
    }
  }
  if (in.bad()) return "cannot be read";
  // Nothing followed the 512-byte header.
  if (!gzipped) return "the container holds no archive";
  if (*gzipped) {
    if (!gzip.Finished()) return "damaged archive (the gzip data ends early)";
    const auto sum = digest.Finish();
    if (!sum) return "cannot compute the archive's MD5";
    // Lower-case hex, to match the header field lowered above.
    static const char kHex[] = "0123456789abcdef";
    std::string actual;
    for (uint8_t b : *sum) {
      actual += kHex[b >> 4];
      actual += kHex[b & 15];
    }
    if (actual != md5) return "the archive's MD5 differs from the one in the container header";
  }
  // Reports truncation inside an entry or an archive with no entries, for gzipped and plain
  // archives alike.
  return tar.Finish();
}

}  // namespace

std::string ReadHashDatabaseFile(const std::string& path, const std::vector<std::string>& extensions,
                                 const HashLineSink& sink) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be opened";
  std::string header(kBlock, '\0');
  in.read(header.data(), kBlock);
  // A small plain database may be shorter than one block.
  header.resize(static_cast<size_t>(in.gcount()));
  // The magic is checked whatever the name is. A .cvd or .cld name without the magic is refused,
  // and only then does the extension decide.
  const bool container = header.rfind(kContainerMagic, 0) == 0;
  const std::string lower = Lower(path);
  const bool containerName = EndsWithAny(lower, {".cvd", ".cld"});
  if (container) {
    if (header.size() < kBlock) return "damaged container (shorter than its 512-byte header)";
    return ReadContainer(in, header, extensions, sink);
  }
  if (containerName) return "not a signature container (no \"ClamAV-VDB:\" header)";
  if (!EndsWithAny(lower, extensions)) return "neither a hash database nor a signature container";

  // The last path component, or the whole path when there is no '/' (npos + 1 wraps to 0).
  const std::string database = path.substr(path.find_last_of('/') + 1);
  LineSplitter lines;
  // The bytes already read to sniff the magic are the start of the database, so they go in first.
  lines.Feed(header, database, sink);
  std::string buffer(64 * 1024, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    lines.Feed(std::string_view(buffer.data(), static_cast<size_t>(in.gcount())), database, sink);
  }
  if (in.bad()) return "cannot be read";
  lines.Finish(database, sink);
  return "";
}

}  // namespace zq
