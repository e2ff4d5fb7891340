// A folder's entries read straight from the kernel, without allocating:
// a child between fork and exec may walk a folder with it.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace zev
{
enum class folder_walk
{
    whole,    // every entry was visited
    stopped,  // the visit asked to stop
    failed,   // the folder could not be read on
};

// Calls visit(name, type) for every entry of the open folder, "." and ".."
// among them (type is a DT_ value, DT_UNKNOWN where the file system tells
// none); visit returns false to stop. The buffer holds the records of one
// read at a time.
template <typename Visit>
folder_walk each_folder_record(int folder, char* buffer, long size, Visit&& visit) noexcept
{
    for (;;)
    {
        const long got = ::syscall(SYS_getdents64, folder, buffer, size);
        if (got == 0)
            return folder_walk::whole;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return folder_walk::failed;
        }
        // Records: inode (8), offset (8), record length (2), type (1), name.
        for (long at = 0; at < got;)
        {
            const char* record = buffer + at;
            unsigned short length = 0;
            __builtin_memcpy(&length, record + 16, sizeof length);
            if (!visit(record + 19, static_cast<unsigned char>(record[18])))
                return folder_walk::stopped;
            if (length == 0)
                break;
            at += length;
        }
    }
}
}  // namespace zev
