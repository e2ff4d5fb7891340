// Reading the tags of a side file or image, through ExifTool by default. The
// readers of the program's own files go through read_file_tags so that tests
// can count or answer the reads, as set_tag_writer (image_save.h) does for
// the writes.
#pragma once

#include <functional>

#include <QString>

#include "toolkit/metadata/exif_tag_map.h"

namespace zev
{
// Reads all tags of a file, names without groups; empty when none.
using tag_reader = std::function<exif_tag_map(const QString& path)>;

// Replaces the reader (zev::exiftool::read_tags by default; an empty function
// restores it) and returns the previous one. For tests.
tag_reader set_tag_reader(tag_reader reader);

// The tags of the file through the installed reader. Any thread.
exif_tag_map read_file_tags(const QString& path);
}  // namespace zev
