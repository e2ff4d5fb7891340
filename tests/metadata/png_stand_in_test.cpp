// A PNG's stand-in for ExifTool: made only of a whole PNG with one run of
// sound IDAT chunks, and taken back only where ExifTool's file holds the
// stand-in's IDAT chunk alone among the image data, with nothing after it
// that could describe image data.
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/png_chunks.h"
#include "toolkit/metadata/png_stand_in.h"

namespace zev::test
{
namespace
{
using test_support::png_chunk;
using test_support::png_number;
using test_support::png_signature;

QByteArray header()
{
    return png_chunk("IHDR", png_number(4) + png_number(3) + QByteArray("\x08\x00\x00\x00\x00", 5));
}

QByteArray end()
{
    return png_chunk("IEND", QByteArray());
}

QByteArray text(const char* keyword, const QByteArray& words)
{
    return png_chunk("tEXt", QByteArray(keyword) + '\0' + words);
}

// A picture whose image data is three IDAT chunks in a row, text before and after.
struct picture
{
    QByteArray before = png_signature() + header() + text("Software", "someone");
    QByteArray data = png_chunk("IDAT", "first part") + png_chunk("IDAT", "second") + png_chunk("IDAT", "end");
    QByteArray after = text("Comment", "late") + end();
    QByteArray bytes() const { return before + data + after; }
};

// The stand-in's own IDAT chunk, as its maker puts it between the picture's
// other chunks.
QByteArray stand_in_chunk()
{
    const picture p;
    const std::optional<png_stand_in> stand_in = make_png_stand_in(p.bytes());
    if (!stand_in)
        return QByteArray();
    return stand_in->bytes.mid(p.before.size(), stand_in->bytes.size() - p.before.size() - p.after.size());
}

TEST(PngStandIn, ReplacesTheRunOfImageDataWithOneSmallChunk)
{
    const picture p;
    const std::optional<png_stand_in> stand_in = make_png_stand_in(p.bytes());
    ASSERT_TRUE(stand_in);
    EXPECT_EQ(stand_in->data_offset, p.before.size());
    EXPECT_EQ(stand_in->data_length, p.data.size());
    EXPECT_TRUE(stand_in->bytes.startsWith(p.before));
    EXPECT_TRUE(stand_in->bytes.endsWith(p.after));
    const QByteArray chunk = stand_in_chunk();
    EXPECT_EQ(chunk.mid(4, 4), "IDAT");
    EXPECT_EQ(chunk, png_chunk("IDAT", chunk.mid(8, chunk.size() - 12))) << "a whole chunk, its CRC right";
    EXPECT_LT(chunk.size(), 64);
}

TEST(PngStandIn, IsMadeOnlyOfAWholePictureWithOneSoundRunOfImageData)
{
    const picture p;
    const QByteArray bad_crc = png_chunk("IDAT", "second", 12345);
    const struct
    {
        const char* what;
        QByteArray png;
    } refused[] = {
        {"no PNG", QByteArray("no picture at all")},
        {"cut off in its image data", p.bytes().left(p.before.size() + p.data.size() - 3)},
        {"without its end", p.before + p.data + text("Comment", "late")},
        {"bytes after its end", p.bytes() + "trailer"},
        {"no image data", p.before + p.after},
        {"a chunk between two IDAT chunks", p.before + png_chunk("IDAT", "a") + text("Comment", "x") +
                                                png_chunk("IDAT", "b") + p.after},
        {"an IDAT chunk with a wrong CRC", p.before + png_chunk("IDAT", "first") + bad_crc + p.after},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(make_png_stand_in(r.png)) << r.what;
}

// What ExifTool may write of the stand-in: the stand-in's chunk is found
// where it lies, or the picture is to go through ExifTool whole.
TEST(PngStandIn, IsFoundInTheTaggedFileOnlyWhereNothingCouldDescribeTheData)
{
    const QByteArray stand_in = stand_in_chunk();
    ASSERT_FALSE(stand_in.isEmpty());
    const QByteArray before = png_signature() + header() + text("Description", "new") +
                              png_chunk("iTXt", QByteArray("XML:com.adobe.xmp") + QByteArray(5, '\0') + "<x/>") +
                              png_chunk("eXIf", QByteArray("MM\0*", 4));
    const struct
    {
        const char* what;
        QByteArray tagged;
        bool found;
    } rows[] = {
        {"the chunk, then the end", before + stand_in + end(), true},
        {"text, EXIF and time after it",
         before + stand_in + text("Comment", "late") + png_chunk("zTXt", QByteArray("a\0\0x", 4)) +
             png_chunk("eXIf", "MM") + png_chunk("tIME", "1234567") + end(),
         true},
        {"a private chunk after it", before + stand_in + png_chunk("prVt", "checksum") + end(), false},
        {"a palette after it", before + stand_in + png_chunk("PLTE", "abc") + end(), false},
        {"the chunk twice", before + stand_in + stand_in + end(), false},
        {"another IDAT chunk beside it", before + stand_in + png_chunk("IDAT", "more") + end(), false},
        {"another IDAT chunk instead", before + png_chunk("IDAT", "other") + end(), false},
        {"its bytes only inside a text chunk", before + text("Comment", stand_in) + end(), false},
        {"without its end", before + stand_in, false},
        {"bytes after its end", before + stand_in + end() + "trailer", false},
        {"no PNG", "no picture" + stand_in + end(), false},
    };
    for (const auto& r : rows)
    {
        const std::optional<png_data_place> place = find_stand_in_data(r.tagged);
        ASSERT_EQ(bool(place), r.found) << r.what;
        if (!place)
            continue;
        EXPECT_EQ(place->offset, before.size()) << r.what;
        EXPECT_EQ(place->length, stand_in.size()) << r.what;
    }
}
}  // namespace
}  // namespace zev::test
