/*
 * Tells a picture's format from its first bytes, then walks its chunks or segments until the one
 * that closes it. look() settles the format once and hands the array to look_png or look_jpeg,
 * which advance position and set end. Both are kept between calls, so a grown array is taken up
 * where the last walk stopped; position is an offset from the file's first byte, so the array must
 * always begin there. A broken structure turns the format to other, and look() then keeps
 * returning 0.
 */
#include "toolkit/image/picture_end.h"

#include <cstdint>
#include <cstring>

namespace zev
{
namespace
{
constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t big_endian_32(const unsigned char* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}
}  // namespace

std::size_t picture_end::look(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    if (format == kind::unknown)
    {
        if (size >= sizeof png_signature && std::memcmp(data, png_signature, sizeof png_signature) == 0)
        {
            format = kind::png;
            position = sizeof png_signature;
        }
        else if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff)
        {
            format = kind::jpeg;
            position = 2;
        }
        else if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
        {
            // A WebP's RIFF chunk holds all of it: its length is the
            // picture's, padded to an even count.
            const uint64_t length = uint64_t(data[4]) | uint64_t(data[5]) << 8 | uint64_t(data[6]) << 16 |
                                    uint64_t(data[7]) << 24;
            // The 8 bytes are the RIFF tag and the length field, which the length leaves out: a
            // length of 25 gives 8 + 25 + 1 = 34. This may lie past the bytes read so far, so the
            // caller compares it with its array's size before cutting.
            end = std::size_t(8 + length + (length & 1));
            format = kind::other;
        }
        else if (size >= sizeof png_signature)
            format = kind::other;
    }
    if (end == 0 && format == kind::png && look_png(data, size))
        format = kind::other;
    if (end == 0 && format == kind::jpeg && look_jpeg(data, size))
        format = kind::other;
    return end;
}

// Walks the chunks; true when they break (no end to look for).
bool picture_end::look_png(const unsigned char* data, std::size_t size)
{
    while (position + 8 <= size)
    {
        const uint32_t length = big_endian_32(data + position);
        if (length > 0x7fffffffu)
            return true;
        const std::size_t next = position + 12 + length;  // length, type, data, check
        if (std::memcmp(data + position + 4, "IEND", 4) == 0)
        {
            // Set as soon as the chunk's type is seen, even if its check is still to be read.
            end = next;
            return false;
        }
        // May point past size; the loop then ends and a later call goes on from there.
        position = next;
    }
    return false;
}

// Walks the segments and the entropy-coded data of each scan; true when
// they break.
bool picture_end::look_jpeg(const unsigned char* data, std::size_t size)
{
    while (position < size)
    {
        if (in_scan)
        {
            // A marker ends the scan's data: 0xff followed by anything but a
            // stuffed 0, a restart marker or another 0xff.
            const void* found = std::memchr(data + position, 0xff, size - position);
            if (found == nullptr)
            {
                position = size;
                return false;
            }
            position = std::size_t(static_cast<const unsigned char*>(found) - data);
            // Position stays on the 0xff, so the next call sees it together with the byte after
            // it.
            if (position + 1 >= size)
                return false;
            const unsigned char next = data[position + 1];
            if (next == 0x00 || (next >= 0xd0 && next <= 0xd7))
                position += 2;
            else if (next == 0xff)
                position += 1;
            else
                in_scan = false;
            continue;
        }
        if (data[position] != 0xff)
            return true;
        if (position + 1 >= size)
            return false;
        const unsigned char marker = data[position + 1];
        if (marker == 0xff)
        {
            position += 1;  // fill
            continue;
        }
        if (marker == 0xd9)
        {
            end = position + 2;
            return false;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
        {
            position += 2;
            continue;
        }
        if (marker == 0x00 || marker == 0xd8)
            return true;
        // The length is not all here yet; the marker is read again next time.
        if (position + 4 > size)
            return false;
        const std::size_t length = std::size_t(data[position + 2]) << 8 | data[position + 3];
        if (length < 2)
            return true;
        // The length counts its own two bytes but not the marker's: a length of 16 moves 18 on.
        position += 2 + length;
        in_scan = marker == 0xda;
    }
    return false;
}
}  // namespace zev
