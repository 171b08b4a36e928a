// Helper of the restart test: notes that it runs, waits until the test has
// replaced its file and says go, then restarts itself as an updated ZQ does
// and ends.
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/ProgramFolder.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  zq::ExecutablePath();  // taken at start, as ZQ's main() does
  std::ofstream(folder + "/started") << ::getpid();
  for (int i = 0; i < 1000 && ::access((folder + "/go").c_str(), F_OK) != 0; ++i) ::usleep(10000);
  return zq::StartAfterExit(zq::ExecutablePath()) ? 0 : 1;
}
