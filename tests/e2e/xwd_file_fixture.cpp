/*
 * Decodes a window dump held in memory into an RGB32 image, or gives nothing together with a
 * reason. The header is read and checked first, and its sizes fix where the colour table and the
 * pixels lie. Each pixel is then gathered in the dump's byte order and turned into a colour,
 * through the channel masks or through the table. The byte readers check no bounds, so the size
 * checks must stay ahead of the reads they cover.
 */
#include "xwd_file_fixture.h"

#include <array>
#include <cstdint>
#include <vector>

namespace e2e
{
namespace
{
// The header's fields in their order, each a 32-bit big-endian number.
enum header_field
{
    header_size,
    file_version,
    pixmap_format,
    pixmap_depth,
    pixmap_width,
    pixmap_height,
    xoffset,
    byte_order,
    bitmap_unit,
    bitmap_bit_order,
    bitmap_pad,
    bits_per_pixel,
    bytes_per_line,
    visual_class,
    red_mask,
    green_mask,
    blue_mask,
    bits_per_rgb,
    colormap_entries,
    ncolors,
    // Set by hand, since the last five fields have no name here: 25 fields of 4 bytes make a
    // 100-byte header.
    header_field_count = 25
};
constexpr int header_bytes = header_field_count * 4;
constexpr int colour_entry_bytes = 12;  // pixel (32), red, green, blue (16 each), flags, padding
constexpr std::uint32_t z_pixmap = 2;
constexpr std::uint32_t most_significant_first = 1;
constexpr std::uint32_t true_colour = 4;
constexpr std::uint32_t direct_colour = 5;

// The cast to an unsigned byte keeps values from 0x80 up from being sign-extended over the bytes
// already gathered. Bytes 01 02 give 258.
std::uint32_t big_endian_at(const QByteArray& bytes, qint64 offset, int size)
{
    std::uint32_t value = 0;
    for (int index = 0; index < size; ++index)
        value = value << 8 | std::uint8_t(bytes[int(offset + index)]);
    return value;
}

std::uint32_t little_endian_at(const QByteArray& bytes, qint64 offset, int size)
{
    std::uint32_t value = 0;
    for (int index = size; index-- > 0;)
        value = value << 8 | std::uint8_t(bytes[int(offset + index)]);
    return value;
}

std::optional<QImage> refused(QString* why, const QString& reason)
{
    if (why != nullptr)
        *why = reason;
    return std::nullopt;
}
}  // namespace

// Moves the mask down to its lowest set bit, so the shifted mask is the channel's largest value.
// With mask 0x07E0 the shift is 5 and the largest value 63; pixel 0x0400 gives 32, scaled to 32 *
// 255 / 63 = 129.
int masked_channel(unsigned long pixel, unsigned long mask)
{
    // Without a set bit the search below would find no end.
    if (mask == 0)
        return 0;
    int shift = 0;
    while ((mask >> shift & 1UL) == 0)
        ++shift;
    return int(((pixel & mask) >> shift) * 255UL / (mask >> shift));
}

std::optional<QImage> decode_xwd(const QByteArray& bytes, QString* why)
{
    if (bytes.size() < header_bytes)
        return refused(why, QStringLiteral("shorter than a header"));
    std::array<std::uint32_t, header_field_count> header{};
    for (int field = 0; field < header_field_count; ++field)
        header[field] = big_endian_at(bytes, field * 4, 4);
    if (header[file_version] != 7)
        return refused(why, QStringLiteral("version %1").arg(header[file_version]));
    if (header[pixmap_format] != z_pixmap)
        return refused(why, QStringLiteral("pixmap format %1").arg(header[pixmap_format]));
    const std::uint32_t bits = header[bits_per_pixel];
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refused(why, QStringLiteral("%1 bits per pixel").arg(bits));
    const qint64 width = header[pixmap_width];
    const qint64 height = header[pixmap_height];
    const qint64 line = header[bytes_per_line];
    const qint64 pixel_bytes = bits / 8;
    // A line may be longer than its pixels, as padding, but not shorter. The limits also keep the
    // later casts to int and line * height in range.
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768 || line < width * pixel_bytes)
        return refused(why, QStringLiteral("%1 by %2 pixels in lines of %3 bytes").arg(width).arg(height).arg(line));
    const qint64 colours_at = header[header_size];
    const qint64 pixels_at = colours_at + qint64(header[ncolors]) * colour_entry_bytes;
    // Once this holds, the table entries and pixel lines read below lie within the bytes.
    if (colours_at < header_bytes || pixels_at + line * height > bytes.size())
        return refused(why, QStringLiteral("cut short"));

    // A visual without masks names its colours through the table.
    const bool masked = header[visual_class] == true_colour || header[visual_class] == direct_colour;
    std::vector<std::pair<std::uint32_t, QRgb>> table;
    for (qint64 entry = 0; entry < header[ncolors]; ++entry)
    {
        const qint64 at = colours_at + entry * colour_entry_bytes;
        // Table channels have 16 bits; the shift keeps the upper 8, so 0xFFFF becomes 255.
        table.emplace_back(big_endian_at(bytes, at, 4),
                           qRgb(int(big_endian_at(bytes, at + 4, 2) >> 8), int(big_endian_at(bytes, at + 6, 2) >> 8),
                                int(big_endian_at(bytes, at + 8, 2) >> 8)));
    }
    // The first entry with the pixel's value wins; a value not in the table becomes black.
    const auto from_table = [&table](std::uint32_t pixel) {
        for (const auto& [value, colour] : table)
            if (value == pixel)
                return colour;
        return qRgb(0, 0, 0);
    };

    QImage image(int(width), int(height), QImage::Format_RGB32);
    const bool msb = header[byte_order] == most_significant_first;
    for (qint64 y = 0; y < height; ++y)
    {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (qint64 x = 0; x < width; ++x)
        {
            const qint64 at = pixels_at + y * line + x * pixel_bytes;
            // The byte order field governs the pixels alone; header and table are read as
            // big-endian either way.
            const std::uint32_t pixel =
                msb ? big_endian_at(bytes, at, int(pixel_bytes)) : little_endian_at(bytes, at, int(pixel_bytes));
            row[x] = masked ? qRgb(masked_channel(pixel, header[red_mask]), masked_channel(pixel, header[green_mask]),
                                   masked_channel(pixel, header[blue_mask]))
                            : from_table(pixel);
        }
    }
    return image;
}
}  // namespace e2e
