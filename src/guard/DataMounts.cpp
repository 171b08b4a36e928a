/*
 * Lists the mount points of real data filesystems from mountinfo text, one mount per line, in
 * first-seen order without duplicates. Each line is split on single spaces, its filesystem type is
 * taken from the field after the "-" separator, and lines of kernel pseudo filesystems are
 * dropped. The mount point is the fifth field, with its escapes undone.
 */
#include "guard/DataMounts.h"

#include <algorithm>
#include <array>

#include "platform/Drives.h"
#include "platform/FileContent.h"

namespace zq::guard {
namespace {
// Filesystem types whose mounts never hold user data, so their lines are skipped.
constexpr std::array<std::string_view, 20> kPseudo = {
    "proc",    "sysfs",       "cgroup",     "cgroup2", "devpts",     "devtmpfs", "mqueue",
    "debugfs", "tracefs",     "securityfs", "pstore",  "bpf",        "configfs", "fusectl",
    "autofs",  "binfmt_misc", "hugetlbfs",  "nsfs",    "rpc_pipefs", "efivarfs"};

// Each single space ends a field, so "a  b" gives "a", "", "b"; a trailing space adds no empty
// field.
std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < line.size()) {
    const auto end = line.find(' ', pos);
    out.push_back(line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return out;
}
}  // namespace

std::vector<std::string> DataMountPoints(std::string_view mountinfo) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < mountinfo.size()) {
    auto end = mountinfo.find('\n', pos);
    if (end == std::string_view::npos) end = mountinfo.size();
    const auto fields = Split(mountinfo.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root mountpoint options [optional...] - fstype source superopts
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    // Lines too short to have a mount point, or with no type after the dash, are skipped.
    if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end()) continue;
    const std::string_view type = *(dash + 1);
    if (std::find(kPseudo.begin(), kPseudo.end(), type) != kPseudo.end()) continue;
    std::string point = UnescapeMountField(fields[4]);
    if (std::find(out.begin(), out.end(), point) == out.end()) out.push_back(std::move(point));
  }
  return out;
}

std::vector<std::string> DataMountPoints() {
  const auto text = ReadWholeFile("/proc/self/mountinfo");
  // An unreadable file gives the same empty list as a system with no data mounts.
  if (!text) return {};
  return DataMountPoints(*text);
}

}  // namespace zq::guard
