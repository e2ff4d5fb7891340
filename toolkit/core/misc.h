// Memory figures, sleeping, dates and times, a hash and directory listing.
// The Unicode conversions are in unicode.h, the natural text
// order in natural_order.h, the rectangle mappings in rect_mapping.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zev
{
// Byte counts; all 0 when the figures are unavailable.
struct memory_status
{
    uint64_t total_physical = 0;      // the memory the process may have in all
    uint64_t available_physical = 0;  // of that, what is free now
    uint64_t working_set = 0;         // the process's resident set
};

// MemTotal and MemAvailable of /proc/meminfo, each lowered to the limit and
// the room of the process's memory control group when those are smaller
// (cgroup_memory.h), and the resident set of /proc/self/statm; a figure that
// cannot be read stays 0. Every budget of the program reads its memory here.
memory_status get_memory_status();
// The same with `root` put before every path read; tests lay out a folder.
memory_status read_memory_status(const std::string& root);

// The same from the texts of /proc/meminfo and /proc/self/statm and the page size.
memory_status memory_status_from(const std::string& meminfo, const std::string& statm, uint64_t page_size);

// Sleeps the whole seconds of the value (the fraction is dropped; zero or less
// returns at once), sleeping on with the remaining time after a signal.
void sleep_seconds(double seconds);

// Seconds since 1970 of 01:00 local time (standard time: daylight saving flag
// 0) of a date written yyyy-mm-dd, dd.mm.yyyy, mm/dd/yyyy, yy-mm-dd, dd.mm.yy
// or mm/dd/yy (two-digit years below 70 are 20yy, the others 19yy). A text in
// none of these forms gives -1.
int parse_date(const std::string& text);

// A time in seconds since 1970 (0: now) as local time by strftime with format,
// at most 99 characters; empty when the result would be longer.
std::string format_time(const int& seconds, const std::string& format);

// MurmurHash3, 32-bit x86 form.
uint32_t murmur_hash3(const void* data, size_t length, uint32_t seed);

// The current directory of the process (UTF-8 bytes); empty when it cannot be read.
std::string current_directory();

struct directory_entry
{
    std::string name;  // as the file system gives it
    std::string path;  // the listed path, "/" and the name
    bool is_directory = false;
};

// The entries of a directory but "." and "..", in the order the directory
// hands them out; one trailing "/" of path is dropped. is_directory comes from
// stat of the entry's path (false when stat fails). A directory that cannot be
// opened gives an empty list.
std::vector<directory_entry> list_directory(std::string path);
}  // namespace zev
