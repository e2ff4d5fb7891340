// The mount table the kernel keeps for this process (/proc/self/mountinfo):
// which file system holds a path. Read from the kernel's own record, it
// never waits on a drive, however stuck a share is.
#pragma once

#include <string>
#include <vector>

namespace zev
{
struct mount_entry
{
    std::string root;   // the folder of the file system shown at the point
    std::string point;  // where it is mounted
    std::string type;
    std::string options;  // the file system's own
};

// The lines of a mount table, blanks and the like in its paths unescaped;
// lines that are not one are passed over.
std::vector<mount_entry> parse_mount_table(const std::string& text);

// The mount points a table in the form of /etc/fstab names (its second
// field, blanks and the like unescaped, "." and ".." taken away as written);
// comments, swap and other entries without a whole path are passed over.
std::vector<std::string> parse_fstab_points(const std::string& text);

// The mount point of the file system that holds a whole path (the longest
// point listed that is the path or a folder of it); empty when none is.
// "." and ".." are taken away as written; links are not followed (that would
// ask the drive): a link to another drive counts as where it is.
std::string mount_point_holding(const std::vector<mount_entry>& table, const std::string& whole_path);

// A text the kernel writes (/proc, /sys): a few lines, read as it comes up
// to a cap no table of a running system reaches; empty when unreadable.
std::string read_kernel_text(const std::string& path);
}  // namespace zev
