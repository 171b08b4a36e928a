/*
 * Builds the paths of the cloud requests, turns them into whole addresses on the server named in
 * the settings, and fetches each one on a connection of its own under limits shared by every
 * request. A fetch reads the body in 1 KiB pieces and gives up past 64 KiB or on an ending that is
 * neither framed nor unframed; otherwise it decodes the text. QueryCloudShield then keeps only
 * what follows a "Cloud$" prefix in any letter case. An answer counts as authenticated only when
 * both the address asked and the final address use https.
 */
#include "defense/CloudClient.h"

#include <chrono>
#include <optional>
#include <utility>

#include "platform/Encoding.h"
#include "storage/Settings.h"

namespace zq {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAgentName = "Dovecrest";
constexpr size_t kReadPiece = 1024;
// An answer is a verdict and a line of text; anything far longer is not one.
constexpr size_t kMaxAnswer = 64 * 1024;

// Shared by every Fetch and created on first use; SetCloudLimits swaps it, and Fetch copies it
// into each request's options.
HttpLimits& Limits() {
  static HttpLimits limits{5000ms, 5000ms, 5000ms};
  return limits;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    if (upper(text[i]) != upper(prefix[i])) return false;
  }
  return true;
}

// Only "/" separates: "/home/u/x.exe" gives "x.exe", and a path without one comes back whole.
std::string_view FileNameOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The body of one request on a connection of its own, decoded; nullopt when
// the request failed or the body did not arrive whole.
std::optional<std::string> Fetch(const std::string& url, bool* authenticated = nullptr) {
  if (authenticated) *authenticated = false;
  HttpGet get;
  if (!get.Ready()) return std::nullopt;
  HttpRequestOptions options;
  options.userAgent = kAgentName;
  options.direct = true;
  options.limits = Limits();
  if (!get.Open(CloudRequestUrl(url), options)) return std::nullopt;
  std::string body;
  char piece[kReadPiece];
  while (const size_t n = get.Read(piece, kReadPiece)) {
    body.append(piece, n);
    // Checked after each append, so a body of 64 KiB plus one byte is rejected.
    if (body.size() > kMaxAnswer) return std::nullopt;
  }
  const HttpEnd end = get.End();
  if (end != HttpEnd::kFramed && end != HttpEnd::kUnframed) return std::nullopt;
  // A redirect to plain http would hand the answer to anyone on the path.
  if (authenticated)
    *authenticated =
        CloudAnswerAuthenticated(CloudRequestUrl(url)) && CloudAnswerAuthenticated(get.FinalUrl());
  return DecodeLegacyText(body);
}

}  // namespace

std::string QueryCloudShield(const std::string& url, bool* authenticated) {
  constexpr std::string_view kPrefix = "Cloud$";
  const auto body = Fetch(url, authenticated);
  // A body "CLOUD$1$text" gives "1$text".
  if (!body || !StartsWithNoCase(*body, kPrefix)) return "";
  return body->substr(kPrefix.size());
}

void SendMonitorReport(const std::string& url) {
  Fetch(url);
}

std::string CloudAskPath(std::string_view fingerprint) {
  return "/cloudsafe/ask.asp?Hash=" + PercentEncode(fingerprint);
}

std::string CloudAnswerPath(std::string_view fingerprint, std::string_view path, bool allowed,
                            bool remembered) {
  return "/cloudsafe/answer.asp?Hash=" + PercentEncode(fingerprint) +
         "&File=" + PercentEncode(FileNameOf(path)) + (allowed ? "&Flag=A" : "&Flag=B") +
         (remembered ? "&Value=10" : "&Value=1");
}

std::string MonitorReportPath(std::string_view virus) {
  return "/monitor/?virus=" + PercentEncode(virus);
}

std::string CloudServerAddress() {
  std::string base = ServerAddress(SettingKey::CloudServer);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string CloudRequestUrl(const std::string& url) {
  if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) return url;
  std::string base = CloudServerAddress();
  if (!url.empty() && url.front() != '/') base += '/';
  return base + url;
}

bool CloudAnswerAuthenticated(std::string_view url) {
  return StartsWithNoCase(url, "https://");
}

HttpLimits SetCloudLimits(const HttpLimits& limits) {
  return std::exchange(Limits(), limits);
}

}  // namespace zq
