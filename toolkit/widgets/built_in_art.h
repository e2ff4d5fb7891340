// The art's images as the program shows them, decoded at build time: the
// build (tools/art) decodes every PNG and icon of the art bundle and links
// their pixels in, so that a widget maps them rather than decoding them.
// Only the toolkit's art (toolkit/widgets/art.cpp, sheet_art.cpp) reads this
// table.
#pragma once

#include <cstddef>

namespace zev
{
// One image of the table: the resource path it was decoded from (an icon
// file's sizes are consecutive rows of one path, in the file's order) and
// where its rows lie in built_in_art_pixels. format is a QImage::Format.
// The PNGs small enough for a style sheet to name are kept a second time as
// a pixmap holds them on a display of 24 or 32 bits (opaque 32-bit or
// premultiplied pixels, same size and row length) at pixmap_offset, in
// pixmap_format; pixmap_format is 0 (QImage::Format_Invalid) for the others.
struct built_in_art_image
{
    const char* path;
    std::size_t offset;
    int width;
    int height;
    int bytes_per_line;
    int format;
    std::size_t pixmap_offset;
    int pixmap_format;
};

extern const built_in_art_image built_in_art_images[];
extern const std::size_t built_in_art_image_count;
// The pixels of every image; each image starts on a 64-byte boundary.
const unsigned char* built_in_art_pixels();
}  // namespace zev
