// 8-bit grey and colour PNGs read by libpng straight into planes of one
// byte a pixel, a plane a channel: the side files' layouts, read with no
// picture of four bytes a pixel in between. Every other layout (palettes,
// 16-bit samples, alpha, a transparency chunk) is left to Qt's reader.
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
}  // namespace zev
