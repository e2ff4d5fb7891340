#include "toolkit/image/png_planes.h"

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include <QBuffer>

#include <png.h>

#include "toolkit/core/png_chunks.h"
#include "toolkit/image/decode_destination.h"

namespace zev
{
namespace
{
constexpr int png_planes_grey = 0;
constexpr int png_colour = 2;

struct png_memory_source
{
    const unsigned char* next = nullptr;
    std::size_t left = 0;
};

void read_from_memory(png_structp png, png_bytep into, png_size_t bytes)
{
    auto* source = static_cast<png_memory_source*>(png_get_io_ptr(png));
    if (bytes > source->left)
        png_error(png, "the data ends early");
    std::memcpy(into, source->next, bytes);
    source->next += bytes;
    source->left -= bytes;
}

// Broken data ends the read; its words are not the user's concern (the
// caller says the planes cannot be decoded), nor are warnings.
void stop_reading(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// What the read needs beyond libpng's own state; it lives in the caller's
// frame, so that nothing the long jump returns past is left half-built.
struct reading
{
    png_memory_source source;
    std::vector<unsigned char> rows;
    std::vector<png_bytep> row_pointers;
    unsigned char* planes[3] = {};
    int band_rows = 0;
};

// One row of count interleaved channels into the planes at row y.
void split_row(const unsigned char* from, int width, int count, unsigned char* const* planes, std::size_t y)
{
    const std::size_t at = y * std::size_t(width);
    if (count == 1)
    {
        std::memcpy(planes[0] + at, from, std::size_t(width));
        return;
    }
    unsigned char* red = planes[0] + at;
    unsigned char* green = planes[1] + at;
    unsigned char* blue = planes[2] + at;
    for (int x = 0; x < width; ++x, from += 3)
    {
        red[x] = from[0];
        green[x] = from[1];
        blue[x] = from[2];
    }
}

// Reads the rows into bands of band_rows rows (0: the whole picture as one
// band), handing each band on once its rows of every plane are in.
bool decode_planes(png_structp png, png_infop info, reading& work, int band_rows,
                   const png_plane_band_places& places, const png_plane_band_done& done)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &work.source, read_from_memory);
    png_read_info(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (depth != 8 || (type != png_planes_grey && type != png_colour) || png_get_valid(png, info, PNG_INFO_tRNS))
        return false;
    const int count = type == png_planes_grey ? 1 : 3;
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    if (width <= 0 || height <= 0)
        return false;
    work.band_rows = band_rows > 0 && band_rows < height ? band_rows : height;
    if (!places(width, height, work.band_rows, count, work.planes))
        return false;
    // Nothing past this point lives in this frame beyond plain values: the
    // long jump of broken data comes back here.
    const std::size_t row_bytes = std::size_t(width) * std::size_t(count);
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE)
    {
        // A grey row goes straight to its plane; a colour row through one
        // row of the three channels, split while it is still in the cache.
        if (count == 3)
            work.rows.resize(row_bytes);
        for (int y = 0; y < height; ++y)
        {
            const int in_band = y % work.band_rows;
            if (count == 1)
                png_read_row(png, work.planes[0] + std::size_t(in_band) * row_bytes, nullptr);
            else
            {
                png_read_row(png, work.rows.data(), nullptr);
                split_row(work.rows.data(), width, count, work.planes, std::size_t(in_band));
            }
            if ((in_band == work.band_rows - 1 || y == height - 1) && !done(y - in_band, in_band + 1))
                return false;
        }
    }
    else
    {
        // Each pass of an interlaced picture fills rows all over it: the
        // whole picture is read first, then split.
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        work.rows.resize(row_bytes * std::size_t(height));
        work.row_pointers.resize(std::size_t(height));
        for (int y = 0; y < height; ++y)
            work.row_pointers[std::size_t(y)] = work.rows.data() + std::size_t(y) * row_bytes;
        png_read_image(png, work.row_pointers.data());
        for (int y = 0; y < height; ++y)
        {
            const int in_band = y % work.band_rows;
            split_row(work.row_pointers[std::size_t(y)], width, count, work.planes, std::size_t(in_band));
            if ((in_band == work.band_rows - 1 || y == height - 1) && !done(y - in_band, in_band + 1))
                return false;
        }
    }
    png_read_end(png, nullptr);
    return true;
}

bool read_planes(const QByteArray& png, int band_rows, const png_plane_band_places& places,
                 const png_plane_band_done& done)
{
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stop_reading, ignore_warning);
    if (reader == nullptr)
        return false;
    png_infop info = png_create_info_struct(reader);
    if (info == nullptr)
    {
        png_destroy_read_struct(&reader, nullptr, nullptr);
        return false;
    }
    reading work;
    work.source.next = reinterpret_cast<const unsigned char*>(png.constData());
    work.source.left = std::size_t(png.size());
    const bool read = decode_planes(reader, info, work, band_rows, places, done);
    png_destroy_read_struct(&reader, &info, nullptr);
    return read;
}
}  // namespace

int png_plane_count(const QByteArray& png)
{
    uint32_t width = 0, height = 0;
    if (!png_header_size(png, width, height))
        return 0;
    // The header's bit depth and colour type follow its size (signature 8,
    // length 4, type 4, width 4, height 4).
    const int depth = static_cast<unsigned char>(png.at(24));
    const int type = static_cast<unsigned char>(png.at(25));
    if (depth != 8 || (type != png_planes_grey && type != png_colour))
        return 0;
    QBuffer stream;
    stream.setData(png);
    if (!stream.open(QIODevice::ReadOnly))
        return 0;
    bool transparent = false;
    for_each_png_chunk(stream, [&](const png_chunk& chunk) {
        transparent = transparent || chunk.type == "tRNS";
        // A transparency chunk comes before the pixels.
        return chunk.type != "IDAT";
    });
    return transparent ? 0 : type == png_planes_grey ? 1 : 3;
}

bool read_png_planes(const QByteArray& png, const png_plane_places& places)
{
    return read_planes(
        png, 0,
        [&places](int width, int height, int, int count, unsigned char** planes) {
            return places(width, height, count, planes);
        },
        [](int, int) { return true; });
}

bool read_png_planes_in_bands(const QByteArray& png, const png_plane_band_places& places,
                              const png_plane_band_done& done)
{
    // A band of every plane about as large as a decoded JPEG's band.
    uint32_t width = 0, height = 0;
    const int count = png_plane_count(png);
    const std::size_t row_bytes = png_header_size(png, width, height) ? std::size_t(width) * std::size_t(count) : 0;
    return read_planes(png, decode_destination::band_rows(row_bytes), places, done);
}
}  // namespace zev
