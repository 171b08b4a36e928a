/*
 * Parses the zq-server command line and runs one of four commands against a verdict store.
 * RunServerCommand picks the command by its first word and passes the remaining words to Serve,
 * AddVerdict, ImportHashes or ListReports. Each of these parses its options with ParseOptions and
 * checks its arguments before it opens the store through Open, so a malformed command line never
 * touches the store. The result is the process exit status: 0 on success, 2 after the usage text
 * or a malformed serve option, and 1 for every other failure.
 */
#include "ServerCommands.h"

#include <ctime>
#include <map>
#include <optional>
#include <thread>
#include <unordered_set>

#include "engine/HashDatabase.h"
#include "engine/SignatureContainer.h"
#include "platform/StopSignals.h"
#include "server/PeerServer.h"
#include "server/VerdictStore.h"

namespace zq {
namespace {

using server::Verdict;

constexpr char kUsage[] =
    "usage: zq-server serve --listen ADDR:PORT --store STORE [--updates DIR] [--pages DIR] [--threads N]\n"
    "       zq-server verdict --store STORE HASH FLAG DESCRIPTION\n"
    "       zq-server import-hashes --store STORE FILE...\n"
    "       zq-server reports --store STORE\n"
    "\n"
    "STORE is sqlite:PATH (a file, created when missing) or a postgresql:// URL.\n"
    "serve          answer the cloud questions and reports, the update folder DIR under\n"
    "               /update/ and the pages folder at / and /bbs/, until SIGTERM or Ctrl-C\n"
    "verdict        add or replace the verdict on one whole-file MD5: FLAG 0 for a virus,\n"
    "               any other number for a trusted file; DESCRIPTION is shown to the user\n"
    "import-hashes  the MD5 lines of whole-file hash databases (.hdb, .hsb) and signature\n"
    "               containers (.cvd, .cld) become virus verdicts (flag 0, the name as\n"
    "               description); all or nothing\n"
    "reports        print what clients reported, oldest first\n";

// Writes the usage text to the error stream and returns 2, the status for a command line that
// could not be understood.
int Usage(std::ostream& err) {
  err << kUsage;
  return 2;
}

// Splits "--name value" options off the arguments; the rest stay positional.
struct Options {
  std::map<std::string, std::string> named;
  std::vector<std::string> positional;
};

// Only names listed in `known` are accepted, and each one takes the next argument as its value. A
// repeated option keeps its last value. A lone "--" or any word not starting with "--" stays
// positional, so in "--store a.db x" the word x is positional, while "--stor a.db" fails as
// unknown.
std::optional<Options> ParseOptions(const std::vector<std::string>& args,
                                    const std::vector<std::string>& known, std::ostream& err) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0 || a == "--") {
      o.positional.push_back(a);
      continue;
    }
    if (std::find(known.begin(), known.end(), a) == known.end()) {
      err << "zq-server: unknown option " << a << "\n";
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      err << "zq-server: " << a << " needs a value\n";
      return std::nullopt;
    }
    o.named[a] = args[++i];
  }
  return o;
}

// Returns null after printing the reason, either because --store was not given or because
// OpenStore failed; callers then exit with status 1.
std::unique_ptr<server::VerdictStore> Open(const Options& o, std::ostream& err) {
  const auto it = o.named.find("--store");
  if (it == o.named.end()) {
    err << "zq-server: --store is required\n";
    return nullptr;
  }
  std::string error;
  auto store = server::OpenStore(it->second, error);
  if (!store) err << "zq-server: " << error << "\n";
  return store;
}

// The 11-character limit still admits INT32_MIN ("-2147483648") and keeps stoll away from long
// inputs. Leading text such as "12x" fails because `used` stops short of the end; for example,
// "8080" within 0..65535 gives 8080.
std::optional<int> Number(const std::string& text, long long low, long long high) {
  if (text.empty() || text.size() > 11) return std::nullopt;
  size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used);
  } catch (...) {
    return std::nullopt;
  }
  if (used != text.size() || value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

int Serve(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto o = ParseOptions(args, {"--listen", "--store", "--updates", "--pages", "--threads"}, err);
  if (!o || !o->positional.empty() || !o->named.count("--listen")) return Usage(err);
  server::ServeOptions options;
  const std::string listen = o->named.at("--listen");
  const size_t colon = listen.rfind(':');
  // rfind takes the last colon, so "[::1]:8080" splits into "[::1]" and "8080"; a missing colon or
  // a bad port leaves `port` empty.
  const auto port = colon == std::string::npos ? std::nullopt : Number(listen.substr(colon + 1), 0, 65535);
  // A colon at index 0 means the host is empty, as in ":8080", which is rejected.
  if (!port || colon == 0) {
    err << "zq-server: --listen takes ADDR:PORT, for example 127.0.0.1:8080\n";
    return 2;
  }
  options.host = listen.substr(0, colon);
  // Square brackets are removed from an IPv6 host, so "[::1]" becomes "::1". A bare "[]" is longer
  // than nothing but is kept as it stands, because it is not longer than 2.
  if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']') {
    options.host = options.host.substr(1, options.host.size() - 2);
  }
  options.port = *port;
  if (o->named.count("--updates")) options.updates = o->named.at("--updates");
  if (o->named.count("--pages")) options.pages = o->named.at("--pages");
  if (o->named.count("--threads")) {
    const auto threads = Number(o->named.at("--threads"), 1, 1024);
    if (!threads) {
      err << "zq-server: --threads takes 1 to 1024\n";
      return 2;
    }
    options.threads = *threads;
  }
  // Before any thread starts, so that only the waiter below sees the signals.
  BlockStopSignals();
  // The store is opened only after all options are valid and signals are blocked.
  auto store = Open(*o, err);
  if (!store) return 1;
  server::PeerServer peer(*store, options);
  std::string error;
  if (!peer.Bind(error)) {
    err << "zq-server: " << error << "\n";
    return 1;
  }
  // The port printed comes from peer.Port() and not from the parsed number, which matters when the
  // listen address asks for port 0.
  out << "zq-server: listening on http://" << listen.substr(0, colon) << ":" << peer.Port() << std::endl;
  // The detached thread is the only one that waits for SIGTERM or Ctrl-C; its Stop makes Run below
  // return, and the command then ends with status 0.
  std::thread([&peer] {
    WaitForStopSignal();
    peer.Stop();
  }).detach();
  peer.Run();
  out << "zq-server: stopped" << std::endl;
  return 0;
}

int AddVerdict(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto o = ParseOptions(args, {"--store"}, err);
  // It needs exactly three positional words (hash, flag and description), plus the --store option.
  if (!o || o->positional.size() != 3) return Usage(err);
  const std::string& hash = o->positional[0];
  const auto flag = Number(o->positional[1], INT32_MIN, INT32_MAX);
  const std::string& description = o->positional[2];
  // All three values are checked before the store is opened, and each bad value gets its own
  // message and status 1.
  if (!server::IsFingerprint(hash)) {
    err << "zq-server: " << hash << ": a fingerprint is 32 hex digits\n";
    return 1;
  }
  if (!flag) {
    err << "zq-server: " << o->positional[1] << ": the flag is a whole number (0 for a virus)\n";
    return 1;
  }
  if (!server::IsPlainText(description, server::kMaxDescription)) {
    err << "zq-server: the description must be UTF-8 text without control characters, at most "
        << server::kMaxDescription << " bytes\n";
    return 1;
  }
  auto store = Open(*o, err);
  if (!store) return 1;
  // The hash is stored in upper-case hex, and the same normalized form is echoed on success, so
  // "abc…" and "ABC…" name one verdict.
  if (!store->PutVerdicts({Verdict{server::UpperHex(hash), *flag, description}})) {
    err << "zq-server: " << store->LastError() << "\n";
    return 1;
  }
  out << server::UpperHex(hash) << " " << *flag << " " << description << "\n";
  return 0;
}

int ImportHashes(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto o = ParseOptions(args, {"--store"}, err);
  if (!o || o->positional.empty()) return Usage(err);
  auto store = Open(*o, err);
  if (!store) return 1;

  std::vector<Verdict> verdicts;
  std::unordered_set<std::string> seen;
  size_t lines = 0, notMd5 = 0, malformed = 0, duplicate = 0;
  HashLine parsed;
  // Blank lines, including a lone "\r" left over from CRLF, are not counted. An overlong line
  // counts as malformed without being parsed.
  const HashLineSink sink = [&](std::string_view, std::string_view line, bool overlong) {
    if (!overlong && (line.empty() || line == "\r")) return;
    ++lines;
    const HashLineResult result =
        overlong ? HashLineResult::kMalformed : ParseHashLine(line, HashLineOrder::kHashFirst, parsed);
    if (result == HashLineResult::kMalformed) {
      ++malformed;
    } else if (result == HashLineResult::kNotMd5) {
      ++notMd5;
    } else if (!seen.insert(parsed.md5).second) {
      ++duplicate;
    } else {
      verdicts.push_back(Verdict{parsed.md5, 0, std::string(FitName(parsed.name, server::kMaxDescription))});
    }
  };
  // Every file is read before the store is written. If, say, the second of three files fails, the
  // function returns before PutVerdicts, and the verdicts from the first file are dropped with the
  // rest.
  for (const auto& file : o->positional) {
    const std::string problem = ReadHashDatabaseFile(file, {".hdb", ".hsb"}, sink);
    if (!problem.empty()) {
      err << "zq-server: " << file << ": " << problem << "; nothing imported\n";
      return 1;
    }
  }
  if (!store->PutVerdicts(verdicts)) {
    err << "zq-server: " << store->LastError() << "; nothing imported\n";
    return 1;
  }
  out << "imported " << verdicts.size() << " virus verdict(s) from " << lines
      << " line(s); skipped: " << notMd5 << " with a non-MD5 hash, " << malformed << " malformed, "
      << duplicate << " duplicate(s)\n";
  return 0;
}

// Stored values were checked on the way in; a store edited by other means
// still never puts control characters on the terminal.
std::string Printable(const std::string& text) {
  // Bytes below 0x20 and DEL become '?', while bytes of 0x80 and above are kept, so UTF-8 text
  // passes unchanged.
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

int ListReports(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto o = ParseOptions(args, {"--store"}, err);
  if (!o || !o->positional.empty()) return Usage(err);
  auto store = Open(*o, err);
  if (!store) return 1;
  const auto reports = store->Reports();
  if (!reports) {
    err << "zq-server: " << store->LastError() << "\n";
    return 1;
  }
  for (const auto& r : *reports) {
    char when[32] = "";
    // `received` is read as seconds since the epoch and printed as UTC, for example 0 gives
    // "1970-01-01T00:00:00Z", whose 20 characters fit in `when`.
    const std::time_t t = static_cast<std::time_t>(r.received);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    out << r.id << "\t" << when << "\t" << Printable(r.kind);
    // A virus report shows the virus name. Any other kind shows the hash ("-" when there is none),
    // "allowed" only for flag "A" and "blocked" for every other flag, ", remembered" when the
    // value is "10", and then the file.
    if (r.kind == "virus") {
      out << "\t" << Printable(r.virus) << "\n";
    } else {
      out << "\t" << (r.hash.empty() ? "-" : Printable(r.hash)) << "\t"
          << (r.flag == "A" ? "allowed" : "blocked") << (r.value == "10" ? ", remembered" : "") << "\t"
          << Printable(r.file) << "\n";
    }
  }
  return 0;
}

}  // namespace

int RunServerCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err);
  // `rest` drops the command word, so each command sees only its own options and positional words.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "serve") return Serve(rest, out, err);
  if (args[0] == "verdict") return AddVerdict(rest, out, err);
  if (args[0] == "import-hashes") return ImportHashes(rest, out, err);
  if (args[0] == "reports") return ListReports(rest, out, err);
  // Asking for help prints the usage text on `out` with status 0, while an unknown command prints
  // it on `err` with status 2.
  if (args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    out << kUsage;
    return 0;
  }
  return Usage(err);
}

}  // namespace zq
