// The raw entries of a folder, read without opening any file: the photo
// listing and the kept listing look at names Qt cannot name, and at hidden
// temporaries, through these. The folder is read by a child process kept for
// listings (zev::list_aside): a folder on a share that stalls holds that
// child, never a thread of this process.
#pragma once

#include <cstring>
#include <functional>
#include <vector>

#include <dirent.h>

#include <QByteArray>

#include "toolkit/core/path_aside.h"

namespace vel
{
// Calls visit with each entry of the folder's own listing (names as the
// file system has them, no file opened; "." and ".." left out); false when
// it cannot be read.
inline bool each_entry(const QByteArray& native_folder, const std::function<void(const dirent&)>& visit)
{
    std::vector<zev::folder_entry> entries;
    if (!zev::list_aside(native_folder, entries))
        return false;
    dirent entry{};
    for (const zev::folder_entry& listed : entries)
    {
        if (size_t(listed.name.size()) >= sizeof entry.d_name)
            continue;
        std::memcpy(entry.d_name, listed.name.constData(), size_t(listed.name.size()) + 1);
        entry.d_type = listed.type;
        visit(entry);
    }
    return true;
}

// Whether the entry is a regular file itself, not a link to one: its type
// from the listing, which asked lstat where the file system gave none.
inline bool is_regular_entry(const QByteArray&, const dirent& entry)
{
    return entry.d_type == DT_REG;
}
}  // namespace vel
