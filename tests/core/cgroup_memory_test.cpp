/*
 * Checks how a control group's memory limit and remaining room are found and how they narrow the
 * memory status. The first three tests write imitation /proc and /sys/fs/cgroup files into a
 * temporary folder and pass that folder as the root, so their figures do not depend on the
 * machine. The last one makes a real group, forks a child that moves into it and gets the child's
 * figures back through a pipe; it skips itself where the group cannot be made, limited or entered.
 */
#include "toolkit/core/cgroup_memory.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "toolkit/core/misc.h"

namespace
{
constexpr uint64_t mib = 1024 * 1024;

// A folder laid out like the files the kernel shows: /proc/self/... and
// the mounted hierarchies below it.
class system_tree
{
public:
    // A constructor cannot use the ASSERT macros, which return from the function, so a failure
    // here is recorded and the test goes on.
    system_tree() { EXPECT_TRUE(folder.isValid()); }

    // The path must begin with a slash, as it is joined to the root as it stands. An existing file
    // is replaced, and the temporary stream closes at the end of its statement, so a reader called
    // next finds the whole text.
    void write(const std::string& path, const std::string& text)
    {
        const std::string full = root() + path;
        // A stream does not make missing folders, so they are made first.
        QDir().mkpath(QString::fromStdString(full.substr(0, full.rfind('/'))));
        std::ofstream(full, std::ios::binary) << text;
    }
    std::string root() const { return folder.path().toStdString(); }

    // A second-version group: memory.max ("max" or bytes), memory.current
    // and the inactive file cache of memory.stat.
    void unified_group(const std::string& folder_path, const std::string& max, uint64_t current,
                       uint64_t inactive_file = 0)
    {
        write(folder_path + "/memory.max", max + "\n");
        write(folder_path + "/memory.current", std::to_string(current) + "\n");
        write(folder_path + "/memory.stat",
              "anon 1\nfile 2\ninactive_file " + std::to_string(inactive_file) + "\nactive_file 3\n");
    }
    // Cached files go into total_inactive_file while inactive_file stays 0, so a reader that took
    // the wrong field would miss the cache.
    void first_version_group(const std::string& folder_path, uint64_t limit, uint64_t usage,
                             uint64_t total_inactive_file = 0)
    {
        write(folder_path + "/memory.limit_in_bytes", std::to_string(limit) + "\n");
        write(folder_path + "/memory.usage_in_bytes", std::to_string(usage) + "\n");
        write(folder_path + "/memory.stat",
              "cache 5\ninactive_file 0\ntotal_inactive_file " + std::to_string(total_inactive_file) + "\n");
    }

private:
    QTemporaryDir folder;
};

// In each line the fourth field is the mounted root, the fifth the mount point, and the file
// system's type follows the lone dash.
const char unified_mountinfo[] =
    "22 1 0:21 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "30 22 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";

// Several hierarchies lie side by side here, and the one to choose is the cgroup mount whose last
// options name memory.
const char first_version_mountinfo[] =
    "22 1 0:21 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// This is 2^63 - 4096, the figure the kernel shows for a first-version group without a limit.
const std::string v1_unlimited = "9223372036854771712";
}  // namespace

TEST(CgroupMemory, UnifiedHierarchyTakesTheTightestAncestor)
{
    struct layout
    {
        const char* what;
        std::string leaf_max, parent_max;
        uint64_t leaf_current, parent_current, leaf_inactive;
        std::optional<zev::cgroup_memory> expected;
    };
    // Room is the limit less the use, with inactive file cache not counted as used: 2048 - 500 =
    // 1548 in the first case and 2048 - (1500 - 1000) = 1548 in the third. In the second the limit
    // comes from the leaf and the room from the parent, 3072 - 2900 = 172, so the two figures may
    // belong to different groups.
    const layout cases[] = {
        {"the leaf limits", std::to_string(2048 * mib), "max", 500 * mib, 900 * mib, 0,
         zev::cgroup_memory{2048 * mib, 1548 * mib}},
        // The user's scope is full with other programs: its room is smaller
        // than the leaf's own.
        {"the parent has less room", std::to_string(2048 * mib), std::to_string(3072 * mib), 500 * mib, 2900 * mib,
         0, zev::cgroup_memory{2048 * mib, 172 * mib}},
        {"file cache counts as room", std::to_string(2048 * mib), "max", 1500 * mib, 1500 * mib, 1000 * mib,
         zev::cgroup_memory{2048 * mib, 1548 * mib}},
        {"used past the limit leaves none", std::to_string(1024 * mib), "max", 1100 * mib, 1100 * mib, 0,
         zev::cgroup_memory{1024 * mib, 0}},
        {"no limit anywhere", "max", "max", 500 * mib, 900 * mib, 0, std::nullopt},
    };
    for (const layout& item : cases)
    {
        SCOPED_TRACE(item.what);
        // A new tree for each case, so no file of the case before is left to be read.
        system_tree tree;
        tree.write("/proc/self/mountinfo", unified_mountinfo);
        tree.write("/proc/self/cgroup", "0::/user.slice/user-1000.slice/app.scope\n");
        tree.unified_group("/sys/fs/cgroup/user.slice/user-1000.slice/app.scope", item.leaf_max, item.leaf_current,
                           item.leaf_inactive);
        tree.unified_group("/sys/fs/cgroup/user.slice/user-1000.slice", item.parent_max, item.parent_current);
        tree.unified_group("/sys/fs/cgroup/user.slice", "max", 4000 * mib);
        // The root group has no limit files at all.
        const std::optional<zev::cgroup_memory> found = zev::read_cgroup_memory(tree.root());
        // Must be fatal: the comparisons below read the expected value whenever something was
        // found, which is right only if both agree here.
        ASSERT_EQ(found.has_value(), item.expected.has_value());
        if (found)
        {
            EXPECT_EQ(found->limit, item.expected->limit);
            EXPECT_EQ(found->room, item.expected->room);
        }
    }
}

TEST(CgroupMemory, FirstVersionHierarchyAndMountsOfOneGroup)
{
    {
        SCOPED_TRACE("hybrid layout: the memory hierarchy beside others");
        system_tree tree;
        tree.write("/proc/self/mountinfo", first_version_mountinfo);
        // The memory line alone gives the path to follow; the other two name the root of their
        // hierarchies.
        tree.write("/proc/self/cgroup", "5:cpu,cpuacct:/\n4:memory:/runner/job7\n0::/\n");
        tree.first_version_group("/sys/fs/cgroup/memory/runner/job7", 2048 * mib, 1800 * mib, 300 * mib);
        // Both ancestors use more than the leaf's limit but are unlimited themselves, so they must
        // not reduce the room.
        tree.first_version_group("/sys/fs/cgroup/memory/runner", std::stoull(v1_unlimited), 5000 * mib);
        tree.first_version_group("/sys/fs/cgroup/memory", std::stoull(v1_unlimited), 9000 * mib);
        const std::optional<zev::cgroup_memory> found = zev::read_cgroup_memory(tree.root());
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->limit, 2048 * mib);
        // 2048 - (1800 - 300) = 548.
        EXPECT_EQ(found->room, 548 * mib);
    }
    // One group of 100 MiB with 40 used, seen through different mounts.
    struct mount_case
    {
        const char* what;
        const char* mountinfo;
        const char* cgroup;
        const char* folder;  // where the group's files lie
        bool unified;
        bool found;
    };
    // In the first case the mounted root /docker/abc has to be taken off the group's path, which
    // leaves the mount point itself. In the second, \040 is the octal form of a blank, to be
    // turned back before /a is added.
    const mount_case cases[] = {
        // A container sees its own group mounted at the mount point, while
        // /proc/self/cgroup names it from the host's root.
        {"a container's own group mounted",
         "35 31 0:32 /docker/abc /sys/fs/cgroup/memory ro,nosuid - cgroup cgroup rw,memory\n",
         "4:memory:/docker/abc\n", "/sys/fs/cgroup/memory", false, true},
        {"a mount point with a blank, escaped", "30 22 0:26 / /cg\\040root rw - cgroup2 cgroup2 rw\n", "0::/a\n",
         "/cg root/a", true, true},
        {"nothing mounted, nothing read", "22 1 0:21 / / rw,relatime - ext4 /dev/sda1 rw\n", "0::/a\n",
         "/sys/fs/cgroup/a", true, false},
    };
    for (const mount_case& item : cases)
    {
        SCOPED_TRACE(item.what);
        system_tree tree;
        tree.write("/proc/self/mountinfo", item.mountinfo);
        tree.write("/proc/self/cgroup", item.cgroup);
        // The files are written even for the case without a mount, so a reader that assumed the
        // usual mount point would find them and fail the test.
        if (item.unified)
            tree.unified_group(item.folder, std::to_string(100 * mib), 40 * mib);
        else
            tree.first_version_group(item.folder, 100 * mib, 40 * mib);
        const std::optional<zev::cgroup_memory> found = zev::read_cgroup_memory(tree.root());
        ASSERT_EQ(found.has_value(), item.found);
        if (found)
        {
            EXPECT_EQ(found->room, 60 * mib);
        }
    }
}

// Every budget of the program reads through the memory status: in a group
// smaller than the machine the group's figures win.
TEST(CgroupMemory, MemoryStatusIsTheSmallerOfMachineAndGroup)
{
    system_tree tree;
    tree.write("/proc/meminfo", "MemTotal:       20000000 kB\nMemAvailable:   18000000 kB\n");
    tree.write("/proc/self/statm", "1000 250 30 4 0 500 0\n");
    tree.write("/proc/self/mountinfo", unified_mountinfo);
    tree.write("/proc/self/cgroup", "0::/ci\n");
    tree.unified_group("/sys/fs/cgroup/ci", std::to_string(2048 * mib), 1024 * mib);
    // The machine has about 19 GiB, so both figures come from the group: a total of 2048 and 2048
    // - 1024 = 1024 available.
    zev::memory_status status = zev::read_memory_status(tree.root());
    EXPECT_EQ(status.total_physical, 2048 * mib);
    EXPECT_EQ(status.available_physical, 1024 * mib);

    // A machine with less than the group allows keeps its own figures.
    tree.write("/proc/meminfo", "MemTotal:        1048576 kB\nMemAvailable:     524288 kB\n");
    // The second read must see the rewritten file: 1048576 kB is 1024 MiB and 524288 kB is 512
    // MiB, each below the group's figure.
    status = zev::read_memory_status(tree.root());
    EXPECT_EQ(status.total_physical, 1024 * mib);
    EXPECT_EQ(status.available_physical, 512 * mib);
}

namespace
{
// Gives an empty string when the file cannot be opened, which the search for a controller below
// takes as not found.
std::string read_line(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The folder of this process's memory group in the first-version hierarchy
// at /sys/fs/cgroup/memory, or in the unified one when that hands memory to
// its children; empty when neither can be written.
std::string own_memory_group(bool& unified)
{
    std::ifstream file("/proc/self/cgroup");
    std::string line;
    while (std::getline(file, line))
    {
        // A line has the form number:controllers:path, so 4:memory:/runner/job7 splits into memory
        // and /runner/job7. The path may hold colons itself, as only the first two are looked for.
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers == "memory" && access(("/sys/fs/cgroup/memory" + path).c_str(), W_OK) == 0)
        {
            unified = false;
            return "/sys/fs/cgroup/memory" + path;
        }
        if (line.compare(0, 3, "0::") == 0)
        {
            const std::string folder = "/sys/fs/cgroup" + path;
            // A child group gets its memory files only if the parent's cgroup.subtree_control
            // names memory; a writable folder alone is not enough.
            if (read_line(folder + "/cgroup.subtree_control").find("memory") != std::string::npos &&
                access(folder.c_str(), W_OK) == 0)
            {
                unified = true;
                return folder;
            }
        }
    }
    return {};
}

// The flush comes before the check because the stream buffers: a refusal by the kernel shows only
// once the bytes are really written, and the destructor would not report it.
bool write_text(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    file.flush();
    return bool(file);
}
}  // namespace

// A real group of 96 MiB below this process's own: a process moved into it
// sees that limit in its memory status, on a machine of many gigabytes.
TEST(CgroupMemory, AProcessInASmallGroupSeesItsLimit)
{
    bool unified = false;
    const std::string parent = own_memory_group(unified);
    if (parent.empty())
        GTEST_SKIP() << "No memory control group this process may make children in (needs a writable "
                        "/sys/fs/cgroup/memory group, or a unified group that hands memory to its children).";
    // The process number keeps test runs going on at the same time out of each other's group.
    const std::string group = parent + "/veltrim-test-" + std::to_string(getpid());
    if (mkdir(group.c_str(), 0755) != 0)
        GTEST_SKIP() << "Cannot make a memory group in " << parent << ": " << std::strerror(errno);
    const uint64_t limit = 96 * mib;
    const bool limited = write_text(group + (unified ? "/memory.max" : "/memory.limit_in_bytes"),
                                    std::to_string(limit));
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // Only a forked child enters the group, so the test process never comes under the 96 MiB limit
    // itself. If the limit was not accepted there is no fork, and -1 leads past the reading and
    // waiting to the cleanup.
    const pid_t child = limited ? fork() : -1;
    if (child == 0)
    {
        close(pipe_ends[0]);
        std::string answer = "not moved";
        // Writing 0 to cgroup.procs moves the writing process itself.
        if (write_text(group + "/cgroup.procs", "0"))
        {
            const zev::memory_status status = zev::get_memory_status();
            answer = std::to_string(status.total_physical) + " " + std::to_string(status.available_physical);
        }
        (void)!write(pipe_ends[1], answer.data(), answer.size());
        // Leaves at once, so the child neither runs the rest of the test program nor flushes
        // buffers copied from the parent.
        _exit(0);
    }
    // While the parent held this end open, the read loop below would never see the end of the
    // pipe.
    close(pipe_ends[1]);
    std::string answer;
    char buffer[256];
    ssize_t got = 0;
    while (child > 0 && (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, size_t(got));
    close(pipe_ends[0]);
    // The child must be gone before the rmdir, since a group that still holds a process cannot be
    // removed.
    if (child > 0)
        waitpid(child, nullptr, 0);
    // Comes before the skip below, so the group is removed on that path too.
    rmdir(group.c_str());
    if (!limited || answer == "not moved")
        GTEST_SKIP() << "The memory group " << group << " could not be limited or entered.";

    // The child sent total and available with a blank between them; both start at 0, so an empty
    // answer fails the checks.
    uint64_t total = 0, available = 0;
    std::istringstream(answer) >> total >> available;
    EXPECT_EQ(total, limit) << answer;
    EXPECT_GT(available, 0u) << answer;
    // The child's own use counts against the group, so what is available can at most equal the
    // limit.
    EXPECT_LE(available, limit) << answer;
}
