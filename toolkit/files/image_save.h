// The tag step of zev::image_unified<Impl>::save (declared in
// toolkit/image/image_unified.h, defined in image_save.cpp): which tags a
// saved file gets, and who writes them.
#pragma once

#include <functional>

#include <QByteArray>

#include <QString>

#include "toolkit/metadata/exif_tag_map.h"

namespace zev
{
template <typename Impl>
class image_unified;

// The file's bytes as image_unified::save writes them, without tags, for a
// caller that writes them itself; format must be named ("PNG"). Empty when
// they cannot be encoded, and for the FreeImage kind's fast PNG road (mode 2
// with 4 bytes a pixel), which writes files only.
template <typename Impl>
QByteArray encode_image(const image_unified<Impl>& image, const QString& format, int quality, int mode);

// Writes tags into a file in place; true on success.
using tag_writer = std::function<bool(const QString& path, const exif_tag_map& tags)>;

// Replaces the writer that save uses (zev::exiftool::write_tags by default; an
// empty function restores it) and returns the previous one. For tests.
tag_writer set_tag_writer(tag_writer writer);

// Writes tags into a file in place through the writer that save uses; true
// on success.
bool write_file_tags(const QString& path, const exif_tag_map& tags);

// Whether a PNG of that many bytes can have its tags written in memory
// (zev::exiftool::tagged_png) instead of in place in its file: not while a
// writer of set_tag_writer stands in, which writes files, nor for an answer
// too large.
bool png_tags_in_memory(qint64 png_bytes);

// The tags save writes for an image: its own tags when copy_tags, then
// "Orientation" removed and "Orientation#" = "1" when reset_orientation, then
// "ExifImageWidth" and "ExifImageHeight", all passed through
// zev::exiftool::strip_tags without file names.
exif_tag_map saved_file_tags(const exif_tag_map& image_tags, int width, int height, bool copy_tags,
                             bool reset_orientation);
}  // namespace zev
