// The tag step of zev::image_unified<Impl>::save (declared in
// toolkit/image/image_unified.h, defined in image_save.cpp): which tags a
// saved file gets, and who writes them.
#pragma once

#include <atomic>
#include <chrono>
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

// Encodes, on a pool thread, the bytes encode_image gives a grey plane of one
// value of the size (the untouched brush of a photo nobody edited), and keeps
// them for the plane's first save: a 24-megapixel plane takes half a second
// to compress. A save of that plane while the encoding runs waits for it
// rather than compressing the plane too. Nothing when the bytes are kept or
// under way already by the time a pool thread takes the work.
void encode_uniform_plane_ahead(int width, int height, int value, const QString& format, int quality);

// Waits until every encoding asked of encode_uniform_plane_ahead so far has
// ended and let its plane go (work that takes much memory beside the window
// waits for that plane first), stop is set or limit has passed; true when
// none is left. Never on the GUI thread.
bool wait_for_uniform_encodings_ahead(std::chrono::milliseconds limit, const std::atomic<bool>* stop = nullptr);

// Writes tags into a file in place; true on success.
using tag_writer = std::function<bool(const QString& path, const exif_tag_map& tags)>;

// Replaces the writer that save uses (zev::exiftool::write_tags by default; an
// empty function restores it) and returns the previous one. For tests.
tag_writer set_tag_writer(tag_writer writer);

// Writes tags into a file in place through the writer that save uses; true
// on success.
bool write_file_tags(const QString& path, const exif_tag_map& tags);

// Whether a PNG's tags are written into its bytes on their way to the drive
// (zev::exiftool::write_tagged_png) rather than into its file in place: not
// while a writer of set_tag_writer stands in, which writes files in place.
bool tags_written_with_the_bytes();

// The tags save writes for an image: its own tags when copy_tags, then
// "Orientation" removed and "Orientation#" = "1" when reset_orientation, then
// "ExifImageWidth" and "ExifImageHeight", all passed through
// zev::exiftool::strip_tags without file names.
exif_tag_map saved_file_tags(const exif_tag_map& image_tags, int width, int height, bool copy_tags,
                             bool reset_orientation);
}  // namespace zev
