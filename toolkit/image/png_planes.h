// 8-bit grey and colour PNGs read by libpng straight into planes of one
// byte a pixel, a plane a channel, and written from such planes: the side
// files' layouts, with no picture of four bytes a pixel in between. Every
// other layout (palettes, 16-bit samples, alpha, a transparency chunk) is
// left to Qt's reader.
#pragma once

#include <cstddef>
#include <functional>

#include <QByteArray>

namespace zev
{
// The planes a PNG's pixels give: 1 for 8-bit grey, 3 for 8-bit colour, each
// without a transparency chunk; 0 for any other layout and for data that is
// not a PNG beginning with its header.
int png_plane_count(const QByteArray& png);

// Where the planes go, asked once the header is read: count planes of
// width x height bytes, rows without gaps, planes[0] .. planes[count - 1]
// to be filled in. False refuses the picture (no memory for it).
using png_plane_places = std::function<bool(int width, int height, int count, unsigned char** planes)>;

// Decodes a PNG of a layout png_plane_count accepts (interlaced or not) into
// the places given. False when the layout is another, the data is broken or
// the places were refused; the planes may then hold part of the picture.
bool read_png_planes(const QByteArray& png, const png_plane_places& places);

// Where the planes go when they are read a band of rows at a time: count
// planes of width x band_rows bytes (rows without gaps), planes[0] ..
// planes[count - 1] to be filled in, each band over the one before. False
// refuses the picture.
using png_plane_band_places =
    std::function<bool(int width, int height, int band_rows, int count, unsigned char** planes)>;
// Called once rows first_row .. first_row + rows - 1 of every plane are in
// the band, before it is filled again; false ends the read.
using png_plane_band_done = std::function<bool(int first_row, int rows)>;

// As read_png_planes, a band of rows at a time (a band that stays in the
// processor's cache): no memory of the planes' size is needed.
bool read_png_planes_in_bands(const QByteArray& png, const png_plane_band_places& places,
                              const png_plane_band_done& done);

// One plane to write: its first row and the distance from a row to the next
// (0: every row is the first, as a plane of zeros may be).
struct png_plane_rows
{
    const unsigned char* first = nullptr;
    std::ptrdiff_t pitch = 0;
};

// The zlib level a PNG is written at for an encoder's quality: its tens for
// 0 to 100 (0: stored, no compression), the fastest for -1 (the default),
// none below that and the best above 100.
constexpr int png_zlib_level(int quality)
{
    if (quality == -1)
        return 1;
    if (quality < -1)
        return 0;
    if (quality > 100)
        return 9;
    return (quality < 99 ? quality : 99) / 10;
}

// Encodes count planes (1: grey; 3: red, green, blue) of width x height bytes
// as a PNG of that layout (8 bits, not interlaced, no other chunk) at zlib
// level level (0 to 9), each row with the filter libpng would choose. The
// rows are compressed in bands at once on the toolkit's worker threads
// (bands 0: as many as they are, fewer where the rows are few; else as many
// as asked, up to a row each), the bands joined into one zlib stream. Empty for
// a bad argument, a picture larger than the byte arrays hold, or without memory.
QByteArray write_png_planes(const png_plane_rows* planes, int count, int width, int height, int level,
                            int bands = 0);
}  // namespace zev
