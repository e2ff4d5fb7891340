#include "toolkit/core/cgroup_memory.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace zev
{
namespace
{
// The files read here are a few lines; a mount table of a busy machine a few
// hundred. Anything longer is not what the kernel writes.
constexpr std::streamsize largest_file = 4 << 20;

// The first version's "no limit" is the largest page-aligned signed number;
// anything this large is no limit either.
constexpr uint64_t unlimited_from = uint64_t(1) << 60;

std::string read_small_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    // Read as it comes: the decoder keeps its heap's pages, so a buffer
    // made for the largest file would stay with it.
    std::string text;
    char block[4096];
    while (file && text.size() < size_t(largest_file))
    {
        file.read(block, sizeof block);
        text.append(block, size_t(file.gcount()));
    }
    return text;
}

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

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// Mount points escape blanks, tabs, newlines and backslashes as \ooo.
std::string unescape_octal(const std::string& text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto octal = [&](size_t at) { return text[at] >= '0' && text[at] <= '7'; };
        if (text[i] == '\\' && i + 3 < text.size() && octal(i + 1) && octal(i + 2) && octal(i + 3))
        {
            plain += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        }
        else
            plain += text[i];
    }
    return plain;
}

struct hierarchy
{
    bool unified = false;
    std::string group;        // the process's group, from /proc/self/cgroup
    std::string mount_root;   // the group the mount shows at its mount point
    std::string mount_point;  // where it is mounted
};

// The groups of this process that hold memory: "0::<path>" of the unified
// hierarchy, "<n>:<controllers>:<path>" of a first-version one that lists "memory".
std::vector<hierarchy> memory_groups(const std::string& text)
{
    std::vector<hierarchy> found;
    for (const std::string& line : split(text, '\n'))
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
            const std::vector<std::string> names = split(controllers, ',');
            if (std::find(names.begin(), names.end(), "memory") == names.end())
                continue;
        }
        found.push_back(group);
    }
    return found;
}

// Fills in where the group's hierarchy is mounted; false when it is not.
bool find_mount(const std::string& mountinfo, hierarchy& group)
{
    for (const std::string& line : split(mountinfo, '\n'))
    {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        std::istringstream before(line.substr(0, dash));
        std::istringstream after(line.substr(dash + 3));
        std::string id, parent, device, root, point, type, source, options;
        if (!(before >> id >> parent >> device >> root >> point) || !(after >> type >> source >> options))
            continue;
        if (group.unified ? type != "cgroup2" : type != "cgroup")
            continue;
        if (!group.unified)
        {
            const std::vector<std::string> names = split(options, ',');
            if (std::find(names.begin(), names.end(), "memory") == names.end())
                continue;
        }
        group.mount_root = unescape_octal(root);
        group.mount_point = unescape_octal(point);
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
    const std::string stat = read_small_file(folder + "/memory.stat");
    if (unified)
    {
        figures.limit = number_in(read_small_file(folder + "/memory.max"));  // "max": nothing
        figures.used = number_in(read_small_file(folder + "/memory.current")).value_or(0);
        figures.inactive_file = stat_value(stat, "inactive_file");
    }
    else
    {
        figures.limit = number_in(read_small_file(folder + "/memory.limit_in_bytes"));
        figures.used = number_in(read_small_file(folder + "/memory.usage_in_bytes")).value_or(0);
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
    const std::string mountinfo = read_small_file(root + "/proc/self/mountinfo");
    for (hierarchy group : memory_groups(read_small_file(root + "/proc/self/cgroup")))
    {
        if (!find_mount(mountinfo, group))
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
