/*
 * Asks the Linux kernel and C library for memory figures, waits, dates, the working directory and
 * directory contents, and computes a hash. The memory calls form one chain: get_memory_status
 * calls read_memory_status with an empty root, which reads two /proc texts, has memory_status_from
 * parse them, then lowers the result by the control group's figures. The other functions stand
 * alone and share no state. Failed reads come back as empty text, an empty list or zero figures.
 */
#include "toolkit/core/misc.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>

#include "toolkit/core/cgroup_memory.h"
#include "toolkit/core/text.h"

namespace zev
{
namespace
{
// Reads up to the end of the stream instead of asking for a size first, because files under /proc
// report a size of 0. A file that cannot be opened gives an empty text, in which the parsers find
// no figures.
std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The number after "<key>:" in /proc/meminfo text, in kB; false when absent.
bool meminfo_kilobytes(const std::string& text, const char* key, uint64_t& value)
{
    const std::string label = std::string(key) + ":";
    size_t at = 0;
    while ((at = text.find(label, at)) != std::string::npos)
    {
        // A label counts only at the start of a line: "Cached:" also occurs inside "SwapCached:".
        // Any other hit is stepped over and the search goes on.
        if (at == 0 || text[at - 1] == '\n')
        {
            const char* p = text.data() + at + label.size();
            const char* end = text.data() + text.size();
            while (p < end && (*p == ' ' || *p == '\t'))
                ++p;
            // from_chars skips no blanks itself, hence the loop above, and stops at the first
            // non-digit, so " kB" does no harm. On failure or overflow it leaves value as it was.
            return std::from_chars(p, end, value).ec == std::errc();
        }
        at += label.size();
    }
    return false;
}

// r must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the hash passes
// 13 and 15.
uint32_t rotl32(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}
}  // namespace

memory_status memory_status_from(const std::string& meminfo, const std::string& statm, uint64_t page_size)
{
    memory_status status;
    uint64_t kilobytes = 0;
    // Each figure is set only when its own line parses, so a missing one does not spoil the
    // others. "MemTotal: 2048 kB" gives 2048 * 1024 = 2097152 bytes.
    if (meminfo_kilobytes(meminfo, "MemTotal", kilobytes))
        status.total_physical = kilobytes * 1024;
    if (meminfo_kilobytes(meminfo, "MemAvailable", kilobytes))
        status.available_physical = kilobytes * 1024;
    // statm: size resident shared text lib data dt, in pages.
    std::istringstream fields(statm);
    uint64_t size = 0, resident = 0;
    // size is read only to get to the second field. A resident count of 300 with 4096-byte pages
    // gives 1228800 bytes.
    if (fields >> size >> resident)
        status.working_set = resident * page_size;
    return status;
}

memory_status read_memory_status(const std::string& root)
{
    // sysconf gives -1 on failure; passing 0 instead makes the working set 0, which stands for
    // unavailable.
    const long page_size = sysconf(_SC_PAGESIZE);
    memory_status status = memory_status_from(read_file(root + "/proc/meminfo"), read_file(root + "/proc/self/statm"),
                                              page_size > 0 ? static_cast<uint64_t>(page_size) : 0);
    // The kernel ends processes of a group past its limit however much the
    // machine has free.
    if (const std::optional<cgroup_memory> group = read_cgroup_memory(root))
    {
        // A figure of 0 means unknown, and a plain minimum would keep it at 0, so the bound
        // replaces it. With a bound of 2 GiB, both 8 GiB and 0 become 2 GiB.
        const auto lower = [](uint64_t& figure, uint64_t bound) {
            figure = figure == 0 ? bound : std::min(figure, bound);
        };
        lower(status.total_physical, group->limit);
        lower(status.available_physical, group->room);
    }
    return status;
}

memory_status get_memory_status()
{
    return read_memory_status(std::string());
}

void sleep_seconds(double seconds)
{
    // The test is negated because comparisons with NaN are false: "seconds < 1.0" would let NaN
    // through to the cast below.
    if (!(seconds >= 1.0))
        return;  // zero, less, a fraction below one, or NaN
    const double whole = std::floor(seconds);
    timespec request{};
    // Converting a double beyond the range of time_t is undefined, so huge values and infinity are
    // held at the maximum.
    request.tv_sec = whole >= static_cast<double>(std::numeric_limits<time_t>::max())
                         ? std::numeric_limits<time_t>::max()
                         : static_cast<time_t>(whole);
    timespec remaining{};
    // An interrupted nanosleep stores the unslept time in remaining, which becomes the next
    // request. Any other error ends the wait.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

int parse_date(const std::string& text)
{
    std::string year, month, day;
    bool two_digit_year = false;
    // Indexes without a check, so each condition below tests the length first.
    const auto at = [&](size_t i, char c) { return text[i] == c; };
    if (text.size() == 10 && at(4, '-') && at(7, '-'))
    {
        year = text.substr(0, 4), month = text.substr(5, 2), day = text.substr(8, 2);
    }
    else if (text.size() == 10 && at(2, '.') && at(5, '.'))
    {
        day = text.substr(0, 2), month = text.substr(3, 2), year = text.substr(6, 4);
    }
    else if (text.size() == 10 && at(2, '/') && at(5, '/'))
    {
        month = text.substr(0, 2), day = text.substr(3, 2), year = text.substr(6, 4);
    }
    else if (text.size() == 8 && at(2, '-') && at(5, '-'))
    {
        year = text.substr(0, 2), month = text.substr(3, 2), day = text.substr(6, 2);
        two_digit_year = true;
    }
    else if (text.size() == 8 && at(2, '.') && at(5, '.'))
    {
        day = text.substr(0, 2), month = text.substr(3, 2), year = text.substr(6, 2);
        two_digit_year = true;
    }
    else if (text.size() == 8 && at(2, '/') && at(5, '/'))
    {
        month = text.substr(0, 2), day = text.substr(3, 2), year = text.substr(6, 2);
        two_digit_year = true;
    }
    else
    {
        return -1;
    }
    tm date{};
    int year_number = to_int(year, 0);
    // 69 becomes 2069 and 70 becomes 1970.
    if (two_digit_year)
        year_number += year_number < 70 ? 2000 : 1900;
    // tm counts years from 1900 and months from 0, so 24.12.98 is stored as year 98, month 11, day
    // 24.
    date.tm_year = year_number - 1900;
    date.tm_mon = to_int(month, 0) - 1;
    date.tm_mday = to_int(day, 0);
    date.tm_hour = 1;
    // With the flag at 0, mktime takes the hour as standard time even in summer, when local clocks
    // then show 02:00.
    date.tm_isdst = 0;
    // mktime carries days past the end of a month over into the next: 31.02.2024 counts as 2 March
    // 2024.
    return static_cast<int>(static_cast<int32_t>(mktime(&date)));
}

std::string format_time(const int& seconds, const std::string& format)
{
    const time_t time = seconds == 0 ? std::time(nullptr) : static_cast<time_t>(seconds);
    tm local{};
    if (!localtime_r(&time, &local))
        return {};
    char buffer[100];
    // When the result does not fit, strftime returns 0 and leaves the buffer's contents
    // unspecified, so the string is built from the length and not from a terminator.
    const size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &local);
    return std::string(buffer, length);
}

uint32_t murmur_hash3(const void* data, size_t length, uint32_t seed)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Whole 4-byte blocks are mixed first, then the 0 to 3 bytes left over: a length of 7 makes
    // one block and a tail of three bytes.
    const size_t blocks = length / 4;
    const uint32_t c1 = 0xcc9e2d51, c2 = 0x1b873593;
    uint32_t h = seed;
    for (size_t i = 0; i < blocks; ++i)
    {
        uint32_t k;
        std::memcpy(&k, bytes + i * 4, 4);  // little-endian x86 block
        k *= c1;
        k = rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = rotl32(h, 13);
        h = h * 5 + 0xe6546b64;
    }
    const uint8_t* tail = bytes + blocks * 4;
    uint32_t k = 0;
    // The cases fall through to gather the tail in little-endian order; with no tail, h stays
    // untouched.
    switch (length & 3)
    {
    case 3:
        k ^= static_cast<uint32_t>(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= static_cast<uint32_t>(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = rotl32(k, 15);
        k *= c2;
        h ^= k;
    }
    // A tail of zero bytes leaves h unchanged, so the length is what tells an empty input from a
    // single zero byte. The shifts and multiplications after it spread the high bits into the low
    // ones.
    h ^= static_cast<uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

std::string current_directory()
{
    // getcwd gives the bytes of the path, UTF-8 on this platform; no static
    // buffer, so calls from several threads are safe.
    std::string buffer(256, '\0');
    for (;;)
    {
        // Going through c_str cuts the text at the terminator getcwd wrote and drops the padding
        // behind it.
        if (getcwd(&buffer[0], buffer.size()))
            return std::string(buffer.c_str());
        // Only a buffer that is too small is worth another try. Sizes double from 256 bytes, and 2
        // MiB is the last one tried.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<directory_entry> list_directory(std::string path)
{
    // Noted before the slash is removed, since "/" would then look like an empty path. A path
    // given empty is not the root: opendir fails on it and the list stays empty.
    const bool root = path == "/";
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    std::vector<directory_entry> entries;
    // The root "/" loses its only character; it is opened as "/" and its
    // entries' paths still come out as "/<name>".
    DIR* directory = opendir(root ? "/" : path.c_str());
    if (!directory)
        return entries;
    while (const dirent* entry = readdir(directory))
    {
        // Copied at once, because the next readdir may overwrite the entry.
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        directory_entry item;
        item.name = name;
        // "/" is the only separator here: a "\" is part of a Linux file
        // name and stays as it is.
        item.path = path + "/" + name;
        struct stat info;
        // stat follows symbolic links, so a link to a directory counts as one and a dangling link
        // does not.
        item.is_directory = stat(item.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        entries.push_back(std::move(item));
    }
    closedir(directory);
    return entries;
}
}  // namespace zev
