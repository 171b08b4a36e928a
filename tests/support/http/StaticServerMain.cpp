// zq-static-server DIR PORTFILE: serves every file below DIR under /update/
// on 127.0.0.1, as a plain static web server would, and writes its port to
// PORTFILE. Files are read at start. Runs until it is killed.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/http/LoopbackHttpServer.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  namespace fs = std::filesystem;
  zq::test::LoopbackHttpServer server;
  for (const auto& entry : fs::recursive_directory_iterator(argv[1])) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    zq::test::HttpReply reply;
    reply.body = bytes.str();
    server.Serve("/update/" + fs::relative(entry.path(), argv[1]).string(), reply);
  }
  std::ofstream(std::string(argv[2]) + ".tmp") << server.port() << "\n";
  fs::rename(std::string(argv[2]) + ".tmp", argv[2]);
  while (true) ::pause();
}
