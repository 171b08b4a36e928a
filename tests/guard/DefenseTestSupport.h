#pragma once

// What the active defense end-to-end tests share: scripts to start and the
// cloud server's side of a question.
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/http/LoopbackHttpServer.h"

namespace zq::test {

// An executable shell script at `path` that exits 0; `marker` gives it a
// fingerprint of its own.
inline std::string WriteScript(const std::string& path, const std::string& marker) {
  std::ofstream(path) << "#!/bin/sh\n# " << marker << "\nexit 0\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

inline constexpr const char* kCloudQuestionPath = "/cloudsafe/ask.asp";

// From now on the cloud server answers every question with `body`
// ("Cloud$1$remark" lets the start go, "Cloud$0$remark" refuses it).
inline void ServeCloudAnswer(LoopbackHttpServer& server, const std::string& body) {
  HttpReply reply;
  reply.body = body;
  server.Serve(kCloudQuestionPath, reply);
}

// How many questions the cloud server has had so far.
inline int CloudQuestions(const LoopbackHttpServer& server) {
  int n = 0;
  for (const auto& r : server.Requests()) n += r.target.rfind(kCloudQuestionPath, 0) == 0;
  return n;
}

}  // namespace zq::test
