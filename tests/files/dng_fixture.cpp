/*
 * Builds a DNG in memory as a little-endian TIFF: header, directory, the values too long for the
 * directory, pixels, and, when a JPEG is given, a second directory with that JPEG behind it.
 * Offsets are worked out before any byte is written, so the sizes added up first must match what
 * is appended later. The formula for the sensor values is a function of its own, which tests also
 * use to check what a reader returns.
 */
#include "tests/files/dng_fixture.h"

#include <cstring>
#include <vector>

namespace files_test
{
namespace
{
enum type : uint16_t
{
    byte_type = 1,
    ascii = 2,
    short_type = 3,
    long_type = 4,
    rational = 5,
    srational = 10,
};

struct entry
{
    uint16_t tag;
    uint16_t kind;
    uint32_t count;
    QByteArray value;  // little-endian bytes of all values
};

// Copies the value as it lies in memory, here and in le32, so the file is little-endian, as its
// "II" mark says, on a little-endian host.
QByteArray le16(uint16_t v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 2);
}
QByteArray le32(uint32_t v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}
// Writes numerator and denominator pairs of eight bytes. The cast keeps the bits of a negative
// number: -15372 over 10000 is read back as -1.5372 where the entry's kind is signed.
QByteArray rationals(std::initializer_list<int32_t> numerators, int32_t denominator)
{
    QByteArray out;
    for (int32_t n : numerators)
        out += le32(uint32_t(n)) + le32(uint32_t(denominator));
    return out;
}
}  // namespace

// Takes no account of the colour of the filter over a pixel, which is what makes the scene
// neutral. The row is added so that neighbouring rows differ. Values stay below 62000 + y, so they
// fit 16 bits for heights up to 3536.
uint16_t synthetic_dng_value(int x, int y, int width)
{
    return uint16_t(2000 + x * (60000 / width) + y);
}

QByteArray synthetic_dng(int width, int height, const QByteArray& jpeg_preview, int preview_width, int preview_height,
                         int orientation)
{
    // Text values carry their closing zero, and the count in the entry includes it.
    const QByteArray make = QByteArray("Veltrim") + '\0';
    const QByteArray model = QByteArray("Synthetic") + '\0';
    const QByteArray unique = QByteArray("Veltrim Synthetic") + '\0';
    const uint32_t pixel_bytes = uint32_t(width) * uint32_t(height) * 2;
    // TIFF wants the tags of a directory in ascending order, so a new entry belongs at its place
    // by number, not at the end.
    std::vector<entry> entries = {
        {254, long_type, 1, le32(0)},
        {256, long_type, 1, le32(uint32_t(width))},
        {257, long_type, 1, le32(uint32_t(height))},
        {258, short_type, 1, le16(16)},
        {259, short_type, 1, le16(1)},
        {262, short_type, 1, le16(32803)},  // colour filter array
        {271, ascii, uint32_t(make.size()), make},
        {272, ascii, uint32_t(model.size()), model},
        {273, long_type, 1, QByteArray()},  // strip offset, filled in below
        {274, short_type, 1, le16(orientation)},
        {277, short_type, 1, le16(1)},
        {278, long_type, 1, le32(uint32_t(height))},
        {279, long_type, 1, le32(pixel_bytes)},
        {284, short_type, 1, le16(1)},
        {33421, short_type, 2, le16(2) + le16(2)},
        {33422, byte_type, 4, QByteArray("\x00\x01\x01\x02", 4)},
        {50706, byte_type, 4, QByteArray("\x01\x04\x00\x00", 4)},
        {50707, byte_type, 4, QByteArray("\x01\x01\x00\x00", 4)},
        {50708, ascii, uint32_t(unique.size()), unique},
        {50717, long_type, 1, le32(65535)},
        {50721, srational, 9, rationals({32406, -15372, -4986, -9689, 18758, 415, 557, -2040, 10570}, 10000)},
        {50728, rational, 3, rationals({1, 1, 1}, 1)},
        {50778, short_type, 1, le16(21)},
    };
    // Header, IFD, then the values that do not fit in four bytes, then pixels.
    const uint32_t ifd_offset = 8;
    // Two bytes of count, 12 for each entry and four for the next directory's offset: 23 entries
    // take 282 bytes, so the long values start at 290.
    const uint32_t ifd_size = 2 + 12 * uint32_t(entries.size()) + 4;
    const uint32_t extra_offset = ifd_offset + ifd_size;
    QByteArray extra;
    uint32_t extra_size = 0;
    // Must follow the same rule as the loop that writes the values, including the zero that evens
    // out an odd length. Here 8, 10, 18, 72 and 24 bytes make 132, and the pixels start at 422.
    for (const entry& e : entries)
        if (e.value.size() > 4)
            extra_size += uint32_t(e.value.size() + (e.value.size() & 1));
    const uint32_t pixel_offset = ifd_offset + ifd_size + extra_size;
    // Index 8 is tag 273, the strip offset; an entry added before it moves the index. The value is
    // four bytes, which stay in the directory, so the sizes above still hold.
    entries[8].value = le32(pixel_offset);

    QByteArray file = QByteArray("II*\0", 4) + le32(ifd_offset);
    file += le16(uint16_t(entries.size()));
    for (const entry& e : entries)
    {
        file += le16(e.tag) + le16(e.kind) + le32(e.count);
        if (e.value.size() <= 4)
            file += e.value + QByteArray(4 - e.value.size(), '\0');
        else
        {
            // A longer value leaves its position in the entry instead, taken before its bytes are
            // appended.
            file += le32(extra_offset + uint32_t(extra.size()));
            extra += e.value;
            if (e.value.size() & 1)
                extra += '\0';
        }
    }
    // The next IFD: the preview, when there is one, after the pixels.
    const uint32_t preview_ifd_offset = pixel_offset + pixel_bytes;
    // Zero ends the chain of directories. For a 32 x 24 image the preview's directory lies at 422
    // + 1536 = 1958.
    file += le32(jpeg_preview.isEmpty() ? 0 : preview_ifd_offset);
    file += extra;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            file += le16(synthetic_dng_value(x, y, width));
    if (jpeg_preview.isEmpty())
        return file;

    const std::vector<entry> preview = {
        {254, long_type, 1, le32(1)},  // a reduced-resolution image
        {256, long_type, 1, le32(uint32_t(preview_width))},
        {257, long_type, 1, le32(uint32_t(preview_height))},
        {258, short_type, 1, le16(8)},
        {259, short_type, 1, le16(7)},  // JPEG
        {262, short_type, 1, le16(6)},  // YCbCr
        {273, long_type, 1, le32(preview_ifd_offset + 2 + 12 * 9 + 4)},
        {277, short_type, 1, le16(3)},
        {279, long_type, 1, le32(uint32_t(jpeg_preview.size()))},
    };
    file += le16(uint16_t(preview.size()));
    // Entries here have no place for long values: one of more than four bytes would make the
    // padding length negative.
    for (const entry& e : preview)
        file += le16(e.tag) + le16(e.kind) + le32(e.count) + e.value + QByteArray(4 - e.value.size(), '\0');
    file += le32(0);
    file += jpeg_preview;
    return file;
}
}  // namespace files_test
