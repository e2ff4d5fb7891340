// The fast PNG decoder: the checks of the file around the pixel data. Only
// files with the private "fdEC" chunk before their single IDAT are read; the
// header and every chunk but IDAT are checked by CRC, and every length is
// checked against the bytes present before it is used.
#include "toolkit/core/fast_png.h"

#include <cstring>

#include "toolkit/core/fast_png_decoder_impl.h"
#include "toolkit/core/fast_png_deflate_impl.h"

namespace zev
{
namespace
{
using namespace fast_png_impl;

constexpr uint32_t minimum_file_size = 58;
constexpr uint64_t max_pixels = 1073741824;
constexpr size_t first_chunk_offset = 33;

// Where the pixel data lies; the image's size is returned beside it.
struct file_layout
{
    size_t idat_offset = 0;  // of the chunk's data
    uint32_t idat_length = 0;
};

bool is_ascii_letter(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

fast_png_result read_layout(const uint8_t* data, uint32_t size, file_layout& layout, uint32_t& width,
                            uint32_t& height, uint32_t& channels_in_file)
{
    if (size < minimum_file_size || std::memcmp(data, png_signature, sizeof(png_signature)) != 0)
        return fast_png_not_png;
    if (load_be32(data + 8) != 13)
        return fast_png_not_png;
    if (fast_png_crc32(data + 12, 17) != load_be32(data + 29))
        return fast_png_bad_crc;

    width = load_be32(data + 16);
    height = load_be32(data + 20);
    if (width < 1 || width > max_dimension || height < 1 || height > max_dimension ||
        uint64_t(width) * height > max_pixels)
        return fast_png_bad_dimensions;
    const uint8_t bit_depth = data[24];
    const uint8_t colour_type = data[25];
    if (bit_depth != 8 || data[26] != 0 || data[27] != 0 || data[28] != 0)
        return fast_png_not_ours;
    if (colour_type == 2)
        channels_in_file = 3;
    else if (colour_type == 6)
        channels_in_file = 4;
    else
        return fast_png_not_ours;

    bool private_chunk_seen = false;
    bool idat_seen = false;
    size_t pos = first_chunk_offset;
    while (pos < size)
    {
        if (size - pos < 12)
            return fast_png_bad_chunks;
        const uint32_t length = load_be32(data + pos);
        if (length > size - pos - 12)
            return fast_png_bad_chunks;
        const uint8_t* type = data + pos + 4;
        for (int i = 0; i < 4; ++i)
            if (!is_ascii_letter(type[i]))
                return fast_png_bad_chunks;

        if (std::memcmp(type, "IDAT", 4) == 0)
        {
            if (idat_seen || !private_chunk_seen)
                return fast_png_not_ours;
            idat_seen = true;
            layout.idat_offset = pos + 8;
            layout.idat_length = length;
            if (length < 7)
                return fast_png_bad_idat;
        }
        else
        {
            if (fast_png_crc32(type, size_t(length) + 4) != load_be32(type + 4 + length))
                return fast_png_bad_crc;
            if (std::memcmp(type, "IEND", 4) == 0)
                return private_chunk_seen && idat_seen ? fast_png_ok : fast_png_not_ours;
            if (std::memcmp(type, "fdEC", 4) == 0)
            {
                if (private_chunk_seen || length != 5 || std::memcmp(type + 4, private_chunk + 8, 5) != 0)
                    return fast_png_not_ours;
                private_chunk_seen = true;
            }
            else if (type[0] >= 'A' && type[0] <= 'Z')
            {
                return fast_png_not_ours;  // a critical chunk we do not know
            }
        }
        pos += size_t(length) + 12;
    }
    return fast_png_bad_chunks;
}
}  // namespace

fast_png_result fast_png_info(const void* data, uint32_t size, uint32_t& width, uint32_t& height,
                              uint32_t& channels_in_file)
{
    width = height = channels_in_file = 0;
    if (!data)
        return fast_png_not_png;
    file_layout layout;
    return read_layout(static_cast<const uint8_t*>(data), size, layout, width, height, channels_in_file);
}

fast_png_result fast_png_decode(const void* data, uint32_t size, std::vector<uint8_t>& out, uint32_t& width,
                                uint32_t& height, uint32_t& channels_in_file, uint32_t wanted_channels)
{
    out.clear();
    width = height = channels_in_file = 0;
    if (!data || size == 0 || (wanted_channels != 3 && wanted_channels != 4))
        return fast_png_bad_argument;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    file_layout layout;
    const fast_png_result header = read_layout(bytes, size, layout, width, height, channels_in_file);
    if (header != fast_png_ok)
        return header;

    const uint64_t output_size = uint64_t(wanted_channels) * width * height;
    if (output_size > 0xFFFFFFFFull)
        return fast_png_too_large;
    // A stream too short to hold the image cannot decode; refusing it here
    // keeps a few bytes from claiming gigabytes of output.
    const uint8_t* zlib = bytes + layout.idat_offset;
    const bool stored = (zlib[2] & 6) == 0;
    if (layout.idat_length < minimum_stream_size(width, height, channels_in_file, stored))
        return fast_png_not_ours;

    out.resize(static_cast<size_t>(output_size));
    const size_t source_size = size - layout.idat_offset;
    if (!inflate_pixels(zlib, source_size, layout.idat_length, width, height, channels_in_file,
                        wanted_channels, out.data()))
        return fast_png_not_ours;
    return fast_png_ok;
}
}  // namespace zev
