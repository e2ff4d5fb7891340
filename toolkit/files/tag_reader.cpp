/*
 * Sends tag reads through a replaceable function that threads share under one mutex.
 */
#include "toolkit/files/tag_reader.h"

#include <mutex>
#include <utility>

#include "toolkit/metadata/exiftool.h"

namespace zev
{
namespace
{
std::mutex reader_mutex;
tag_reader current_reader;
}  // namespace

tag_reader set_tag_reader(tag_reader reader)
{
    std::lock_guard<std::mutex> lock(reader_mutex);
    std::swap(current_reader, reader);
    return reader;
}

exif_tag_map read_file_tags(const QString& path)
{
    tag_reader reader;
    {
        // Only the copy is made under the lock, so a slow read holds up neither other reads nor
        // set_tag_reader.
        std::lock_guard<std::mutex> lock(reader_mutex);
        reader = current_reader;
    }
    return reader ? reader(path) : exiftool::read_tags(path);
}
}  // namespace zev
