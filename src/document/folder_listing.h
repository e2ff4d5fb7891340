// Listing the photos of a folder, choosing the neighbour of a photo in such a
// list, and the waits of the document flow.
#pragma once

#include <functional>
#include <set>

#include <QDir>
#include <QFileInfoList>
#include <QString>

namespace vel
{
// Prepares dir for listing its image files: regular files only (no folders,
// symbolic links, "." or ".."; hidden files, on Linux names beginning with
// ".", are not listed), Qt's case-sensitive name order, the name patterns of
// zev::image_file_extensions matched without regard to case.
void set_image_dir_filter(QDir& dir);

// Removes the brush side files (suffix "brush" in any case); the others keep
// their order.
void drop_brush_files(QFileInfoList& entries);

// The folder with "/" appended.
QString join_dir(const QString& folder);

// The absolute paths of the image files of the folder, side files dropped.
std::set<QString> list_photo_files(const QString& folder);

// The file after (direction 0) or before (1) current in files, wrapping at
// both ends. A current path not in the list gives the first file going
// forwards and the last going backwards; an empty list gives an empty path.
QString step_target(const std::set<QString>& files, const QString& current, int direction);

// Sleeps the GUI thread for the document flow's short waits (the file-size
// wait, the watcher's retries); tests install their own.
void document_sleep(int milliseconds);
std::function<void(int milliseconds)> set_document_sleeper(std::function<void(int milliseconds)> sleeper);

// What a photo path names, for the size wait and the reader.
enum class photo_path_kind
{
    file,    // a regular file (or a link to one)
    folder,  // a folder
    other,   // missing, or a FIFO, device or socket: never opened
};
photo_path_kind kind_of_photo_path(const QString& path);

// Waits in 100 ms rounds until the file's size stops growing, at most
// max_growth_ms of growth; folders and other paths return at once.
void wait_until_file_stops_growing(const QString& path, int max_growth_ms = 60000);
}  // namespace vel
