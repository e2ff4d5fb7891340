#include <algorithm>
#include <cctype>
#include <initializer_list>

#include <FreeImage.h>

#include "toolkit/image/picture_header_impl.h"

namespace zev
{
namespace
{
uint64_t little(const unsigned char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

uint64_t big(const unsigned char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | at[i];
    return value;
}

uint64_t times(std::initializer_list<uint64_t> factors)
{
    uint64_t product = 1;
    for (uint64_t factor : factors)
        if (__builtin_mul_overflow(product, factor, &product))
            return UINT64_MAX;
    return product;
}

uint64_t plus(uint64_t a, uint64_t b)
{
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

uint64_t rounded_up(uint64_t value, uint64_t step)
{
    return value / step + (value % step != 0 ? 1 : 0);
}

// A WBMP, read as FreeImage's reader reads it: the type as a multi-byte
// number (seven bits a byte, the high bit says more follow; any number of
// bytes), which must be 0; the fixed header byte and, when its high bit is
// set, extension bytes while theirs is; then width and height as 32-bit
// multi-byte numbers. One bit a pixel, rows padded to whole bytes. A read at
// the end gives nothing and ends the number, as the reader's does.
class wbmp_reader
{
public:
    wbmp_reader(const unsigned char* data, std::size_t size) : data(data), size(size) {}

    bool byte(unsigned char& read)
    {
        if (at >= size)
            return false;
        read = data[at++];
        return true;
    }
    uint32_t number()
    {
        uint32_t value = 0;
        unsigned char read = 0;
        while (byte(read))
        {
            value += read & 0x7F;
            if ((read & 0x80) == 0)
                break;
            value <<= 7;
        }
        return value;
    }
    // One extension field: a multi-byte number, or parameter and value
    // bytes whose lengths its first byte gives.
    void skip_extension(unsigned char field)
    {
        if ((field & 0x60) == 0x00)
            number();
        else if ((field & 0x60) == 0x60)
            at = std::min(size, at + ((field & 0x70) >> 4) + (field & 0x0F));
    }
    std::size_t offset() const { return at; }

private:
    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;
};

bool read_wbmp(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    wbmp_reader reader(data, size);
    if (size < 4 || uint16_t(reader.number()) != 0)
        return false;
    unsigned char fixed = 0;
    if (!reader.byte(fixed))
        return false;
    if (fixed & 0x80)
    {
        unsigned char extension = 0x80;
        while ((extension & 0x80) && reader.byte(extension))
            reader.skip_extension(extension);
    }
    claimed.width = reader.number();
    claimed.height = reader.number();
    claimed.bits_per_pixel = 1;
    claimed.least_file_bytes = plus(reader.offset(), times({rounded_up(claimed.width, 8), claimed.height}));
    return true;
}

// The first image descriptor of a GIF, behind its colour table and extensions.
bool first_gif_frame(const unsigned char* data, std::size_t size, uint64_t& width, uint64_t& height)
{
    std::size_t at = 13;
    if (data[10] & 0x80)
        at += std::size_t(3) << ((data[10] & 7) + 1);
    while (at < size)
    {
        if (data[at] == 0x2C)
        {
            if (at + 9 > size)
                return false;
            width = little(data + at + 5, 2);
            height = little(data + at + 7, 2);
            return true;
        }
        if (data[at] != 0x21 || at + 2 >= size)
            return false;
        at += 2;  // extension introducer and label, then sub-blocks
        while (at < size && data[at] != 0)
            at += std::size_t(data[at]) + 1;
        ++at;
    }
    return false;
}

// "P6 <width> <height> ..." with comments.
bool read_pnm(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    if (size < 3 || data[0] != 'P')
        return false;
    std::size_t at = 2;
    uint64_t numbers[2] = {0, 0};
    for (uint64_t& number : numbers)
    {
        while (at < size && (std::isspace(data[at]) || data[at] == '#'))
        {
            if (data[at] == '#')
                while (at < size && data[at] != '\n')
                    ++at;
            else
                ++at;
        }
        if (at >= size || !std::isdigit(data[at]))
            return false;
        while (at < size && std::isdigit(data[at]) && number < (uint64_t(1) << 40))
            number = number * 10 + uint64_t(data[at++] - '0');
    }
    claimed.width = numbers[0];
    claimed.height = numbers[1];
    // The pixels: of raw files exactly (behind the largest value and one
    // white space), of plain-text files at least a character a value.
    const char kind = char(data[1]);
    const uint64_t pixels = times({claimed.width, claimed.height});
    if (kind == '1')
        claimed.least_file_bytes = plus(at, pixels);
    else if (kind == '4')
        claimed.least_file_bytes = plus(at, times({rounded_up(claimed.width, 8), claimed.height}));
    else if (kind == '2' || kind == '3' || kind == '5' || kind == '6')
    {
        uint64_t largest = 0;
        while (at < size && std::isspace(data[at]))
            ++at;
        while (at < size && std::isdigit(data[at]) && largest < 65536)
            largest = largest * 10 + uint64_t(data[at++] - '0');
        const uint64_t samples = times({pixels, uint64_t(kind == '3' || kind == '6' ? 3 : 1)});
        if (kind == '2' || kind == '3')
            claimed.least_file_bytes = plus(at + 1, times({samples, 2}) - (samples > 0 ? 1 : 0));
        else
            claimed.least_file_bytes = plus(at + 1, times({samples, uint64_t(largest > 255 ? 2 : 1)}));
    }
    return true;
}

bool read_webp(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    if (size < 30 || big(data, 4) != 0x52494646 || big(data + 8, 4) != 0x57454250)
        return false;
    const uint64_t chunk = big(data + 12, 4);
    if (chunk == 0x56503858)  // "VP8X": the canvas
    {
        claimed.width = little(data + 24, 3) + 1;
        claimed.height = little(data + 27, 3) + 1;
        return true;
    }
    if (chunk == 0x5650384C && data[20] == 0x2F)  // "VP8L"
    {
        const uint64_t bits = little(data + 21, 4);
        claimed.width = (bits & 0x3FFF) + 1;
        claimed.height = ((bits >> 14) & 0x3FFF) + 1;
        return true;
    }
    if (chunk == 0x56503820 && data[23] == 0x9D && data[24] == 0x01 && data[25] == 0x2A)  // "VP8 "
    {
        claimed.width = little(data + 26, 2) & 0x3FFF;
        claimed.height = little(data + 28, 2) & 0x3FFF;
        return true;
    }
    return false;
}
}  // namespace

bool read_fixed_header(int freeimage_format, const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    switch (freeimage_format)
    {
    case FIF_DDS:
        if (size < 20 || big(data, 4) != 0x44445320)
            return false;
    {
        claimed.height = little(data + 12, 4);
        claimed.width = little(data + 16, 4);
        // The main surface behind the 128-byte header: blocks of 4 x 4 pixels
        // of 8 bytes (DXT1, the smallest rate of any block format) or 16, or
        // the pixels at their bit count.
        if (size < 128)
        {
            claimed.least_file_bytes = 128;
            return true;
        }
        const uint64_t pixel_flags = little(data + 80, 4);
        const uint64_t four_cc = big(data + 84, 4);
        const uint64_t bit_count = little(data + 88, 4);
        const uint64_t blocks = times({rounded_up(claimed.width, 4), rounded_up(claimed.height, 4)});
        uint64_t surface = times({blocks, 8});
        if ((pixel_flags & 0x4) == 0 && bit_count > 0)  // no FourCC: RGB at bit_count
            surface = times({rounded_up(times({claimed.width, bit_count}), 8), claimed.height});
        else if (four_cc == 0x44585433 || four_cc == 0x44585434 || four_cc == 0x44585435 ||
                 four_cc == 0x44585432)  // DXT2 to DXT5
            surface = times({blocks, 16});
        claimed.least_file_bytes = plus(128, surface);
        return true;
    }
    case FIF_GIF:
    {
        if (size < 13)
            return false;
        claimed.width = little(data + 6, 2);
        claimed.height = little(data + 8, 2);
        uint64_t width = 0, height = 0;
        if (first_gif_frame(data, size, width, height))
        {
            claimed.width = std::max(claimed.width, width);
            claimed.height = std::max(claimed.height, height);
        }
        // LZW at its best: 12-bit codes each standing for at most 4096
        // pixels, so 3 bytes for every 8192 pixels.
        claimed.least_file_bytes = plus(13, rounded_up(times({claimed.width, claimed.height, 3}), 8192));
        return true;
    }
    case FIF_PCX:
    {
        if (size < 12)
            return false;
        const uint64_t left = little(data + 4, 2), top = little(data + 6, 2);
        const uint64_t right = little(data + 8, 2), bottom = little(data + 10, 2);
        claimed.width = right >= left ? right - left + 1 : 0;
        claimed.height = bottom >= top ? bottom - top + 1 : 0;
        // Behind the 128-byte header, every row of every plane; run-length
        // coded, a pair of bytes holds at most 63 of them.
        if (size >= 68)
        {
            const uint64_t row = times({little(data + 66, 2), std::max<uint64_t>(1, data[65]), claimed.height});
            claimed.least_file_bytes = plus(128, data[2] == 0 ? row : rounded_up(times({row, 2}), 63));
        }
        return true;
    }
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
        return read_pnm(data, size, claimed);
    case FIF_PSD:
        if (size < 26 || big(data, 4) != 0x38425053)
            return false;
    {
        claimed.height = big(data + 14, 4);
        claimed.width = big(data + 18, 4);
        // Behind the colour mode data, the resources and the layers, the
        // merged picture: raw, exactly; PackBits, a count per row and channel
        // and at least 2 bytes for every 128.
        uint64_t at = 26;
        for (int section = 0; section < 3; ++section)
        {
            if (at + 4 > size)
                return true;
            at = plus(at + 4, big(data + at, 4));
        }
        if (at + 2 > size)
        {
            claimed.least_file_bytes = plus(at, 2);
            return true;
        }
        const uint64_t channels = big(data + 12, 2);
        const uint64_t depth = big(data + 22, 2);
        const uint64_t row = rounded_up(times({claimed.width, depth}), 8);
        const uint64_t compression = big(data + at, 2);
        if (compression == 0)
            claimed.least_file_bytes = plus(at + 2, times({row, claimed.height, channels}));
        else if (compression == 1)
            claimed.least_file_bytes =
                plus(at + 2, times({claimed.height, channels, plus(2, times({rounded_up(row, 128), 2}))}));
        return true;
    }
    case FIF_RAS:
        if (size < 16 || big(data, 4) != 0x59A66A95)
            return false;
    {
        claimed.width = big(data + 4, 4);
        claimed.height = big(data + 8, 4);
        if (size < 32)
        {
            claimed.least_file_bytes = 32;
            return true;
        }
        // Rows padded to 16 bits behind the header and the colour map; the
        // run-length type holds at most 256 bytes in 3.
        const uint64_t pixels = times({rounded_up(times({claimed.width, big(data + 12, 4)}), 16), 2, claimed.height});
        const uint64_t start = plus(32, big(data + 28, 4));
        claimed.least_file_bytes = plus(start, big(data + 20, 4) == 2 ? rounded_up(times({pixels, 3}), 256) : pixels);
        return true;
    }
    case FIF_SGI:
        if (size < 12 || big(data, 2) != 474)
            return false;
        claimed.width = big(data + 6, 2);
        claimed.height = big(data + 8, 2);
        return true;
    case FIF_TARGA:
        if (size < 18)
            return false;
    {
        claimed.width = little(data + 12, 2);
        claimed.height = little(data + 14, 2);
        // Behind the header, the image id and the colour map, the pixels:
        // exactly when stored as they are, at most 128 in a run-length
        // packet of a byte and one pixel.
        const uint64_t pixel_bytes = rounded_up(data[16], 8);
        const uint64_t start = 18 + data[0] + (data[1] != 0 ? little(data + 5, 2) * rounded_up(data[7], 8) : 0);
        const uint64_t pixels = times({claimed.width, claimed.height});
        const unsigned type = data[2];
        if (type >= 1 && type <= 3)
            claimed.least_file_bytes = plus(start, times({pixels, std::max<uint64_t>(1, pixel_bytes)}));
        else if (type >= 9 && type <= 11)
            claimed.least_file_bytes = plus(start, times({rounded_up(pixels, 128), 1 + pixel_bytes}));
        return true;
    }
    case FIF_WBMP:
        return read_wbmp(data, size, claimed);
    case FIF_WEBP:
        return read_webp(data, size, claimed);
    default:
        return false;
    }
}
}  // namespace zev
