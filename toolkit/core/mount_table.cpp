#include "toolkit/core/mount_table.h"

#include <fstream>
#include <sstream>

namespace zev
{
namespace
{
// The files read here are a few lines; a mount table of a busy machine a few
// hundred. Anything longer is not what the kernel writes.
constexpr size_t largest_kernel_text = size_t(4) << 20;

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
// A whole path with "." and ".." taken away as written, without asking a
// drive; any other path as it is.
std::string without_dots(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return path;
    std::vector<std::string> names;
    std::istringstream parts(path);
    std::string name;
    while (std::getline(parts, name, '/'))
    {
        if (name == "..")
        {
            if (!names.empty())
                names.pop_back();
        }
        else if (!name.empty() && name != ".")
            names.push_back(name);
    }
    std::string whole;
    for (const std::string& kept : names)
        whole += '/' + kept;
    return whole.empty() ? std::string("/") : whole;
}
}  // namespace

std::vector<mount_entry> parse_mount_table(const std::string& text)
{
    std::vector<mount_entry> table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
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
        table.push_back({unescape_octal(root), unescape_octal(point), type, options});
    }
    return table;
}

std::vector<std::string> parse_fstab_points(const std::string& text)
{
    std::vector<std::string> points;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        // source mount-point type options [dump [pass]]
        std::istringstream fields(line);
        std::string source, point;
        if (!(fields >> source >> point) || source[0] == '#')
            continue;
        point = unescape_octal(point);
        if (point.empty() || point[0] != '/')
            continue;
        points.push_back(without_dots(point));
    }
    return points;
}

std::string mount_point_holding(const std::vector<mount_entry>& table, const std::string& written_path)
{
    const std::string whole_path = without_dots(written_path);
    std::string holding;
    for (const mount_entry& entry : table)
    {
        const std::string& point = entry.point;
        const bool holds = whole_path == point || point == "/" ||
                           (whole_path.compare(0, point.size(), point) == 0 && whole_path.size() > point.size() &&
                            whole_path[point.size()] == '/');
        // The later of two mounts at one point covers the earlier.
        if (holds && point.size() >= holding.size() && !whole_path.empty() && whole_path[0] == '/')
            holding = point;
    }
    return holding;
}

std::string read_kernel_text(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    // Read as it comes: the decoder keeps its heap's pages, so a buffer
    // made for the largest file would stay with it.
    std::string text;
    char block[4096];
    while (file && text.size() < largest_kernel_text)
    {
        file.read(block, sizeof block);
        text.append(block, size_t(file.gcount()));
    }
    return text;
}
}  // namespace zev
