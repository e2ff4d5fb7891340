// The reader of "xwd" dumps the framebuffer test trusts: dumps made here in
// the layouts a server may send, and the bytes it refuses.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "xwd_file_fixture.h"

namespace
{
// A dump of `pixels` (one line each), written the way xwd writes one.
struct dump_layout
{
    // A pixel of 32 bits fills four bytes, while the header then gives a depth of 24, since the
    // top byte holds no colour.
    std::uint32_t bits_per_pixel = 32;
    std::uint32_t byte_order = 0;  // 0: least significant byte first
    std::uint32_t visual_class = 4;  // TrueColor
    std::uint32_t red_mask = 0xff0000, green_mask = 0xff00, blue_mask = 0xff;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> colours;  // pixel, grey level of the table
};

// Writes the low `size` bytes of value, highest first: 0x8080 with size 2 gives 80 80, 7 with size
// 4 gives 00 00 00 07. The header and the colour table use it whatever layout.byte_order says;
// that field governs the pixels.
void put_big_endian(QByteArray& bytes, std::uint32_t value, int size)
{
    for (int index = size; index-- > 0;)
        bytes.append(char(value >> (8 * index) & 0xff));
}

// Needs at least one row, as the width comes from the first, and rows of equal length, as the
// header has one line length for them all. The bytes go out as header, name, colour table, lines.
QByteArray make_dump(const dump_layout& layout, const std::vector<std::vector<std::uint32_t>>& pixels)
{
    const QByteArray name("test");
    const auto width = std::uint32_t(pixels.front().size());
    const auto height = std::uint32_t(pixels.size());
    const std::uint32_t pixel_bytes = layout.bits_per_pixel / 8;
    // Lines are padded to a multiple of four bytes: three pixels of 24 bits take 9 bytes, and (9 +
    // 3) / 4 * 4 = 12.
    const std::uint32_t line = (width * pixel_bytes + 3) / 4 * 4;
    QByteArray bytes;
    // The 25 fields of four bytes make the fixed 100; the name and its closing zero bring the
    // first field to 105. The refusal test patches fields by their position here, so a change of
    // order must be followed there.
    const std::vector<std::uint32_t> header{
        100 + std::uint32_t(name.size()) + 1, 7, 2, layout.bits_per_pixel == 32 ? 24 : layout.bits_per_pixel, width,
        height, 0, layout.byte_order, 32, layout.byte_order, 32, layout.bits_per_pixel, line, layout.visual_class,
        layout.red_mask, layout.green_mask, layout.blue_mask, 8, 256, std::uint32_t(layout.colours.size()), width,
        height, 0, 0, 0};
    for (const std::uint32_t field : header)
        put_big_endian(bytes, field, 4);
    bytes.append(name).append('\0');
    for (const auto& [pixel, grey] : layout.colours)
    {
        put_big_endian(bytes, pixel, 4);
        for (int channel = 0; channel < 3; ++channel)
            put_big_endian(bytes, grey, 2);
        // Seven sets the flag bits of red, green and blue; the pad byte after it brings a table
        // entry to 12 bytes.
        bytes.append(char(7)).append('\0');
    }
    for (const auto& row : pixels)
    {
        QByteArray bytes_of_line;
        for (const std::uint32_t pixel : row)
            for (std::uint32_t index = 0; index < pixel_bytes; ++index)
            {
                // As 32 bits, 0x102030 becomes 30 20 10 00 in order 0 and 00 10 20 30 in order 1.
                const std::uint32_t shift = layout.byte_order == 0 ? 8 * index : 8 * (pixel_bytes - 1 - index);
                bytes_of_line.append(char(pixel >> shift & 0xff));
            }
        bytes.append(bytes_of_line.leftJustified(int(line), '\0'));
    }
    return bytes;
}

struct layout_case
{
    const char* name;
    dump_layout layout;
    std::vector<std::uint32_t> pixels;  // one line
    std::vector<QRgb> colours;
};
}  // namespace

TEST(XwdFile, ReadsThePixelsOfEachLayoutAsTheirColours)
{
    dump_layout msb;
    msb.byte_order = 1;
    dump_layout packed;
    packed.bits_per_pixel = 24;
    dump_layout sixteen;
    sixteen.bits_per_pixel = 16;
    sixteen.red_mask = 0xf800;
    sixteen.green_mask = 0x07e0;
    sixteen.blue_mask = 0x001f;
    dump_layout table;
    table.bits_per_pixel = 8;
    table.visual_class = 3;  // PseudoColor
    // The table has 16 bits a channel and the image 8, so 0x8080 for pixel 5 must come out as
    // 0x80.
    table.colours = {{0, 0}, {5, 0x8080}, {9, 0xffff}};
    const std::vector<layout_case> cases{
        {"32 bits, least significant byte first", {}, {0x102030, 0xff0000, 0x0000ff}, {0xff102030, 0xffff0000, 0xff0000ff}},
        {"32 bits, most significant byte first", msb, {0x102030, 0x00ff00}, {0xff102030, 0xff00ff00}},
        {"24 bits", packed, {0x102030, 0xa0b0c0, 0x0}, {0xff102030, 0xffa0b0c0, 0xff000000}},
        {"16 bits, 5-6-5", sixteen, {0xf800, 0x07e0, 0x001f, 0xffff}, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff}},
        {"8 bits through the colour table", table, {9, 5, 0}, {0xffffffff, 0xff808080, 0xff000000}},
    };
    for (const layout_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        QString why;
        // The same line is given twice: a reader stepping by an unpadded length, 9 instead of 12
        // for the 24-bit case, goes wrong only in the second.
        const std::optional<QImage> image = e2e::decode_xwd(make_dump(row.layout, {row.pixels, row.pixels}), &why);
        ASSERT_TRUE(image.has_value()) << why.toStdString();
        ASSERT_EQ(image->size(), QSize(int(row.pixels.size()), 2));
        for (int x = 0; x < image->width(); ++x)
        {
            EXPECT_EQ(image->pixel(x, 0), row.colours[std::size_t(x)]) << "pixel " << x;
            EXPECT_EQ(image->pixel(x, 1), row.colours[std::size_t(x)]) << "pixel " << x << " of the second line";
        }
    }
}

TEST(XwdFile, RefusesWhatIsNoDumpItKnows)
{
    const QByteArray good = make_dump({}, {{1, 2, 3}, {4, 5, 6}});
    // Unless the unpatched dump is read, the refusals below prove nothing.
    ASSERT_TRUE(e2e::decode_xwd(good).has_value());
    QByteArray other_version = good;
    // Field 1 takes bytes 4 to 7, highest first, so byte 7 alone turns version 7 into 6. Byte 11
    // does the same for field 2 below, and byte 47 for field 11.
    other_version[7] = 6;
    QByteArray xy_pixmap = good;
    xy_pixmap[11] = 1;
    QByteArray odd_bits = good;
    odd_bits[11 * 4 + 3] = 12;
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"empty", QByteArray()},
        {"a header cut short", good.left(60)},
        {"pixels cut short", good.left(good.size() - 1)},
        {"another version", other_version},
        {"a pixmap in XY format", xy_pixmap},
        {"12 bits per pixel", odd_bits},
    };
    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE(name);
        QString why;
        EXPECT_FALSE(e2e::decode_xwd(bytes, &why).has_value());
        EXPECT_FALSE(why.isEmpty());
    }
}
