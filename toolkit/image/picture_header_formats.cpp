#include <algorithm>
#include <cctype>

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
        claimed.height = little(data + 12, 4);
        claimed.width = little(data + 16, 4);
        return true;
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
        claimed.height = big(data + 14, 4);
        claimed.width = big(data + 18, 4);
        return true;
    case FIF_RAS:
        if (size < 16 || big(data, 4) != 0x59A66A95)
            return false;
        claimed.width = big(data + 4, 4);
        claimed.height = big(data + 8, 4);
        return true;
    case FIF_SGI:
        if (size < 12 || big(data, 2) != 474)
            return false;
        claimed.width = big(data + 6, 2);
        claimed.height = big(data + 8, 2);
        return true;
    case FIF_TARGA:
        if (size < 18)
            return false;
        claimed.width = little(data + 12, 2);
        claimed.height = little(data + 14, 2);
        return true;
    case FIF_WEBP:
        return read_webp(data, size, claimed);
    default:
        return false;
    }
}
}  // namespace zev
