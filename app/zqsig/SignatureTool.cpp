/*
 * Runs the zqsig command line. RunSignatureTool takes the first argument as the command and passes
 * the remaining arguments to one handler, whose exit status it returns; bad arguments print the
 * usage text and give 2. keys lists every section key ExamineImage reports. add and add-key
 * collect keys, either from images through SampleKeys or straight from the arguments, and check
 * the name. AddRecords then reads every bucket file before it writes any, so an unreadable or
 * misaligned file stops the run with nothing changed. sample, keygen, publish and import pass
 * their work to the test-sample builder, the update key and publish code, and ImportSignatures.
 */
#include "SignatureTool.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "SignatureImport.h"
#include "TestSample.h"
#include "engine/PeCheck.h"
#include "engine/SignatureDb.h"
#include "platform/Directory.h"
#include "platform/Encoding.h"
#include "platform/FileContent.h"
#include "update/UpdatePublish.h"

namespace zq {
namespace {

// Printed to err with status 2 when the arguments are wrong, and to out with status 0 for help.
constexpr char kUsage[] =
    "usage: zqsig keys FILE...\n"
    "       zqsig add [--general] DIR NAME FILE...\n"
    "       zqsig add-key [--general] DIR NAME KEY...\n"
    "       zqsig sample OUT\n"
    "       zqsig keygen SECRET PUBLIC\n"
    "       zqsig publish [--days N] SECRET VERSION DIR\n"
    "       zqsig import DIR FILE...\n"
    "\n"
    "keys     print the section keys the detector looks up, in the order it looks\n"
    "         them up; for a 64-bit image (an optional header other than 224 bytes)\n"
    "         the entries read at e_lfanew+248 come first, then the real table\n"
    "add      list the section keys of each FILE under NAME in the signature files\n"
    "         of DIR (the seventeen files are created when missing): the sections\n"
    "         of the table the file header declares, leaving out those whose bytes\n"
    "         are all the same, which would match unrelated files\n"
    "add-key  list the KEYs themselves (32 upper-case hex digits each), none left out\n"
    "--general  put the records into G.sig instead of the key's bucket file\n"
    "sample   write a harmless PE file that the shipped database lists as ZQ-Test-Sample\n"
    "keygen   write a new update key pair: SECRET (keep it off the update server and\n"
    "         out of every program folder) and PUBLIC, the base64 key on one line as\n"
    "         Settings.ini [Server] UpdateKey takes it\n"
    "publish  make every file in DIR one update set of VERSION (1 to 999999): writes\n"
    "         DIR/update.txt, DIR/update.manifest and its signature DIR/update.manifest.sig,\n"
    "         valid for N days (default 30); serve DIR as /update/ on any web server\n"
    "import   replace the seventeen signature files of DIR with the MD5 section hashes\n"
    "         of hash databases (.mdb, .msb) and signature containers (.cvd, .cld)\n";

int Usage(std::ostream& err) {
  err << kUsage;
  return 2;
}

// Adds a slash only when dir lacks one: "db" and "db/" both give "db/G.sig". An empty dir gives
// the bare name, which is relative to the current folder.
std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Why a name cannot be stored, or "" when it can.
std::string NameProblem(const std::string& name) {
  // Catches both empty and all-space names first, so the front() and back() calls below never see
  // an empty string.
  if (name.find_first_not_of(' ') == std::string::npos) return "the name is empty";
  if (name.front() == ' ' || name.back() == ' ') return "the name begins or ends with a space";
  if (!IsValidUtf8(name)) return "the name is not valid UTF-8";
  // Compares unsigned bytes, so the 0x80 and higher bytes of multi-byte UTF-8 characters pass;
  // only bytes below 0x20 are refused.
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return "the name holds a control character";
  }
  // The limit counts bytes, not characters, so a name with multi-byte characters reaches it
  // sooner.
  if (name.size() > kSignatureNameSize) {
    return "the name is " + std::to_string(name.size()) + " bytes long; at most " +
           std::to_string(kSignatureNameSize) + " fit in a record";
  }
  return "";
}

constexpr char kNotExamined[] = ": not examined (missing, unreadable, over 15 MiB, or not a PE image)\n";

std::string Describe(const ExaminedSection& s) {
  return "section " + std::to_string(s.index) + " '" + s.name + "' " + std::to_string(s.sizeOfRawData) +
         " bytes";
}

// A file that cannot be examined sets status 1, but the remaining files are still listed.
int Keys(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  if (files.empty()) return Usage(err);
  int status = 0;
  for (const auto& file : files) {
    const auto image = ExamineImage(file);
    if (!image) {
      err << "zqsig: " << file << kNotExamined;
      status = 1;
      continue;
    }
    for (const auto& s : image->sections) {
      out << s.key << "  " << file << "  " << Describe(s);
      // Only an image with two tables needs telling which one an entry is from.
      if (image->hasDeclaredTable) {
        out << (s.table == SectionTable::kFixed
                    ? "  [entry read at e_lfanew+248]"
                    : "  [declared table, e_lfanew+24+" + std::to_string(image->sizeOfOptionalHeader) + "]");
      }
      out << "\n";
    }
  }
  return status;
}

// The keys of the sections that tell this program from others: those of the
// table the header declares (the same one as at e_lfanew+248 in a 32-bit
// image), without sections whose bytes are all the same.
std::optional<std::vector<std::string>> SampleKeys(const std::string& file, std::ostream& out,
                                                   std::ostream& err) {
  const auto image = ExamineImage(file);
  if (!image) {
    err << "zqsig: " << file << kNotExamined;
    return std::nullopt;
  }
  // Only one table's entries count: the declared table when the image has one, otherwise the fixed
  // one at e_lfanew+248.
  const SectionTable real = image->hasDeclaredTable ? SectionTable::kDeclared : SectionTable::kFixed;
  std::vector<std::string> keys;
  size_t examined = 0;
  for (const auto& s : image->sections) {
    if (s.table != real) continue;
    ++examined;
    // A section without a usable key rejects the whole file rather than being dropped, so the
    // records never cover only part of a program.
    if (!IsSectionKey(s.key)) {
      err << "zqsig: " << file << ": cannot fingerprint " << Describe(s) << "\n";
      return std::nullopt;
    }
    if (s.sameBytes) {
      out << file << ": left out " << Describe(s)
          << ": all its bytes are the same, so it would match unrelated files\n";
      continue;
    }
    keys.push_back(s.key);
  }
  // The examined count separates two cases. Zero means the table had no sections. A nonzero count
  // means every section was left out for having uniform bytes.
  if (keys.empty()) {
    err << "zqsig: " << file
        << (examined == 0 ? ": no section the detector examines\n"
                          : ": no section that tells this program from others\n");
    return std::nullopt;
  }
  return keys;
}

// Appends the records to the bucket files of `dir`, one atomic replacement
// per file, skipping keys a file already lists. Nothing is written unless
// every file involved is sound.
int AddRecords(const std::string& dir, const std::string& name, const std::vector<std::string>& keys,
               bool general, std::ostream& out, std::ostream& err) {
  if (TargetKind(dir) != EntryKind::Directory) {
    err << "zqsig: " << dir << ": no such folder\n";
    return 1;
  }
  std::array<std::string, kSignatureBucketCount> content;
  std::array<bool, kSignatureBucketCount> exists{};
  for (int b = 0; b < kSignatureBucketCount; ++b) {
    const std::string path = JoinPath(dir, SignatureFileName(b));
    // A missing file keeps empty content and exists false, so the loop below creates it.
    if (TargetKind(path) != EntryKind::Regular) continue;
    auto bytes = ReadWholeFile(path);
    if (!bytes) {
      err << "zqsig: " << path << ": cannot be read\n";
      return 1;
    }
    // A whole number of records keeps every record boundary at a multiple of kSignatureRecordSize,
    // which the duplicate scan below depends on.
    if (bytes->size() % kSignatureRecordSize != 0) {
      err << "zqsig: " << path << ": length " << bytes->size() << " is not a multiple of "
          << kSignatureRecordSize << "; refusing to append to a damaged file\n";
      return 1;
    }
    content[b] = *std::move(bytes);
    exists[b] = true;
  }

  std::array<bool, kSignatureBucketCount> changed{};
  int added = 0;
  for (const auto& key : keys) {
    const int bucket = general ? kGeneralBucket : SignatureBucketOf(key);
    std::string& file = content[bucket];
    bool listed = false;
    // Compares the key field at the start of each record. Records appended earlier in this same
    // run are in the buffer too, so a key given twice is added once and then reported as already
    // listed.
    for (size_t at = 0; at < file.size() && !listed; at += kSignatureRecordSize) {
      listed = file.compare(at, kSignatureKeySize, key) == 0;
    }
    if (listed) {
      out << key << " already listed in " << SignatureFileName(bucket) << "\n";
      continue;
    }
    // Every key here has passed IsSectionKey, and the name has passed NameProblem in Add.
    file += *MakeSignatureRecord(key, name);
    changed[bucket] = true;
    ++added;
  }

  for (int b = 0; b < kSignatureBucketCount; ++b) {
    // Existing files with no new records are left untouched. Missing files are written even when
    // empty, which creates the full set of bucket files.
    if (!changed[b] && exists[b]) continue;
    const std::string path = JoinPath(dir, SignatureFileName(b));
    if (!WriteFileAtomic(path, content[b])) {
      err << "zqsig: " << path << ": cannot be written\n";
      return 1;
    }
  }
  out << added << " record(s) added as " << name << "\n";
  return 0;
}

int Add(std::vector<std::string> args, bool fromFiles, std::ostream& out, std::ostream& err) {
  bool general = false;
  // Removes every "--general", wherever it appears. The lambda returns true for those arguments
  // and also sets the flag.
  std::erase_if(args,
                [&general](const std::string& a) { return a == "--general" ? (general = true) : false; });
  // At least DIR, NAME and one FILE or KEY are needed.
  if (args.size() < 3) return Usage(err);
  const std::string& dir = args[0];
  const std::string& name = args[1];
  if (const auto problem = NameProblem(name); !problem.empty()) {
    err << "zqsig: " << problem << "\n";
    return 1;
  }
  std::vector<std::string> keys;
  for (size_t i = 2; i < args.size(); ++i) {
    if (!fromFiles) {
      if (!IsSectionKey(args[i])) {
        err << "zqsig: " << args[i] << ": a key is 32 upper-case hex digits\n";
        return 1;
      }
      keys.push_back(args[i]);
      continue;
    }
    const auto sample = SampleKeys(args[i], out, err);
    // One failed file stops the run before AddRecords, so nothing is written.
    if (!sample) return 1;
    keys.insert(keys.end(), sample->begin(), sample->end());
  }
  return AddRecords(dir, name, keys, general, out, err);
}

int Sample(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) return Usage(err);
  if (!WriteFileAtomic(args[0], BuildTestSample())) {
    err << "zqsig: " << args[0] << ": cannot be written\n";
    return 1;
  }
  out << "wrote " << args[0] << "\n";
  return 0;
}

int KeyGen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return Usage(err);
  std::string error;
  if (!WriteNewKeyPair(args[0], args[1], &error)) {
    err << "zqsig: " << error << "\n";
    return 1;
  }
  out << "wrote " << args[0] << " (secret) and " << args[1] << " (public)\n";
  return 0;
}

// A decimal number of at most `digits` digits.
std::optional<int> SmallNumber(const std::string& text, size_t digits) {
  // The digit limit also bounds the value, so the int cannot overflow: 6 digits give at most
  // 999999. Leading zeros are accepted, so "007" gives 7.
  if (text.empty() || text.size() > digits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

int Publish(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  int days = 30;
  // --days is recognised only as the first two arguments.
  if (args.size() >= 2 && args[0] == "--days") {
    const auto parsed = SmallNumber(args[1], 5);
    // Five digits allow 1 to 99999 days. A bad count prints the usage text rather than a message.
    if (!parsed || *parsed < 1) return Usage(err);
    days = *parsed;
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 3) return Usage(err);
  // After --days is removed, the order is SECRET VERSION DIR, so args[1] is the version.
  const auto version = SmallNumber(args[1], 6);
  if (!version || *version < 1) {
    err << "zqsig: " << args[1] << ": the version must be a whole number from 1 to 999999\n";
    return 1;
  }
  std::vector<std::string> names;
  std::string error;
  if (!PublishUpdateFolder(args[0], *version, args[2], days, &names, &error)) {
    err << "zqsig: " << error << "\n";
    return 1;
  }
  out << "published " << names.size() << " files as version " << *version << " in " << args[2] << "\n";
  return 0;
}

}  // namespace

int RunSignatureTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err);
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "keys") return Keys(rest, out, err);
  if (command == "add") return Add(rest, true, out, err);
  if (command == "add-key") return Add(rest, false, out, err);
  if (command == "sample") return Sample(rest, out, err);
  if (command == "keygen") return KeyGen(rest, out, err);
  if (command == "publish") return Publish(rest, out, err);
  if (command == "import") return ImportSignatures(rest, out, err);
  // Help goes to out with status 0, unlike a wrong command, which goes to err with status 2.
  if (command == "-h" || command == "--help" || command == "help") {
    out << kUsage;
    return 0;
  }
  return Usage(err);
}

}  // namespace zq
