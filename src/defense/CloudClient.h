#pragma once

#include <string>
#include <string_view>

#include "platform/Http.h"

namespace zq {

// Client of the cloud server: plain HTTP GET requests whose data travels in
// the path and query. `url` is either a path on the cloud server of
// Settings.ini [Server] CloudServer (as the request builders below give it)
// or a whole http:// address.

// The body after its "Cloud$" prefix (any letter case): verdict "$"
// description. "" for every failure: unreachable server, a limit hit, a
// broken body, a body without the prefix. The status code is not looked at.
// `authenticated`, when given, tells whether the answer came from a verified
// server all the way (CloudAnswerAuthenticated of the address asked and of
// the one the answer came from after redirects).
std::string QueryCloudShield(const std::string& url, bool* authenticated = nullptr);

// Sends a report; its answer is read and dropped, nothing is reported back.
void SendMonitorReport(const std::string& url);

// The three requests. Values are percent-encoded, so the server receives a
// path with "&", "#", "?", blanks or Chinese exactly as it was.
std::string CloudAskPath(std::string_view fingerprint);
// `allowed`: the user pressed 运行 (Flag=A) rather than 禁止 (Flag=B);
// `remembered`: "记住本操作" was ticked (Value=10, otherwise Value=1). The
// file goes out by its name alone: its folders name the user and their work.
std::string CloudAnswerPath(std::string_view fingerprint, std::string_view path, bool allowed,
                            bool remembered);
// A virus name or a fingerprint.
std::string MonitorReportPath(std::string_view virus);

// Base address of the cloud server, without a trailing "/".
std::string CloudServerAddress();

// The whole address of a request: `url` itself when it has a scheme, else
// `url` on the cloud server.
std::string CloudRequestUrl(const std::string& url);

// Whether an answer from `url` (a whole address) comes from a server whose
// identity was verified: only https, whose peers the HTTP layer verifies
// (a certificate that fails makes the request fail). Anyone on the path can
// forge an answer over plain http.
bool CloudAnswerAuthenticated(std::string_view url);

// Limits of every cloud request (5 s each by default, so a start waiting for
// the answer never waits longer). Returns the previous limits; for tests.
HttpLimits SetCloudLimits(const HttpLimits& limits);

}  // namespace zq
