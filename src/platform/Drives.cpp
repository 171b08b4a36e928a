/*
 * Turns the text of /proc/self/mountinfo into the list of drives to offer and the set of every
 * mount point. ParseMountInfo splits each line into a MountEntry, dropping malformed lines.
 * ParseMountTable then records each mount point once, in first-seen order, and keeps at most one
 * drive per point, the last mount. It skips mounts that hold no user files and types the rest by
 * file system and place. LocalMountTable adds the sysfs removable test and drops drives whose
 * mount point is not a folder. ReadMountTable applies all of this to the running system.
 */
#include "platform/Drives.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/FileContent.h"

namespace zq {
namespace {

// Kernel interfaces, not storage: never drives.
constexpr std::array<std::string_view, 22> kPseudoTypes = {
    "proc",      "sysfs",      "cgroup",     "cgroup2",  "devpts",    "devtmpfs", "mqueue", "debugfs",
    "tracefs",   "securityfs", "pstore",     "bpf",      "configfs",  "fusectl",  "autofs", "binfmt_misc",
    "hugetlbfs", "nsfs",       "rpc_pipefs", "efivarfs", "selinuxfs", "nfsd"};

// These are checked first in TypeOf, so a network mount is Network wherever it is mounted.
constexpr std::array<std::string_view, 12> kNetworkTypes = {"nfs",   "nfs4",      "cifs",           "smb3",
                                                            "smbfs", "sshfs",     "fuse.sshfs",     "9p",
                                                            "ceph",  "glusterfs", "fuse.glusterfs", "afs"};

// Only mounts strictly below these count, so a mount on "/mnt" itself is not made Removable by
// place.
constexpr std::array<std::string_view, 3> kRemovableRoots = {"/media", "/run/media", "/mnt"};

// Where the system keeps kernel and service state in memory (a cgroup tree,
// runtime folders, masked /proc entries): no user files.
constexpr std::array<std::string_view, 3> kStateRoots = {"/sys", "/proc", "/run"};

template <size_t N>
bool OneOf(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Runs of blanks produce no empty fields: "a  b" gives "a" and "b". Tabs are not split on, since
// the kernel writes them escaped.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t end = std::min(line.find(' ', pos), line.size());
    if (end > pos) out.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// The whole text must be digits that fit an unsigned: "8x", "" and out-of-range values all fail.
bool ParseNumber(std::string_view text, unsigned& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// A strict prefix followed by '/': "/run/user" is under "/run", but "/run" and "/runx" are not.
bool UnderFolder(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

// Pseudo types never count as drives; tmpfs and ramfs are dropped only at or below the state
// roots, so a tmpfs on /tmp stays a RamDisk drive.
bool HoldsNoUserFiles(const MountEntry& mount) {
  if (OneOf(kPseudoTypes, mount.fsType)) return true;
  if (mount.fsType != "tmpfs" && mount.fsType != "ramfs") return false;
  for (const std::string_view root : kStateRoots) {
    if (mount.mountPoint == root || UnderFolder(mount.mountPoint, root)) return true;
  }
  return false;
}

// Type wins over place: an nfs mount under /media is Network. For "/dev/sdb1" on "/media/u/stick",
// the place alone gives Removable and isRemovable is not asked. An empty isRemovable is skipped.
DriveType TypeOf(const MountEntry& mount, const RemovableTest& isRemovable) {
  const std::string_view type = mount.fsType;
  if (OneOf(kNetworkTypes, type)) return DriveType::Network;
  if (type == "iso9660" || type == "udf") return DriveType::CdRom;
  if (type == "tmpfs" || type == "ramfs") return DriveType::RamDisk;
  const bool blockBacked = mount.source.rfind("/dev/", 0) == 0;
  if (blockBacked) {
    for (const std::string_view root : kRemovableRoots) {
      if (UnderFolder(mount.mountPoint, root)) return DriveType::Removable;
    }
    if (isRemovable && isRemovable(mount)) return DriveType::Removable;
  }
  return DriveType::Fixed;
}

// A first byte of '1' means removable and anything else not; an unreadable or empty file gives
// nullopt so the caller can fall back.
std::optional<bool> ReadRemovableFlag(const std::string& path) {
  const auto text = ReadWholeFile(path, 64);
  if (!text || text->empty()) return std::nullopt;
  return (*text)[0] == '1';
}

}  // namespace

// A backslash followed by exactly three octal digits becomes one byte ("\040" gives a blank); any
// other backslash is kept as it is.
std::string UnescapeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view d = field.substr(i + 1, 3);
      if (std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out.push_back(static_cast<char>((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<MountEntry> ParseMountInfo(std::string_view mountinfo) {
  std::vector<MountEntry> out;
  size_t pos = 0;
  while (pos < mountinfo.size()) {
    const size_t end = std::min(mountinfo.find('\n', pos), mountinfo.size());
    const auto fields = SplitFields(mountinfo.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    const auto dash = std::find(fields.begin() + std::min<size_t>(fields.size(), 6), fields.end(), "-");
    // At least the separator, fstype and source must follow; super options may be missing.
    if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 3) continue;
    MountEntry entry;
    const std::string_view device = fields[2];
    const size_t colon = device.find(':');
    // "8:17" gives major 8 and minor 17; a line whose device field does not parse is dropped.
    if (colon == std::string_view::npos || !ParseNumber(device.substr(0, colon), entry.major) ||
        !ParseNumber(device.substr(colon + 1), entry.minor)) {
      continue;
    }
    entry.mountPoint = UnescapeMountField(fields[4]);
    if (entry.mountPoint.empty() || entry.mountPoint.front() != '/') continue;
    entry.fsType = UnescapeMountField(*(dash + 1));
    entry.source = UnescapeMountField(*(dash + 2));
    out.push_back(std::move(entry));
  }
  return out;
}

// The old drive on a point is erased before the user-file test, so a proc mounted over /mnt/x
// leaves no drive there while /mnt/x stays in mountPoints.
MountTable ParseMountTable(std::string_view mountinfo, const RemovableTest& isRemovable) {
  MountTable table;
  for (const MountEntry& mount : ParseMountInfo(mountinfo)) {
    if (std::find(table.mountPoints.begin(), table.mountPoints.end(), mount.mountPoint) ==
        table.mountPoints.end()) {
      table.mountPoints.push_back(mount.mountPoint);
    }
    // A later mount on the same point hides the earlier one.
    std::erase_if(table.drives, [&](const Drive& d) { return d.mountPoint == mount.mountPoint; });
    if (HoldsNoUserFiles(mount)) continue;
    table.drives.push_back({mount.mountPoint, TypeOf(mount, isRemovable)});
  }
  return table;
}

// With major 8 and minor 17 the path is /sys/dev/block/8:17; with major 0 and source "/dev/sda2"
// it is /sys/class/block/sda2. A last segment that is empty, "." or ".." gives false.
bool IsRemovableBlockDevice(const MountEntry& mount) {
  // A filesystem on an anonymous device (btrfs, say) reports major 0; sysfs
  // knows its device by the source's name instead.
  std::string device;
  if (mount.major != 0) {
    device = "/sys/dev/block/" + std::to_string(mount.major) + ":" + std::to_string(mount.minor);
  } else {
    const size_t slash = mount.source.rfind('/');
    const std::string name = mount.source.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty() || name == "." || name == "..") return false;
    device = "/sys/class/block/" + name;
  }
  // A partition has no flag of its own: the disk it belongs to has.
  if (const auto flag = ReadRemovableFlag(device + "/removable")) return *flag;
  // For a partition, "/.." reaches the parent disk's folder; with no answer there either, the
  // device counts as fixed.
  return ReadRemovableFlag(device + "/../removable").value_or(false);
}

// A stat failure keeps the drive, and only a mount point that stats as a non-folder is removed.
MountTable LocalMountTable(std::string_view mountinfo) {
  MountTable table = ParseMountTable(mountinfo, IsRemovableBlockDevice);
  // A file can be mounted over a file (containers do so for /etc/hosts): it
  // stays a boundary, but a drive is a folder to walk. One that cannot be
  // looked at is kept; its walk simply finds nothing.
  std::erase_if(table.drives, [](const Drive& drive) {
    struct stat st {};
    return ::stat(drive.mountPoint.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  });
  return table;
}

MountTable ReadMountTable() {
  const auto text = ReadWholeFile("/proc/self/mountinfo");
  if (!text) return {};
  return LocalMountTable(*text);
}

}  // namespace zq
