#include "toolkit/core/mount_table.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// The drive of a path is the file system the mount table places it on: the
// longest mount point that is the path or one of its folders.
TEST(MountTable, APathIsOnTheLongestMountPointThatHoldsIt)
{
    const std::string table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 0:25 / /tmp rw shared:2 - tmpfs tmpfs rw,size=100k\n"
        "31 30 0:40 / /tmp/card\\040one rw - fuse /dev/fuse rw,user_id=0\n"
        "32 22 0:41 /photos /media/share rw - nfs server:/export rw\n"
        "not a mount line\n";
    const std::vector<zev::mount_entry> mounts = zev::parse_mount_table(table);
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[2].point, "/tmp/card one");
    EXPECT_EQ(mounts[3].root, "/photos");
    EXPECT_EQ(mounts[3].type, "nfs");
    const std::pair<std::string, std::string> rows[] = {
        {"/tmp/card one/a.brush", "/tmp/card one"},
        {"/tmp/card one", "/tmp/card one"},
        {"/tmp/card onex/a.brush", "/tmp"},
        {"/tmp", "/tmp"},
        {"/tmpx/a.brush", "/"},
        {"/media/share/car.jpg", "/media/share"},
        {"/tmp/card one/../a.brush", "/tmp"},
        {"/media/./share/x/../car.jpg", "/media/share"},
        {"/tmp/../../media/share", "/media/share"},
        {"relative/a.brush", ""},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(zev::mount_point_holding(mounts, row.first), row.second) << row.first;
}

// The mount points of an fstab-style table: its second field, escapes undone;
// comments, blank lines, swap and points that are no whole path are passed over.
TEST(MountTable, FstabNamesItsMountPoints)
{
    const std::string fstab = "# /etc/fstab: static file system information.\n"
                              "\n"
                              "UUID=ab12 /               ext4 errors=remount-ro 0 1\n"
                              "  /dev/sdb1\t/srv/card\\040one  vfat noauto 0 0\n"
                              "/swapfile none swap sw 0 0\n"
                              "server:/export /mnt/./share/../nas nfs defaults 0 0\n"
                              "proc proc proc defaults\n"
                              "only-one-field\n";
    const std::vector<std::string> expected{"/", "/srv/card one", "/mnt/nas"};
    EXPECT_EQ(zev::parse_fstab_points(fstab), expected);
}
}  // namespace
