/*
 * Serves the peer HTTP endpoints with cpp-httplib on top of a VerdictStore. The Impl constructor
 * tunes the server and routes each path. Ask turns a store lookup into 200, 404 or 503. Answer and
 * Monitor check their parameters, build a Report and hand it to Record. Any other GET goes to
 * Serve, which sends a file resolved inside the updates or pages folder. Callers Bind first; Run
 * then blocks serving requests until Stop is called from another thread.
 */
#include "server/PeerServer.h"

#include <httplib.h>

#include <fstream>

#include "platform/ListenSocket.h"
#include "server/StaticFolder.h"

namespace zq::server {
namespace {

// Length limits passed to IsPlainText: 1024 for the File parameter of an answer, 64 for the virus
// parameter of a monitor report.
constexpr size_t kMaxFileName = 1024;
constexpr size_t kMaxVirus = 64;

// Every generated answer is plain UTF-8 text marked no-store, so neither verdicts nor error texts
// are kept by caches along the way.
void Plain(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body, "text/plain; charset=utf-8");
}

// The value of a parameter given exactly once; nullopt when missing or repeated.
std::optional<std::string> Single(const httplib::Request& req, const char* name) {
  // A parameter sent twice, as in Hash=A&Hash=B, counts as missing, so no handler has to choose
  // between two values.
  if (req.get_param_value_count(name) != 1) return std::nullopt;
  return req.get_param_value(name);
}

// Reports name a file by its name alone: folders a client sent are dropped.
std::string BaseName(const std::string& path) {
  // Cuts after the last slash or backslash, so "C:\dir\a.exe" and "dir/a.exe" both give "a.exe"; a
  // name with neither comes back whole.
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void SendFile(httplib::Response& res, const std::string& path) {
  // Held by shared_ptr because the content-provider lambda captures it and keeps reading after
  // SendFile returns.
  auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
  // Seeking to the end gives the content length. A file that failed to open leaves the stream
  // failed, and the next check turns that into 404.
  in->seekg(0, std::ios::end);
  const auto size = in->tellg();
  if (!*in || size < 0) {
    Plain(res, 404, "not found");
    return;
  }
  res.status = 200;
  res.set_header("Cache-Control", "no-cache");
  // httplib calls the provider with growing offsets until size bytes are sent. Each call seeks to
  // its offset and reads at most 64 KiB; returning false when nothing could be read ends the
  // response.
  res.set_content_provider(static_cast<size_t>(size), ContentTypeOf(path),
                           [in](size_t offset, size_t length, httplib::DataSink& sink) {
                             char buffer[64 * 1024];
                             in->seekg(static_cast<std::streamoff>(offset));
                             const auto n = std::min(length, sizeof buffer);
                             in->read(buffer, static_cast<std::streamsize>(n));
                             if (in->gcount() <= 0) return false;
                             return sink.write(buffer, static_cast<size_t>(in->gcount()));
                           });
}

}  // namespace

struct PeerServer::Impl {
  // Held by reference, so the store must outlive the server.
  VerdictStore& store;
  ServeOptions options;
  httplib::Server http;
  // Stays -1 until Bind succeeds; Bind and Run test for a positive value.
  int port = -1;
  // Filled in by the socket-options callback when httplib creates the listening socket; Bind reads
  // it to widen the queue.
  socket_t listenSocket = -1;

  Impl(VerdictStore& s, ServeOptions o) : store(s), options(std::move(o)) {
    // A threads option of zero or below falls back to a pool of 32.
    const int threads = options.threads > 0 ? options.threads : 32;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // Headers and body leave in separate writes: without this, Nagle's
    // algorithm holds the body until the client's delayed ACK (40 ms).
    http.set_tcp_nodelay(true);
    // The library listens with a queue of 5; remember the socket to widen it.
    http.set_socket_options([this](socket_t sock) {
      // A socket-options callback replaces httplib's defaults, so they are applied here first.
      httplib::default_socket_options(sock);
      listenSocket = sock;
    });
    // A keep-alive connection may carry up to 10000 requests and closes after 5 s idle. httplib
    // refuses request payloads over 64 KiB.
    http.set_keep_alive_max_count(10000);
    http.set_keep_alive_timeout(5);
    http.set_read_timeout(10);
    http.set_write_timeout(30);
    http.set_payload_max_length(64 * 1024);

    http.Get("/cloudsafe/ask.asp",
             [this](const httplib::Request& req, httplib::Response& res) { Ask(req, res); });
    http.Get("/cloudsafe/answer.asp",
             [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
    http.Get(R"(/monitor/?)",
             [this](const httplib::Request& req, httplib::Response& res) { Monitor(req, res); });
    // Routes are tried in the order they are registered, so /update/ has to come before the
    // catch-all below, which would otherwise take those paths.
    http.Get(R"(/update/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      Serve(options.updates, req.matches[1].str(), false, res);
    });
    http.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      Serve(options.pages, req.matches[1].str(), true, res);
    });
    // Adds a short body only when the handler left none, so texts set by Plain are kept; an
    // unmatched route reads "not found".
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.body.empty() && !res.content_provider_) {
        res.set_content(res.status == 404 ? "not found" : "error", "text/plain; charset=utf-8");
      }
    });
  }

  void Ask(const httplib::Request& req, httplib::Response& res) {
    const auto hash = Single(req, "Hash");
    // The fingerprint goes through UpperHex, the same form Answer and Monitor store.
    if (!hash || !IsFingerprint(*hash)) return Plain(res, 400, "bad request");
    Verdict verdict;
    switch (store.Lookup(UpperHex(*hash), verdict)) {
      case LookupResult::kFound:
        return Plain(res, 200, "Cloud$" + std::to_string(verdict.flag) + "$" + verdict.description);
      case LookupResult::kUnknown:
        return Plain(res, 404, "unknown");
      case LookupResult::kFailed:
        return Plain(res, 503, "unavailable");
    }
  }

  void Answer(const httplib::Request& req, httplib::Response& res) {
    const auto hash = Single(req, "Hash");
    const auto file = Single(req, "File");
    const auto flag = Single(req, "Flag");
    const auto value = Single(req, "Value");
    // A file that could not be read is asked about with an empty fingerprint.
    if (!hash || !(hash->empty() || IsFingerprint(*hash)) || !file || !IsPlainText(*file, kMaxFileName) ||
        !flag || (*flag != "A" && *flag != "B") || !value || (*value != "1" && *value != "10")) {
      return Plain(res, 400, "bad request");
    }
    Report report;
    report.kind = "answer";
    report.hash = UpperHex(*hash);
    report.file = BaseName(*file);
    report.flag = *flag;
    report.value = *value;
    Record(report, res);
  }

  void Monitor(const httplib::Request& req, httplib::Response& res) {
    const auto virus = Single(req, "virus");
    if (!virus || virus->empty() || !IsPlainText(*virus, kMaxVirus)) return Plain(res, 400, "bad request");
    Report report;
    report.kind = "virus";
    // A virus name that IsFingerprint accepts is stored through UpperHex, like the hashes; any
    // other name is stored as sent.
    report.virus = IsFingerprint(*virus) ? UpperHex(*virus) : *virus;
    Record(report, res);
  }

  void Record(const Report& report, httplib::Response& res) {
    // A store that refuses the report, as a read-only replica does, is answered 503.
    if (store.AddReport(report)) return Plain(res, 200, "OK");
    Plain(res, 503, "unavailable");
  }

  void Serve(const std::string& root, std::string relative, bool pages, httplib::Response& res) {
    // For pages, "" becomes "index.html" and "bbs/" becomes "bbs/index.html"; update paths get no
    // index.
    if (pages && (relative.empty() || relative.back() == '/')) relative += "index.html";
    // When ResolveInside yields nothing, the answer is 404, the same as for a missing file.
    const auto file = ResolveInside(root, relative);
    if (!file) return Plain(res, 404, "not found");
    SendFile(res, *file);
  }
};

PeerServer::PeerServer(VerdictStore& store, ServeOptions options)
    : impl_(std::make_unique<Impl>(store, std::move(options))) {}

PeerServer::~PeerServer() = default;

bool PeerServer::Bind(std::string& error) {
  const std::string& host = impl_->options.host;
  // Port 0 lets the system choose: bind_to_any_port returns the chosen port or -1. A failed
  // bind_to_port leaves port at -1, so both failures reach the check below.
  if (impl_->options.port == 0) {
    impl_->port = impl_->http.bind_to_any_port(host);
  } else if (impl_->http.bind_to_port(host, impl_->options.port)) {
    impl_->port = impl_->options.port;
  }
  if (impl_->port <= 0) {
    error = "cannot listen on " + host + ":" + std::to_string(impl_->options.port);
    return false;
  }
  // The socket was captured by the socket-options callback during binding; its queue of pending
  // connections is raised to 1024.
  WidenListenQueue(impl_->listenSocket, 1024);
  return true;
}

int PeerServer::Port() const {
  return impl_->port;
}

void PeerServer::Run() {
  // listen_after_bind blocks in the accept loop until Stop.
  if (impl_->port > 0) impl_->http.listen_after_bind();
}

void PeerServer::Stop() {
  impl_->http.stop();
}

}  // namespace zq::server
