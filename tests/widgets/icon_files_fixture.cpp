/*
 * Writes an image through libpng as an 8-bit palette PNG with just two palette entries, so that
 * tests can have an icon stored in palette form.
 */
#include "icon_files.h"

#include <cstdio>
#include <vector>

#include <QFile>

#include <png.h>

bool write_palette_png(const QString& path, const QImage& white_on_transparent)
{
    const QImage source = white_on_transparent.convertToFormat(QImage::Format_ARGB32);
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, source.width(), source.height(), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Entry 0 is transparent black and entry 1 opaque white, the two values a row can hold.
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    png_set_PLTE(png, info, palette, 2);
    png_byte transparency[2] = {0, 255};
    png_set_tRNS(png, info, transparency, 2, nullptr);
    png_write_info(png, info);
    std::vector<png_byte> row(source.width());
    for (int y = 0; y < source.height(); ++y)
    {
        // The source's colour is dropped; only alpha picks the entry, with 128 and up taken as
        // opaque.
        for (int x = 0; x < source.width(); ++x)
            row[x] = qAlpha(source.pixel(x, y)) > 127 ? 1 : 0;
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a full disk may show up only here.
    return std::fclose(file) == 0;
}
