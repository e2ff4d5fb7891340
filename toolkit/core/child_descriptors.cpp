/*
 * Marks descriptors from a given number up as close-on-exec instead of closing them, so they stay
 * usable here until an exec. One close_range call is tried first; where it fails, the entries of
 * /proc/self/fd are marked singly.
 */
#include "toolkit/core/child_descriptors.h"
#include "toolkit/core/folder_records.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace zev
{
namespace child_descriptors_detail
{
bool mark_by_range(int first) noexcept
{
#ifdef SYS_close_range
    return ::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0;
#else
    (void)first;
    return false;
#endif
}

bool mark_by_listing(int first) noexcept
{
    const int folder = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    alignas(8) char buffer[4096];
    const folder_walk walked = each_folder_record(folder, buffer, sizeof buffer, [&](const char* name, unsigned char) {
        long number = 0;
        bool digits = *name != '\0';
        for (const char* c = name; *c != '\0' && digits; ++c)
        {
            // Stops at a non-digit, as in "..", and before overflow: number is at most 214748363
            // here, so the next step gives at most 2147483639, which fits an int.
            digits = *c >= '0' && *c <= '9' && number < INT_MAX / 10;
            number = number * 10 + (*c - '0');
        }
        // The listing's own descriptor is skipped: it is close-on-exec already and closed below.
        if (digits && number >= first && number != folder)
        {
            const int descriptor = static_cast<int>(number);
            const int flags = ::fcntl(descriptor, F_GETFD);
            if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
                ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
        }
        return true;
    });
    ::close(folder);
    // A walk that broke off may have left descriptors unmarked, so it counts as failure.
    return walked == folder_walk::whole;
}
}  // namespace child_descriptors_detail

bool keep_only_descriptors_below(int first) noexcept
{
    return child_descriptors_detail::mark_by_range(first) || child_descriptors_detail::mark_by_listing(first);
}
}  // namespace zev
