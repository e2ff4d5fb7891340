// PNG files read back by libpng, independent of the program's own readers.
#pragma once

#include <cstddef>
#include <vector>

#include <QString>

#include <png.h>

struct png_pixels
{
    bool colour = false;  // whether the file itself holds colour
    int width = 0;
    int height = 0;
    std::vector<png_byte> bytes;  // empty when the file could not be read

    // The first byte of the pixel at (x, y) for samples bytes a pixel.
    const png_byte* at(int x, int y, int samples) const
    {
        return &bytes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(samples)];
    }
};

// The file's pixels in format (PNG_FORMAT_RGBA, PNG_FORMAT_GRAY, ...).
png_pixels read_png(const QString& path, png_uint_32 format = PNG_FORMAT_RGBA);
