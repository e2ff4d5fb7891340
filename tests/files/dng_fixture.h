// A small DNG written by the test itself: an uncompressed 16-bit Bayer image
// (red, green / green, blue) of a neutral scene that brightens from left to
// right, with the tags LibRaw needs to develop it. Its colour matrix is the
// one from XYZ to linear sRGB, so the camera's colours are sRGB's.
#pragma once

#include <cstdint>

#include <QByteArray>

namespace files_test
{
// With a JPEG, the file also holds it as its embedded preview; orientation is
// the file's TIFF/EXIF orientation value.
QByteArray synthetic_dng(int width, int height, const QByteArray& jpeg_preview = {}, int preview_width = 0,
                         int preview_height = 0, int orientation = 1);
// The sensor value of pixel (x, y), y counted from the top.
uint16_t synthetic_dng_value(int x, int y, int width);
}  // namespace files_test
