// The raw entries of a folder, read without opening any file: the photo
// listing and the kept listing look at names Qt cannot name, and at hidden
// temporaries, through these.
#pragma once

#include <functional>

#include <dirent.h>
#include <sys/stat.h>

#include <QByteArray>

namespace vel
{
// Calls visit with each entry of the folder's own listing (names as the
// file system has them, no file opened); false when it cannot be read.
inline bool each_entry(const QByteArray& native_folder, const std::function<void(const dirent&)>& visit)
{
    DIR* dir = opendir(native_folder.constData());
    if (dir == nullptr)
        return false;
    while (const dirent* entry = readdir(dir))
        visit(*entry);
    closedir(dir);
    return true;
}

// Whether the entry is a regular file itself, not a link to one: its type
// from the listing, or from lstat where the file system gives none.
inline bool is_regular_entry(const QByteArray& native_folder, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_REG;
    struct stat status;
    const QByteArray full = native_folder + '/' + QByteArray(entry.d_name);
    return lstat(full.constData(), &status) == 0 && S_ISREG(status.st_mode);
}
}  // namespace vel
