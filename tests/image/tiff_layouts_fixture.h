// Sound TIFF pages of every layout an encoder writes, written by libtiff
// itself: strips or tiles, planes, compressions, byte orders, BigTIFF, more
// pages and sub-pages, depths from 1 to 64 bits a sample.
#pragma once

#include <cstdint>

#include <QString>

namespace image_test
{
struct tiff_layout
{
    const char* what;
    uint16_t samples = 3;
    uint16_t bits = 8;
    uint16_t sample_format = 1;  // 1 unsigned, 2 signed, 3 floating point
    uint16_t photometric = 2;    // 0/1 grey, 2 RGB, 3 palette, 5 CMYK, 6 YCbCr
    uint16_t compression = 1;
    bool planar = false;
    uint32_t tile = 0;   // tiles of tile x tile pixels; 0: strips of 16 rows
    bool alpha = false;  // the last sample is associated alpha
    const char* mode = "w";  // "w8": BigTIFF, "wb": big-endian
    int pages = 1;
    bool sub_page = false;  // a reduced copy of the first page in a SubIFD
    uint32_t width = 48;
    uint32_t height = 32;
};

// The layout written to path; false when libtiff refused it.
bool write_tiff_layout(const QString& path, const tiff_layout& layout);
}  // namespace image_test
