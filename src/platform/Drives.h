#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

// What kind of storage a drive is; decides its icon in the folder dialog.
enum class DriveType { Removable, Fixed, Network, CdRom, RamDisk };

// One line of /proc/self/mountinfo, the fields the drive list needs. Octal
// escapes of the kernel (\040 for a blank) are decoded.
struct MountEntry {
  std::string mountPoint;
  std::string fsType;
  std::string source;  // "/dev/sdb1" for a block device, "server:/export" for nfs, ...
  unsigned major = 0;
  unsigned minor = 0;
};

// A mounted file system that holds user data; the text shown for it is its
// mount point.
struct Drive {
  std::string mountPoint;
  DriveType type = DriveType::Fixed;
};

// The drives of the machine and every mount point (pseudo file systems
// included): a walk of one drive must not cross into any other mount.
struct MountTable {
  std::vector<Drive> drives;  // in mount order, each mount point once (the last mount wins)
  std::vector<std::string>
      mountPoints;  // every mount point, each once, without trailing separator ("/" stays)
};

// Whether the block device behind a mount is removable (a USB stick, an SD card).
using RemovableTest = std::function<bool(const MountEntry& mount)>;

// The lines of a mountinfo text; malformed lines are left out.
std::vector<MountEntry> ParseMountInfo(std::string_view mountinfo);

// The drive table of a mountinfo text. Pseudo file systems (proc, sysfs,
// cgroup, devpts, devtmpfs, ...) are no drives, nor is a tmpfs or ramfs at or
// under /sys, /proc or /run. Types: nfs, cifs, smb3,
// sshfs, 9p and the like are Network; iso9660 and udf CdRom; tmpfs and ramfs
// RamDisk; a block-backed mount is Removable when `isRemovable` says so or
// when it is mounted under /media, /run/media or /mnt, else Fixed; any other
// data file system (overlay, zfs, fuse) is Fixed. No cap on the number.
MountTable ParseMountTable(std::string_view mountinfo, const RemovableTest& isRemovable);

// sysfs's answer for the device of a mount (/sys/dev/block/MAJ:MIN/removable,
// or that of the disk a partition belongs to); false when it cannot be told.
bool IsRemovableBlockDevice(const MountEntry& mount);

// The table of a mountinfo text of this machine: sysfs tells removable
// devices, and a file mounted over a file is a mount point but no drive.
MountTable LocalMountTable(std::string_view mountinfo);

// LocalMountTable of /proc/self/mountinfo; empty when it cannot be read.
MountTable ReadMountTable();

// A field of /proc/self/mountinfo as the kernel meant it: blanks, tabs,
// newlines and backslashes are written there as \ooo.
std::string UnescapeMountField(std::string_view field);

}  // namespace zq
