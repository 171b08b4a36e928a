#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/PeCheck.h"
#include "support/PeBuilder.h"
#include "support/SignatureWriter.h"
#include "support/TempDir.h"

namespace zq::bench {

// The tree a benchmark scans when it is given no paths: 2,000 files in 20
// folders, every hundredth a PE file whose second section the signature
// files of `home` list, the rest plain data of a few kilobytes.
struct DemoTree {
  DemoTree() {
    test::SignatureWriter signatures(home.path());
    signatures.CreateAll();
    for (int i = 0; i < 2000; ++i) {
      const std::string name = "d" + std::to_string(i % 20) + "/f" + std::to_string(i);
      if (i % 100 == 0) {
        test::PeBuilder pe;
        pe.AddSection(".text", "code " + std::to_string(i)).AddSection(".virus", "body " + std::to_string(i));
        const std::string path = files.Write(name + ".exe", pe.Build());
        if (const auto sections = ExamineSections(path); sections && sections->size() == 2) {
          signatures.Add(sections->at(1).key, "Demo.Virus." + std::to_string(i));
        }
      } else {
        files.Write(name + ".dat", std::string(1024 + (i * 37) % 8192, 'x'));
      }
    }
  }
  test::TempDir home;
  test::TempDir files;
};

// Without paths, a DemoTree to scan: its files become the one path and its
// program folder the home. Null when paths were given.
inline std::unique_ptr<DemoTree> DemoTreeWhenNoPaths(std::vector<std::string>& paths, std::string& home) {
  if (!paths.empty()) return nullptr;
  auto demo = std::make_unique<DemoTree>();
  home = demo->home.path();
  paths.push_back(demo->files.path());
  std::printf("(no paths given: a tree of 2000 files, 20 infected, in %s)\n", demo->files.path().c_str());
  return demo;
}

}  // namespace zq::bench
