#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq::server {

// A verdict on one whole-file fingerprint, as the cloud answers it: flag 0
// for a virus, any other value for a trusted file, and a description shown to
// the user.
struct Verdict {
  std::string hash;  // 32 upper-case hex digits
  int flag = 0;
  std::string description;
};

// What a client reported: a user's decision in the start prompt ("answer")
// or a blocked virus ("virus").
struct Report {
  int64_t id = 0;
  int64_t received = 0;  // seconds since 1970
  std::string kind;      // "answer" or "virus"
  std::string hash;      // answer: the fingerprint, may be ""
  std::string file;      // answer: the file's name
  std::string flag;      // answer: "A" allowed, "B" blocked
  std::string value;     // answer: "10" remembered, "1" not
  std::string virus;     // virus: a virus name or a fingerprint
};

enum class LookupResult { kFound, kUnknown, kFailed };

// Reports kept at most; older ones are dropped as new ones arrive, so a
// flood of reports cannot fill the disk.
inline constexpr int64_t kMaxReports = 1'000'000;

// The server's store. One object is shared by every request thread; each
// implementation keeps a pool of connections of its own.
class VerdictStore {
 public:
  virtual ~VerdictStore() = default;
  // `hash` must be a fingerprint (IsFingerprint).
  virtual LookupResult Lookup(const std::string& hash, Verdict& out) = 0;
  // Adds or replaces the verdicts, all or none. The caller validated them.
  virtual bool PutVerdicts(const std::vector<Verdict>& verdicts) = 0;
  virtual bool AddReport(const Report& report) = 0;
  // Every kept report, oldest first.
  virtual std::optional<std::vector<Report>> Reports() = 0;
  // The last failure, for messages.
  virtual std::string LastError() const = 0;
};

// Opens (and creates the schema of) "sqlite:PATH" or a "postgresql://" /
// "postgres://" URL. nullptr with `error` set when that fails.
std::unique_ptr<VerdictStore> OpenStore(const std::string& location, std::string& error);

// 32 hex digits of either case.
bool IsFingerprint(std::string_view text);
std::string UpperHex(std::string_view text);
// A text the store keeps and prints: valid UTF-8, no control characters, at
// most `maxBytes` bytes.
bool IsPlainText(std::string_view text, size_t maxBytes);

inline constexpr size_t kMaxDescription = 255;

}  // namespace zq::server
