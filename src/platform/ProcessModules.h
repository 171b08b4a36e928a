#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

// The modules of a process as a maps text lists them: the paths of its
// file-backed mappings, each once, in map order. Anonymous and kernel
// mappings ([heap], [vdso], ...) and mappings of deleted files ("(deleted)")
// are left out; the kernel's "\012" for a line break in a name is decoded.
std::vector<std::string> ParseMapsModules(std::string_view maps);

// The ids of the running processes (the numeric entries of /proc), in the
// order /proc lists them; nullopt when /proc cannot be read at all.
std::optional<std::vector<int>> ListProcessIds();

// The modules of one process from /proc/<pid>/maps; nullopt when the process
// cannot be read (it has ended, or belongs to another user and we are not root).
std::optional<std::vector<std::string>> ReadProcessModules(int pid);

}  // namespace zq
