// zq-server: the cloud, update and web peer of 澄岳杀毒 in one process.
#include <iostream>

#include "ServerCommands.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return zq::RunServerCommand(args, std::cout, std::cerr);
}
