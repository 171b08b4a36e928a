/*
 * Checks how mountinfo text becomes a MountTable. Every parsed mount goes into mountPoints as a
 * boundary for walks, and only those that can hold user files also become drives, each with a
 * DriveType. Line builds lines in the kernel's format, and the sysfs removable query is passed in
 * as a callback so each test decides its answer. The cases cover the type rules, the order and
 * replacement of mounts on the same point, escaped and malformed lines, the raw ParseMountInfo
 * fields, the live table and the file checks made by LocalMountTable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Drives.h"
#include "support/TempDir.h"

namespace zq {
namespace {

// A mountinfo line as the kernel writes it.
std::string Line(const std::string& device, const std::string& point, const std::string& type,
                 const std::string& source, const std::string& optional = "shared:1") {
  // The fields are mount id, parent id, major:minor, root, mount point, options, optional fields,
  // the "-" separator, type, source and super options; Line("8:1", "/", "ext4", "/dev/sda1") gives
  // "36 25 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw".
  return "36 25 " + device + " / " + point + " rw,relatime " + optional + " - " + type + " " + source +
         " rw\n";
}

// A single mount line and its expected outcome; type is only checked when shown is true.
struct DriveCase {
  const char* name;
  std::string line;
  bool shown;
  DriveType type;
};

// The cases pin down path matching by whole components: /runner is not /run and /media2 is not
// /media, while /mnt counts as removable only below it.
TEST(DrivesTest, EachMountIsADriveOfItsTypeOrNoDriveAtAll) {
  const std::vector<DriveCase> cases = {
      {"root disk", Line("8:1", "/", "ext4", "/dev/sda1"), true, DriveType::Fixed},
      {"btrfs subvolume", Line("0:33", "/home", "btrfs", "/dev/nvme0n1p2"), true, DriveType::Fixed},
      {"nfs", Line("0:50", "/srv/share", "nfs4", "server:/export"), true, DriveType::Network},
      {"cifs", Line("0:51", "/net/w", "cifs", "//host/share"), true, DriveType::Network},
      {"sshfs", Line("0:52", "/home/u/remote", "fuse.sshfs", "u@host:"), true, DriveType::Network},
      {"9p", Line("0:53", "/mnt/host", "9p", "hostshare"), true, DriveType::Network},
      {"cd", Line("11:0", "/media/cdrom", "iso9660", "/dev/sr0"), true, DriveType::CdRom},
      {"dvd", Line("11:0", "/srv/dvd", "udf", "/dev/sr0"), true, DriveType::CdRom},
      {"tmpfs", Line("0:26", "/tmp", "tmpfs", "tmpfs"), true, DriveType::RamDisk},
      {"ramfs", Line("0:27", "/ram", "ramfs", "ramfs"), true, DriveType::RamDisk},
      {"shared memory", Line("0:30", "/dev/shm", "tmpfs", "shm"), true, DriveType::RamDisk},
      {"/runner is not /run", Line("0:31", "/runner", "tmpfs", "tmpfs"), true, DriveType::RamDisk},
      // Kernel and service state on tmpfs holds no user files.
      {"tmpfs cgroup hierarchy", Line("0:32", "/sys/fs/cgroup", "tmpfs", "tmpfs"), false, DriveType::Fixed},
      {"/run", Line("0:33", "/run", "tmpfs", "tmpfs"), false, DriveType::Fixed},
      {"a user's runtime folder", Line("0:34", "/run/user/1000", "tmpfs", "tmpfs"), false, DriveType::Fixed},
      {"masked /proc entry", Line("0:35", "/proc/acpi", "tmpfs", "tmpfs"), false, DriveType::Fixed},
      {"usb under /media", Line("8:17", "/media/u/STICK", "vfat", "/dev/sdb1"), true, DriveType::Removable},
      {"usb under /run/media", Line("8:17", "/run/media/u/STICK", "exfat", "/dev/sdb1"), true,
       DriveType::Removable},
      {"disk under /mnt", Line("8:33", "/mnt/backup", "ext4", "/dev/sdc1"), true, DriveType::Removable},
      {"sysfs says removable", Line("8:49", "/data/card", "vfat", "/dev/sdd1"), true, DriveType::Removable},
      {"/mnt itself", Line("8:33", "/mnt", "ext4", "/dev/sdc1"), true, DriveType::Fixed},
      {"/media2 is not /media", Line("8:34", "/media2", "ext4", "/dev/sdc2"), true, DriveType::Fixed},
      {"overlay root", Line("0:40", "/", "overlay", "overlay"), true, DriveType::Fixed},
      {"proc", Line("0:22", "/proc", "proc", "proc"), false, DriveType::Fixed},
      {"sysfs", Line("0:21", "/sys", "sysfs", "sysfs"), false, DriveType::Fixed},
      {"cgroup2", Line("0:28", "/sys/fs/cgroup", "cgroup2", "cgroup2"), false, DriveType::Fixed},
      {"devpts", Line("0:24", "/dev/pts", "devpts", "devpts"), false, DriveType::Fixed},
      {"devtmpfs", Line("0:5", "/dev", "devtmpfs", "udev"), false, DriveType::Fixed},
      {"mqueue", Line("0:20", "/dev/mqueue", "mqueue", "mqueue"), false, DriveType::Fixed},
      {"debugfs", Line("0:7", "/sys/kernel/debug", "debugfs", "debugfs"), false, DriveType::Fixed},
      {"binfmt", Line("0:45", "/proc/sys/fs/binfmt_misc", "binfmt_misc", "binfmt_misc"), false,
       DriveType::Fixed},
      {"autofs", Line("0:44", "/proc/sys/fs/binfmt_misc", "autofs", "systemd-1"), false, DriveType::Fixed},
      {"hugetlbfs", Line("0:29", "/dev/hugepages", "hugetlbfs", "hugetlbfs"), false, DriveType::Fixed},
      {"nsfs", Line("0:4", "/run/netns/x", "nsfs", "nsfs"), false, DriveType::Fixed},
      {"fusectl", Line("0:46", "/sys/fs/fuse/connections", "fusectl", "fusectl"), false, DriveType::Fixed},
  };
  // Only the device 8:49 answers "removable" from sysfs.
  const RemovableTest removable = [](const MountEntry& m) { return m.major == 8 && m.minor == 49; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is parsed on its own, so the single line must yield exactly one mount point.
    const MountTable table = ParseMountTable(c.line, removable);
    ASSERT_EQ(table.mountPoints.size(), 1u);  // every mount is a boundary for walks
    if (!c.shown) {
      EXPECT_TRUE(table.drives.empty());
      continue;
    }
    ASSERT_EQ(table.drives.size(), 1u);
    // The shown drive and the only boundary name the same mount point.
    EXPECT_EQ(table.drives[0].mountPoint, table.mountPoints[0]);
    EXPECT_EQ(table.drives[0].type, c.type);
  }
}

TEST(DrivesTest, SysfsIsAskedOnlyAboutBlockDevices) {
  std::vector<std::string> asked;
  const RemovableTest removable = [&](const MountEntry& m) {
    asked.push_back(m.mountPoint);
    return true;
  };
  const MountTable table =
      ParseMountTable(Line("8:1", "/", "ext4", "/dev/sda1") + Line("0:26", "/tmp", "tmpfs", "tmpfs") +
                          Line("0:50", "/n", "nfs", "h:/e") + Line("0:60", "/z", "zfs", "pool/data"),
                      removable);
  // Only the root, device 8:1, reaches the callback; tmpfs, nfs and zfs, on devices with major 0,
  // are never asked.
  EXPECT_EQ(asked, std::vector<std::string>{"/"});
  ASSERT_EQ(table.drives.size(), 4u);
  // The callback's true answer makes even the root disk Removable, while zfs, never asked, stays
  // Fixed.
  EXPECT_EQ(table.drives[0].type, DriveType::Removable);
  EXPECT_EQ(table.drives[3].type, DriveType::Fixed);
}

TEST(DrivesTest, MountOrderIsKeptWithoutCapAndALaterMountOnTheSamePointWins) {
  std::string text = Line("8:1", "/", "ext4", "/dev/sda1");
  for (int i = 0; i < 30; ++i)
    text += Line("0:" + std::to_string(100 + i), "/d" + std::to_string(i), "tmpfs", "tmpfs");
  text += Line("8:17", "/d3", "ext4", "/dev/sdb1");  // mounted over the tmpfs at /d3
  text += Line("0:22", "/d4", "proc", "proc");       // hides the data mount below it

  // With a null callback no sysfs answer is available, so /d3 on 8:17 can only be typed by its
  // path, and that makes it Fixed.
  const MountTable table = ParseMountTable(text, nullptr);

  ASSERT_EQ(table.drives.size(), 30u);  // "/" and 31 mounts on 30 points, one now proc
  EXPECT_EQ(table.drives.front().mountPoint, "/");
  // The remount of /d3 replaces the tmpfs entry, and its drive moves to the place of the later
  // mount, at the end.
  EXPECT_EQ(table.drives.back().mountPoint, "/d3");
  EXPECT_EQ(table.drives.back().type, DriveType::Fixed);
  // Each remounted point stays a single entry in mountPoints, and the proc mount on /d4 removes
  // its drive while keeping its boundary.
  EXPECT_EQ(table.mountPoints.size(), 31u);
  for (const auto& drive : table.drives) EXPECT_NE(drive.mountPoint, "/d4");
}

TEST(DrivesTest, EscapedBlanksAreDecodedAndMalformedLinesLeftOut) {
  const std::string text = Line("8:17", "/media/u/My\\040Stick", "vfat", "/dev/sdb1") +
                           "garbage line\n"
                           "36 25 8:1 / /x rw - ext4\n"                      // no source
                           "36 25 x:y / /y rw - ext4 /dev/sda1 rw\n"         // bad device
                           "36 25 8:1 / relative rw - ext4 /dev/sda1 rw\n"   // not a path
                           "36 25 8:1 / /tab\\011x rw - ext4 /dev/sda1 rw";  // no final newline
  const MountTable table = ParseMountTable(text, nullptr);
  ASSERT_EQ(table.drives.size(), 2u);
  // \040 is decoded as a space and \011 as a tab, as mountinfo escapes blanks in octal.
  EXPECT_EQ(table.drives[0].mountPoint, "/media/u/My Stick");
  // The last line is parsed though it has no newline; the four bad lines between are dropped.
  EXPECT_EQ(table.drives[1].mountPoint, "/tab\tx");
}

TEST(DrivesTest, ParseMountInfoReadsOptionalFieldsOfAnyNumber) {
  const auto entries = ParseMountInfo(
      "36 25 8:1 / / rw,relatime shared:1 master:2 propagate_from:3 - ext4 /dev/sda1 rw\n"
      "37 25 259:3 / /boot rw - vfat /dev/nvme0n1p1 rw\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].fsType, "ext4");
  EXPECT_EQ(entries[0].source, "/dev/sda1");
  // The device field splits at the colon into major 259 and minor 3.
  EXPECT_EQ(entries[1].major, 259u);
  EXPECT_EQ(entries[1].minor, 3u);
  EXPECT_EQ(entries[1].mountPoint, "/boot");
}

TEST(DrivesTest, ThisMachinesTableHasMountsAndNoKernelInterfacesAsDrives) {
  // Reads the real table of the machine running the test, so only facts true on any Linux system
  // are checked.
  const MountTable table = ReadMountTable();
  ASSERT_FALSE(table.mountPoints.empty());
  for (const auto& drive : table.drives) {
    EXPECT_NE(drive.mountPoint, "/proc");
    EXPECT_NE(drive.mountPoint, "/sys");
  }
}

TEST(DrivesTest, AFileMountedOverAFileIsABoundaryButNoDrive) {
  test::TempDir dir;
  const std::string file = dir.Write("hosts", "127.0.0.1 localhost\n");
  const std::string folder = dir.Path("data");
  std::filesystem::create_directory(folder);
  const MountTable table =
      LocalMountTable(Line("8:1", file, "ext4", "/dev/sda1") + Line("8:1", folder, "ext4", "/dev/sda1") +
                      Line("8:1", dir.Path("gone"), "ext4", "/dev/sda1"));
  // The file is left out of drives but, like the others, stays a boundary.
  ASSERT_EQ(table.drives.size(), 2u);
  EXPECT_EQ(table.drives[0].mountPoint, folder);
  EXPECT_EQ(table.drives[1].mountPoint, dir.Path("gone"));  // cannot be looked at: kept
  EXPECT_EQ(table.mountPoints.size(), 3u);
}

}  // namespace
}  // namespace zq
