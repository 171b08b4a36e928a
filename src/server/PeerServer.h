#pragma once

#include <memory>
#include <string>

#include "server/VerdictStore.h"

namespace zq::server {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8080;      // 0: any free port (see PeerServer::Port)
  std::string updates;  // folder served under /update/; "" serves nothing there
  std::string pages;    // folder served at / and /bbs/; "" serves nothing there
  int threads = 32;     // request threads; each keep-alive connection holds one
};

// The peer interfaces of the program over HTTP:
//   GET /cloudsafe/ask.asp?Hash=H    "Cloud$" flag "$" description, or 404
//   GET /cloudsafe/answer.asp?Hash=&File=&Flag=A|B&Value=1|10   recorded
//   GET /monitor/?virus=NAME         recorded
//   GET /update/NAME                 a file of the update folder
//   GET / and /bbs/ (and the rest of the pages folder)
// Parameters are checked for form and size; answers never repeat them.
class PeerServer {
 public:
  PeerServer(VerdictStore& store, ServeOptions options);
  ~PeerServer();
  PeerServer(const PeerServer&) = delete;
  PeerServer& operator=(const PeerServer&) = delete;

  // Binds the address; false with `error` set when it cannot.
  bool Bind(std::string& error);
  // The bound port.
  int Port() const;
  // Serves until Stop(); returns at once when not bound.
  void Run();
  // From any thread.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zq::server
