/*
 * Redirects the XDG config and data variables to config/ and data/ under a TempDir for one
 * object's lifetime. The constructor saves their values before setting them; the destructor puts
 * each back or unsets it. Config and Data name files in those folders.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"

namespace zq::test {

// Points XDG_CONFIG_HOME and XDG_DATA_HOME at temporary folders.
class XdgFolders {
 public:
  XdgFolders() {
    Save("XDG_CONFIG_HOME");
    Save("XDG_DATA_HOME");
    ::setenv("XDG_CONFIG_HOME", dir_.Path("config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir_.Path("data").c_str(), 1);
  }
  ~XdgFolders() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  const TempDir& dir() const { return dir_; }
  std::string Config(const std::string& rel) const { return dir_.Path("config/" + rel); }
  std::string Data(const std::string& rel) const { return dir_.Path("data/" + rel); }

 private:
  void Save(const char* name) {
    const char* v = std::getenv(name);
    // nullopt marks an unset variable, distinct from one set to "".
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace zq::test
