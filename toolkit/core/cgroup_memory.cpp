#include "toolkit/core/cgroup_memory.h"

#include "toolkit/core/mount_table.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace zev
{
namespace
{
// The first version's "no limit" is the largest page-aligned signed number;
// anything this large is no limit either.
constexpr uint64_t unlimited_from = uint64_t(1) << 60;

std::optional<uint64_t> number_in(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\n");
    if (begin == std::string::npos)
        return std::nullopt;
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    if (std::from_chars(text.data() + begin, end, value).ec != std::errc())
        return std::nullopt;
    return value;
}

// The value of "<key> <number>" in a memory.stat text; 0 when absent.
uint64_t stat_value(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    std::string name;
    uint64_t value = 0;
    while (lines >> name >> value)
        if (name == key)
            return value;
    return 0;
}

std::vector<std::string> split_cgroup_field(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

struct hierarchy
{
    bool unified = false;
    std::string group;        // the process's group, from /proc/self/cgroup
    std::string mount_root;   // the group the mount shows at its mount point
    std::string mount_point;  // where it is mounted
};

// The groups of this process that hold memory: "0::<path>" of the unified
// hierarchy, "<n>:<controllers>:<path>" of a first-version one that lists
// "memory".
std::vector<hierarchy> memory_groups(const std::string& text)
{
    std::vector<hierarchy> found;
    for (const std::string& line : split_cgroup_field(text, '\n'))
    {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        hierarchy group;
        group.group = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            group.unified = true;
        else
        {
            const std::vector<std::string> names = split_cgroup_field(controllers, ',');
            if (std::find(names.begin(), names.end(), "memory") == names.end())
                continue;
        }
        found.push_back(group);
    }
    return found;
}

// Fills in where the group's hierarchy is mounted; false when it is not.
bool find_mount(const std::vector<mount_entry>& table, hierarchy& group)
{
    for (const mount_entry& entry : table)
    {
        if (group.unified ? entry.type != "cgroup2" : entry.type != "cgroup")
            continue;
        if (!group.unified)
        {
            const std::vector<std::string> names = split_cgroup_field(entry.options, ',');
            if (std::find(names.begin(), names.end(), "memory") == names.end())
                continue;
        }
        group.mount_root = entry.root;
        group.mount_point = entry.point;
        return true;
    }
    return false;
}

// The group's folder and its ancestors' up to the mount point, the group first.
std::vector<std::string> group_folders(const std::string& root, const hierarchy& group)
{
    std::string inside = group.group;
    // Seen through the mount: a mount of a group below the root shows that
    // group at its mount point. A group outside what the mount shows (another
    // namespace's view) is read at the mount point itself.
    const std::string& shown = group.mount_root;
    if (shown != "/" && (inside == shown || inside.compare(0, shown.size() + 1, shown + "/") == 0))
        inside = inside.substr(shown.size());
    else if (shown != "/")
        inside.clear();
    std::vector<std::string> folders;
    std::string base = root + group.mount_point;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    for (;;)
    {
        while (!inside.empty() && inside.back() == '/')
            inside.pop_back();
        folders.push_back(base + inside);
        if (inside.empty())
            break;
        const size_t slash = inside.rfind('/');
        inside = slash == std::string::npos ? std::string() : inside.substr(0, slash);
    }
    return folders;
}

struct group_figures
{
    std::optional<uint64_t> limit;
    uint64_t used = 0;
    uint64_t inactive_file = 0;
};

group_figures figures_of(const std::string& folder, bool unified)
{
    group_figures figures;
    const std::string stat = read_kernel_text(folder + "/memory.stat");
    if (unified)
    {
        figures.limit = number_in(read_kernel_text(folder + "/memory.max"));  // "max": nothing
        figures.used = number_in(read_kernel_text(folder + "/memory.current")).value_or(0);
        figures.inactive_file = stat_value(stat, "inactive_file");
    }
    else
    {
        figures.limit = number_in(read_kernel_text(folder + "/memory.limit_in_bytes"));
        figures.used = number_in(read_kernel_text(folder + "/memory.usage_in_bytes")).value_or(0);
        // The whole subtree's, where the kernel counts hierarchically.
        figures.inactive_file = std::max(stat_value(stat, "total_inactive_file"), stat_value(stat, "inactive_file"));
    }
    if (figures.limit && *figures.limit >= unlimited_from)
        figures.limit.reset();
    return figures;
}
}  // namespace

bool end_first_when_memory_runs_out(long pid)
{
    const std::string path = pid == 0 ? "/proc/self/oom_score_adj" : "/proc/" + std::to_string(pid) + "/oom_score_adj";
    std::ofstream score(path);
    score << "1000";
    score.flush();
    return bool(score);
}

std::optional<cgroup_memory> read_cgroup_memory(const std::string& root)
{
    std::optional<cgroup_memory> tightest;
    const std::vector<mount_entry> mounts = parse_mount_table(read_kernel_text(root + "/proc/self/mountinfo"));
    for (hierarchy group : memory_groups(read_kernel_text(root + "/proc/self/cgroup")))
    {
        if (!find_mount(mounts, group))
            continue;
        for (const std::string& folder : group_folders(root, group))
        {
            const group_figures figures = figures_of(folder, group.unified);
            if (!figures.limit)
                continue;
            const uint64_t held = figures.used - std::min(figures.used, figures.inactive_file);
            const uint64_t room = *figures.limit - std::min(*figures.limit, held);
            if (!tightest)
                tightest = cgroup_memory{*figures.limit, room};
            tightest->limit = std::min(tightest->limit, *figures.limit);
            tightest->room = std::min(tightest->room, room);
        }
    }
    return tightest;
}
}  // namespace zev
