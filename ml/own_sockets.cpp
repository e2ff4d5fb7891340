/*
 * Walks the process's descriptor directory and hands each socket it finds to a callback, which
 * ends the walk by returning false.
 */
#include "ml/own_sockets.h"

#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>

namespace stellon
{
void for_each_own_socket(const std::function<bool(int descriptor, ino_t inode)>& each)
{
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (descriptors == nullptr)
        return;
    while (const dirent* entry = ::readdir(descriptors))
    {
        char* end = nullptr;
        const long descriptor = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are no numbers, and the descriptor that opendir itself holds
        // for this walk.
        if (end == entry->d_name || *end != '\0' || descriptor == ::dirfd(descriptors))
            continue;
        struct stat status;
        if (::fstat(int(descriptor), &status) == 0 && S_ISSOCK(status.st_mode) && !each(int(descriptor), status.st_ino))
            break;
    }
    ::closedir(descriptors);
}
}  // namespace stellon
