// What a photo path names: a file to read, a folder, or something never opened.
#pragma once

#include <QString>

namespace vel
{
// What a photo path names, for the size wait and the reader.
enum class photo_path_kind
{
    file,    // a regular file (or a link to one)
    folder,  // a folder
    other,   // missing, or a FIFO, device or socket: never opened
};
photo_path_kind kind_of_photo_path(const QString& path);
// The same, from what a look at the path found.
photo_path_kind photo_path_kind_of(bool is_dir, bool is_file);
}  // namespace vel
