// A PNG or TIFF file is judged by its structure before any of it is held:
// every chunk's claimed length against the bytes that follow it and against
// its kind, compressed pixels against what the header's rows can need, a
// TIFF's first page against the bytes it reaches. Large metadata is left out
// and the picture still opens; junk after the picture is not read.
#include <cstdint>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "tests/image/decoder_fixture.h"
#include "tests/image/tiff_layouts_fixture.h"
#include "tests/support/available_memory.h"
#include "tests/support/png_chunks.h"
#include "tests/support/tiff_bytes.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/picture_file.h"
#include "toolkit/image/picture_header.h"
#include "toolkit/image/picture_layout.h"
#include "toolkit/image/tiff_page.h"

namespace
{
using test_support::png_chunk;
using test_support::png_number;

// Serves a file held in memory as the reader the layout functions ask for their bytes. The lambda
// keeps its own QByteArray, so it may outlive the argument. Reads past the end come back short or
// empty, as from a real file.
zev::read_at file_reader(const QByteArray& file)
{
    return [file](uint64_t offset, uint64_t length) {
        // Must come before the cast below: an offset beyond the file might not fit an int.
        if (offset >= uint64_t(file.size()))
            return QByteArray();
        // The bound of 1 GiB keeps the length within an int whatever a chunk claims, and mid()
        // stops at the file's end by itself.
        return file.mid(int(offset), int(std::min<uint64_t>(length, 1u << 30)));
    };
}

// Joins the kept ranges in the order the layout lists them, which gives the bytes the decoder
// would see. A refused file has no ranges and gives an empty array.
QByteArray kept_bytes(const QByteArray& file, const zev::picture_layout& layout)
{
    QByteArray kept;
    for (const zev::file_range& range : layout.kept)
        kept += file.mid(int(range.offset), int(range.length));
    return kept;
}

// A PNG's header chunk as the signature and IHDR, then its other chunks.
QByteArray header_part(const QByteArray& png) { return png.left(8 + 12 + 13); }
// The counterpart of header_part, cut at the same byte 33, so the two joined give the file again
// and chunks can be put in between.
QByteArray after_header(const QByteArray& png) { return png.mid(8 + 12 + 13); }

// A signature and a header chunk without pixels, for cases that need a size and no real picture.
// The last five header bytes hold zeros, so their number is given; as a plain string they would
// end at the first zero. They say 8 bits a sample in three colours.
QByteArray png_start_of(uint32_t width, uint32_t height)
{
    return test_support::png_signature() +
           png_chunk("IHDR", png_number(width) + png_number(height) + QByteArray("\x08\x02\x00\x00\x00", 5));
}

struct png_layout_case
{
    const char* what;
    QByteArray file;
    QByteArray kept;  // what the decoder is given
    // Empty when the file is not refused. The last case has this and `kept` empty: a file that is
    // no PNG is neither refused nor given to the decoder by this function.
    QString refusal;
};

TEST(PictureLayout, APngIsGivenItsChunksEachWeighedAgainstTheFileAndItsKind)
{
    const QByteArray png = decoder_test::png_bytes(decoder_test::test_picture(64, 48));
    const QByteArray text = png_chunk("tEXt", "Comment\0" + QByteArray(1000, 'a'));
    // 17 MiB in one chunk, past the 16 MiB of metadata allowed, so it is left out whole.
    const QByteArray big_text = png_chunk("tEXt", "Comment\0" + QByteArray(17 << 20, 'b'));
    // Four of these hold exactly 16 MiB and are kept; the fifth passes the limit and is dropped.
    const QByteArray four_mib_text = png_chunk("zTXt", QByteArray(4 << 20, 'c'));
    const QByteArray profile = png_chunk("iCCP", "icc\0\0" + QByteArray(5 << 20, 'p'));
    // A text chunk whose length claims 2 GB in a file of a few kilobytes.
    const QByteArray claiming = png_number(0x7ffffff0u) + "tEXt" + "Comment" + QByteArray(6800, 'x');
    // 1000 bytes of pixels a chunk. The limit for 10 x 10 pixels is 1,048,936 bytes, so the 1049th
    // chunk passes it and 1100 are plenty.
    const QByteArray idat = png_chunk("IDAT", QByteArray(1000, '\0'));
    // The encoder writes one IDAT chunk, then IEND.
    const int idat_at = png.indexOf("IDAT") - 4;
    // The offsets and lengths expected below are worked out for a single IDAT chunk with only IEND
    // behind it.
    ASSERT_EQ(png.indexOf("IDAT", idat_at + 8), -1);
    // The bytes said to follow a chunk leave out its four-byte checksum: 100 bytes after the IDAT
    // type count as 96. In the chunk cut short, 24 is 8 for length and type, 4 for the checksum
    // and 12 for IEND, which leaves the claimed length; 20 bytes fewer are there. The million
    // empty chunks are 1,048,576, and the header chunk makes one more than the limit.
    const std::vector<png_layout_case> cases = {
        {"a sound PNG", png, png, {}},
        {"a PNG with a small text", header_part(png) + text + after_header(png),
         header_part(png) + text + after_header(png), {}},
        {"a PNG with 17 MiB of text after its pixels",
         header_part(png) + after_header(png).chopped(12) + big_text + png.right(12), png, {}},
        {"metadata past 16 MiB in chunks of 4 MiB",
         header_part(png) + four_mib_text.repeated(5) + after_header(png),
         header_part(png) + four_mib_text.repeated(4) + after_header(png), {}},
        {"a colour profile of 5 MiB is kept", header_part(png) + profile + after_header(png),
         header_part(png) + profile + after_header(png), {}},
        {"junk after IEND", png + QByteArray(5000, 'j'), png, {}},
        {"a text claiming 2 GB", header_part(png) + claiming, {},
         QStringLiteral("Its tEXt chunk at byte 33 claims 2147483632 bytes, more than the 6803 bytes the file holds "
                        "after it.")},
        {"pixels claiming more than the file", png.left(idat_at) + png_number(1 << 30) + "IDAT" + QByteArray(100, 'z'),
         {},
         QStringLiteral("Its IDAT chunk at byte %1 claims 1073741824 bytes, more than the 96 bytes the file holds "
                        "after it.")
             .arg(idat_at)},
        {"a chunk cut short", png.chopped(20), {},
         QStringLiteral("Its IDAT chunk at byte %1 claims %2 bytes, more than the %3 bytes the file holds after it.")
             .arg(idat_at)
             .arg(png.size() - idat_at - 24)
             .arg(png.size() - idat_at - 8 - 4 - 20)},
        {"no chunk where one should be", png.chopped(12) + QByteArray(40, '\0'), {},
         QStringLiteral("Its bytes at %1 are no PNG chunk.").arg(png.size() - 12)},
        {"compressed pixels past what 10 x 10 pixels can need", png_start_of(10, 10) + idat.repeated(1100), {},
         QStringLiteral("Its compressed pixels pass 1048936 bytes, more than its 10 x 10 pixels can need.")},
        {"a palette larger than a palette", header_part(png) + png_chunk("PLTE", QByteArray(771, 'p')), {},
         QStringLiteral("Its PLTE chunk claims 771 bytes, more than a chunk of its kind holds.")},
        {"no header first", test_support::png_signature() + after_header(png), {},
         QStringLiteral("It does not start with a PNG header chunk.")},
        {"a header of more pixels than allowed: read no further", png_start_of(100000, 100000) + idat, {},
         QStringLiteral("Its picture of 100000 x 100000 pixels is larger than the %1 pixels a picture may have.")
             .arg(zev::max_picture_pixels.load())},
        {"a million empty chunks", png_start_of(10, 10) + png_chunk("abCd", {}).repeated(1 << 20), {},
         QStringLiteral("It holds more than 1048576 chunks.")},
        {"not a PNG", QByteArray("GIF89a") + QByteArray(100, 'x'), {}, {}},
    };
    for (const png_layout_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The size is passed beside the reader, so a claimed length can be weighed without reading
        // as far as it reaches.
        const zev::picture_layout layout = zev::png_layout(file_reader(c.file), uint64_t(c.file.size()));
        EXPECT_EQ(layout.refusal.toStdString(), c.refusal.toStdString());
        // The sizes are compared first because they say something when they differ; the contents
        // go through EXPECT_TRUE, as EXPECT_EQ would print megabytes.
        EXPECT_EQ(kept_bytes(c.file, layout).size(), c.kept.size());
        EXPECT_TRUE(kept_bytes(c.file, layout) == c.kept);
    }
}

// A little-endian TIFF of one strip: header, the strip, the directory.
QByteArray tiff_file(uint32_t width, uint32_t height, uint32_t strip_at, uint32_t strip_bytes, int pixel_bytes = 0)
{
    // Low byte first. The shift binds tighter than the &, so the second byte is bits 8 to 15.
    const auto u16 = [](uint32_t v) { return QByteArray(1, char(v & 0xff)) + char(v >> 8 & 0xff); };
    // Two halves, the low one first: 1200 is written as B0 04 00 00.
    const auto u32 = [&](uint32_t v) { return u16(v & 0xffff) + u16(v >> 16); };
    // One directory entry of 12 bytes. A value of type 3 is two bytes long and stands at the front
    // of the four-byte field, so zeros fill it up behind.
    const auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        return u16(tag) + u16(type) + u32(count) + (type == 3 ? u16(value) + u16(0) : u32(value));
    };
    // The directory follows the pixels directly: with 1200 of them it starts at byte 1208.
    const uint32_t directory = 8 + uint32_t(pixel_bytes);
    QByteArray file = "II" + u16(42) + u32(directory) + QByteArray(pixel_bytes, '\x80');
    // The count must match the eight entries after it, which stand in rising order of their tags.
    // The zero at the end says that no second page follows. strip_at and strip_bytes are written
    // as given, whether or not the pixels are there, which lets a caller make false claims.
    file += u16(8) + entry(256, 4, 1, width) + entry(257, 4, 1, height) + entry(258, 3, 1, 8) +
            entry(259, 3, 1, 1) + entry(262, 3, 1, 1) + entry(273, 4, 1, strip_at) + entry(277, 3, 1, 1) +
            entry(279, 4, 1, strip_bytes) + u32(0);
    return file;
}

// The bytes of a file of `size` bytes that starts with `bytes`: zeros after
// them, never held.
zev::read_at sparse_reader(const QByteArray& bytes, uint64_t size)
{
    // Lets a file of 1.5 GB be tested with a few kilobytes in memory: only the part asked for is
    // made up.
    return [bytes, size](uint64_t offset, uint64_t length) {
        // Also keeps size - offset below from wrapping round.
        if (offset >= size)
            return QByteArray();
        // The smallest of what is asked, what is left of the file and 1 GiB, so the casts to int
        // hold.
        const uint64_t taken = std::min<uint64_t>(std::min<uint64_t>(length, size - offset), 1u << 30);
        // The real bytes come first and zeros fill the rest. With 1310 real bytes, a read of 100
        // at 1300 gives 10 of them and 90 zeros; behind them it gives zeros alone.
        QByteArray read = offset < uint64_t(bytes.size()) ? bytes.mid(int(offset), int(taken)) : QByteArray();
        read.append(QByteArray(int(taken - uint64_t(read.size())), '\0'));
        return read;
    };
}

// Adds up the ranges without reading them, for files too large to be put together by kept_bytes.
uint64_t kept_length(const zev::picture_layout& layout)
{
    uint64_t length = 0;
    for (const zev::file_range& range : layout.kept)
        length += range.length;
    return length;
}

TEST(PictureLayout, ATiffIsGivenWhatItsFirstPageReachesAndNoMore)
{
    using test_support::tiff_bytes;
    using test_support::tiff_entry;
    using test_support::tiff_strip_page;
    using test_support::tiff_with;
    // 40 x 30 grey pixels at one byte each fill the strip of 1200 bytes, and the directory's 102
    // bytes follow: 1310 in all, each of them reached by the page.
    const QByteArray sound = tiff_file(40, 30, 8, 1200, 1200);
    // Without pixels tiff_file gives 8 + 2 + 96 + 4 bytes. The zeros bring the file to exactly the
    // end of its strip at 40 MiB + 16, so the strip lies within the file and only its distance can
    // be the reason for the refusal.
    const QByteArray far_strip = tiff_file(4, 4, 40 << 20, 16) + QByteArray((40 << 20) + 16 - 8 - 2 - 96 - 4, '\0');
    // 1,610,612,736 bytes, which still fits the 32-bit length of a strip.
    const uint64_t tail = uint64_t(1536) << 20;
    const QByteArray grey(1200, '\x80');
    // A sound page that the cases below change by one or two entries, so each refusal can be laid
    // to that change.
    const std::vector<tiff_entry> page = tiff_strip_page(40, 30, 1, 8, 1200);
    const tiff_entry two_widths{256, 3, 2, test_support::tiff_number(40, 2) + test_support::tiff_number(7, 2), 0};
    // The four bytes are 40.0 as a floating-point number. The width is right and only its type is
    // at fault.
    const tiff_entry float_width{256, 11, 1, QByteArray("\0\0\x20\x42", 4), 0};
    // The same width in a single byte, a whole number of an unusual size, which must be accepted.
    const tiff_entry byte_width{256, 1, 1, QByteArray(1, char(40)), 0};
    const tiff_entry deflate = test_support::tiff_short(259, 8);
    // A strip, a text or a list whose length claims the 1.5 GB after the page
    // (the text within the file).
    const tiff_entry claiming_strip = test_support::tiff_long(279, uint32_t(tail));
    // Starts at byte 8 and ends before the file does, so it cannot be turned down for passing the
    // end.
    const tiff_entry claiming_text{270, 2, tail - 4096, {}, 8};
    const tiff_entry million_strips{273, 4, 1 << 20, {}, 8};
    // The strip stays at 1200 bytes whatever size is asked for, so the size alone makes the claim
    // large.
    const auto big_page = [&](uint32_t width, uint32_t height) {
        return tiff_strip_page(width, height, 1, 8, 1200);
    };
    const QByteArray bigtiff =
        tiff_bytes(tiff_strip_page(800, 600, 3, 16, 800 * 600 * 3, true), QByteArray(800 * 600 * 3, '\x40'), true);
    const QByteArray no_width = tiff_bytes(tiff_with(page, 256, nullptr), grey);
    const QByteArray deflated = tiff_bytes(tiff_with(tiff_with(page, 259, &deflate), 279, &claiming_strip), grey);
    // Uncompressed, 4000 x 3000 pixels need 12,000,000 bytes, and 1200 are there.
    const QByteArray short_rows = tiff_bytes(tiff_strip_page(4000, 3000, 1, 8, 4000 * 3000), grey);
    // A list of a billion strip places, past the file's end, whose first
    // place (at byte 8) is the page's one strip: the decoder reads that one.
    const tiff_entry billion_places{273, 4, uint64_t(1) << 30, {}, 8};
    // The first four pixel bytes become the number 8, so the list of places and the strip it
    // points to begin at the same byte. The strip keeps its length of 1200.
    const QByteArray first_place = tiff_bytes(tiff_with(page, 273, &billion_places),
                                              test_support::tiff_number(8, 4) + grey.mid(4));
    // Entries of one harmless kind, so that only their number can be the reason for the refusal.
    std::vector<tiff_entry> many(5000, test_support::tiff_short(305, 0));
    // An old-style JPEG page whose pixels are its stream alone, with its
    // three quantisation tables after the directory's values, and junk
    // after them.
    const QByteArray stream(500, '\xd8');
    // `rows` sets how many strips the 48 rows make: 48 gives one, 16 gives three. Only with one
    // strip can the stream stand in for the missing list of places.
    const auto old_jpeg = [&](uint32_t tables_at, uint32_t rows) {
        // Three tables of 64 bytes, one behind the other, so the last ends 192 bytes after
        // tables_at.
        const tiff_entry tables{519, 4, 3,
                                test_support::tiff_number(tables_at, 4) + test_support::tiff_number(tables_at + 64, 4) +
                                    test_support::tiff_number(tables_at + 128, 4),
                                0};
        const tiff_entry strip_rows = test_support::tiff_long(278, rows);
        return tiff_bytes(tiff_with(tiff_with(test_support::tiff_old_jpeg_page(64, 48, 8, 500), 519, &tables), 278,
                                    &strip_rows),
                          stream);
    };
    // The file is built once with a place of 0 just to learn its length. The place is four bytes
    // wide whatever its value, so the second building has the same length and the tables appended
    // to it start where it says.
    const uint32_t tables_at = uint32_t(old_jpeg(0, 48).size());
    // The junk behind the tables must not be kept: the case expects tables_at + 192 bytes.
    const QByteArray stream_alone = old_jpeg(tables_at, 48) + QByteArray(192, 't') + QByteArray(1000, 'j');
    // Four characters take as many bytes as one 32-bit place would, so only the type tells them
    // from a number.
    const tiff_entry text_places{273, 2, 4, QByteArray("1322"), 0};
    // With one row to a strip, a page 5,000,000 rows high claims as many strips.
    const tiff_entry one_row_strips = test_support::tiff_long(278, 1);
    const QByteArray exif = test_support::tiff_bytes_with_exif(page, grey);
    struct tiff_layout_case
    {
        const char* what;
        QByteArray file;
        uint64_t size;  // the file's size: past its bytes, zeros
        // The sum of the lengths of the kept ranges; 0 for a refused file.
        uint64_t kept;
        QString refusal;
        // Compared only for the refused files; in the other rows it has no effect.
        zev::load_error kind;
        // For sentences whose end is not fixed by the case, such as one that goes on with an
        // amount of memory.
        bool refusal_starts = false;  // the refusal starts with the text given
    };
    const uint64_t most_for_16_pixels = zev::max_picture_file_bytes(16);
    const QString undecodable_page = QStringLiteral("Its first page ");
    // A size of 0 stands for the length of `file` itself. Where a strip claims 1.5 GB, the kept
    // length shows the rule: uncompressed, no more than its rows need; compressed, 8 + 1200 * 10 +
    // 4096 = 16,104 bytes. Lists and texts that claim too much add nothing to what is kept.
    const std::vector<tiff_layout_case> cases = {
        {"a sound TIFF", sound, uint64_t(sound.size()), uint64_t(sound.size()), {}, zev::load_error::undecodable},
        {"a TIFF followed by junk", sound + QByteArray(1 << 20, 'j'), uint64_t(sound.size()) + (1 << 20),
         uint64_t(sound.size()), {}, zev::load_error::undecodable},
        {"a strip past what its pixels can need", far_strip, uint64_t(far_strip.size()), 0,
         QStringLiteral("Its first page's data reach byte %1, farther than a picture of 4 x 4 pixels can need (%2 "
                        "bytes).")
             .arg((40 << 20) + 16)
             .arg(most_for_16_pixels),
         zev::load_error::undecodable},
        {"a directory past the end", QByteArray("II*\0\xff\xff\0\0", 8) + QByteArray(100, 'x'), 108, 0,
         QStringLiteral("Its first page's directory at byte 65535 is not within its 108 bytes."),
         zev::load_error::undecodable},
        {"no ImageWidth, followed by 1.5 GB", no_width, uint64_t(no_width.size()) + tail, 0,
         QStringLiteral("Its first page has no ImageWidth entry."), zev::load_error::undecodable},
        {"an ImageWidth of two values", tiff_bytes(tiff_with(page, 256, &two_widths), grey), 0, 0,
         QStringLiteral("Its first page's ImageWidth entry holds 2 values, not one."), zev::load_error::undecodable},
        {"an ImageWidth of a floating-point number", tiff_bytes(tiff_with(page, 256, &float_width), grey), 0, 0,
         QStringLiteral("Its first page's ImageWidth entry is of type 11, not a whole number."),
         zev::load_error::undecodable},
        {"an ImageWidth of one byte is a width", tiff_bytes(tiff_with(page, 256, &byte_width), grey), 0,
         uint64_t(tiff_bytes(tiff_with(page, 256, &byte_width), grey).size()), {}, zev::load_error::undecodable},
        {"no StripOffsets", tiff_bytes(tiff_with(page, 273, nullptr), grey), 0, 0,
         QStringLiteral("Its first page has no StripOffsets entry."), zev::load_error::undecodable},
        {"a directory of 5000 entries", tiff_bytes(many, {}), 0, 0,
         QStringLiteral("Its first page's directory claims 5000 entries, more than a page has."),
         zev::load_error::undecodable},
        {"65535 x 65535 over 1.5 GB: read no further", tiff_bytes(big_page(65535, 65535), grey), tail, 0,
         zev::pixel_count_refusal(65535, 65535), zev::load_error::too_large},
        {"30000 x 30000 over 1.5 GB, more than the memory: read no further",
         tiff_bytes(tiff_with(big_page(30000, 30000), 259, &deflate), grey), tail, 0,
         QStringLiteral("Its picture of 30000 x 30000 pixels needs about "), zev::load_error::too_large, true},
        {"uncompressed rows of 4000 x 3000 in a file of a few kilobytes: read no further", short_rows, 0, 0,
         QStringLiteral("Its header claims a picture of 4000 x 3000 pixels, more than its %1 bytes can hold.")
             .arg(short_rows.size()),
         zev::load_error::undecodable},
        {"a BigTIFF of 800 x 600 followed by 1.5 GB", bigtiff, uint64_t(bigtiff.size()) + tail,
         uint64_t(bigtiff.size()), {}, zev::load_error::undecodable},
        {"an uncompressed strip claiming the 1.5 GB after it: its rows",
         tiff_bytes(tiff_with(page, 279, &claiming_strip), grey), tail,
         uint64_t(tiff_bytes(tiff_with(page, 279, &claiming_strip), grey).size()), {}, zev::load_error::undecodable},
        {"a compressed strip claiming the 1.5 GB after it: as far as its decoder reads", deflated, tail,
         8 + 1200 * 10 + 4096, {}, zev::load_error::undecodable},
        {"a text claiming the 1.5 GB after the page is left out",
         tiff_bytes(tiff_with(page, 270, &claiming_text), grey), tail,
         uint64_t(tiff_bytes(tiff_with(page, 270, &claiming_text), grey).size()), {}, zev::load_error::undecodable},
        {"a billion strip places past the file's end for a page of one strip", first_place, 0,
         uint64_t(first_place.size()), {}, zev::load_error::undecodable},
        {"a million strip places for a page of one strip",
         tiff_bytes(tiff_with(page, 273, &million_strips), grey), tail,
         uint64_t(tiff_bytes(tiff_with(page, 273, &million_strips), grey).size()), {}, zev::load_error::undecodable},
        {"an old-style JPEG page of one strip without StripOffsets: its stream and its tables", stream_alone, 0,
         uint64_t(tables_at) + 192, {}, zev::load_error::undecodable},
        {"an old-style JPEG page of three strips without StripOffsets", old_jpeg(tables_at, 16), 0, 0,
         QStringLiteral("Its first page has no StripOffsets entry."), zev::load_error::undecodable},
        {"StripOffsets written as text", tiff_bytes(tiff_with(page, 273, &text_places), grey), 0, 0,
         QStringLiteral("Its first page's StripOffsets entry is of type 2, not a whole number."),
         zev::load_error::undecodable},
        {"a page of 5,000,000 strips",
         tiff_bytes(tiff_with(tiff_strip_page(1, 5000000, 1, 8, 1), 278, &one_row_strips), grey), 0, 0,
         QStringLiteral("Its first page claims 5000000 strips or tiles, more than a page has."),
         zev::load_error::undecodable},
        {"an Exif directory with its values", exif, 0, uint64_t(exif.size()), {}, zev::load_error::undecodable},
    };
    // The memory a 30000 x 30000 picture's work cannot have, on any machine.
    const test_support::available_memory memory(uint64_t(8) << 30);
    for (const tiff_layout_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Raises a size of 0, or one below the real bytes, to the file's own length, so the reader
        // never hides bytes of the file.
        const uint64_t size = std::max<uint64_t>(c.size, uint64_t(c.file.size()));
        const zev::picture_layout layout = zev::tiff_layout(sparse_reader(c.file, size), size);
        if (c.refusal_starts)
            EXPECT_TRUE(layout.refusal.startsWith(c.refusal)) << layout.refusal.toStdString();
        else
            EXPECT_EQ(layout.refusal.toStdString(), c.refusal.toStdString());
        // A layout without a refusal has no kind worth comparing.
        if (!c.refusal.isEmpty())
        {
            EXPECT_EQ(layout.kind, c.kind);
        }
        EXPECT_EQ(kept_length(layout), c.kept);
        // The decoder finds the directory through the header, so whatever is kept must start with
        // the file's first byte.
        if (!layout.kept.empty())
        {
            EXPECT_EQ(layout.kept.front().offset, 0u);
        }
    }
}

// A page's strip and tile lists are read a block at a time, and a list that
// reaches past what the page's picture can need is refused unread: a page
// of a few pixels claiming millions of strips costs a directory.
TEST(PictureLayout, ATiffsStripListsAreReadABlockAtATime)
{
    // 4,194,240 strips: a planar page of 65535 samples and 64 one-row strips
    // each, its place and length lists of 16 MiB each after the directory.
    const uint64_t lists_at = 1 << 20;
    // Gives the file's bytes and the size it claims to have. The lists themselves are not in the
    // bytes: sparse_reader answers for them with zeros.
    const auto many_strips = [&](uint32_t width, uint32_t height, uint16_t samples) {
        return std::make_pair(
            test_support::tiff_bytes(test_support::tiff_one_row_strips_page(width, height, samples, lists_at),
                                     QByteArray(64, '\x80')),
            test_support::tiff_one_row_strips_end(height, samples, lists_at));
    };
    struct list_case
    {
        const char* what;
        std::pair<QByteArray, uint64_t> file;  // its bytes and its size
        QString refusal;
    };
    // Both pages have 64 * 65535 = 4,194,240 strips, and a list of their places takes 16,776,960
    // bytes. For 64 pixels its end is already too far; for 4000 x 4,194,240 pixels the same lists
    // are within what the picture can need, and they are read.
    const std::vector<list_case> cases = {
        {"a 1 x 64 page of 65535 samples a pixel", many_strips(1, 64, 65535),
         QStringLiteral("Its first page's data reach byte %1, farther than a picture of 1 x 64 pixels can need (%2 "
                        "bytes).")
             .arg(lists_at + uint64_t(64) * 65535 * 4)
             .arg(zev::max_picture_file_bytes(64))},
        {"a 4000 x 4,194,240 page of one-row strips", many_strips(4000, 4194240, 1), {}},
    };
    for (const list_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        uint64_t read = 0;
        uint64_t largest = 0;
        const zev::read_at sparse = sparse_reader(c.file.first, c.file.second);
        // Counts what is handed out and not what is asked for. It refers to the two counters and
        // to `sparse`, so it is made anew for each case.
        const zev::read_at counted = [&](uint64_t offset, uint64_t length) {
            const QByteArray bytes = sparse(offset, length);
            read += uint64_t(bytes.size());
            largest = std::max<uint64_t>(largest, uint64_t(bytes.size()));
            return bytes;
        };
        const std::optional<zev::tiff_page> page = zev::read_tiff_page(counted, c.file.second);
        // The checks below look into the page, so the test must stop if there is none.
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->refusal.toStdString(), c.refusal.toStdString());
        // No single read may bring more than 64 KiB, although each list is about 16 MiB long.
        EXPECT_LE(largest, uint64_t(64) << 10);
        if (!c.refusal.isEmpty())
        {
            // For the refused page all reads together stay below one such block, so its lists
            // cannot have been read.
            EXPECT_LT(read, uint64_t(64) << 10);
        }
        else
        {
            // The accepted page must reach exactly to the end of its lists: neither one may be cut
            // off or passed over.
            EXPECT_EQ(page->reach(), c.file.second);
        }
    }
}

// The memory a page's picture needs is weighed before the read at the depth
// the image library's own header load gives it, so the check before the
// read refuses what the one after it would.
TEST(PictureLayout, ATiffPageIsWeighedAtTheDepthTheImageLibraryGives)
{
    using image_test::tiff_layout;
    // Each row is a kind of pixel whose decoded form may differ from its stored one. Depth, sample
    // format, palette, alpha and planar storage are varied because the expected answer is taken
    // from FreeImage and not written here.
    const std::vector<tiff_layout> layouts = {
        {"1-bit grey", 1, 1, 1, 1},
        {"4-bit grey", 1, 4, 1, 1},
        {"8-bit grey", 1, 8, 1, 1},
        {"8-bit grey and alpha", 2, 8, 1, 1, 1, false, 0, true},
        {"16-bit grey", 1, 16, 1, 1},
        {"16-bit signed grey", 1, 16, 2, 1},
        {"16-bit grey and alpha", 2, 16, 1, 1, 1, false, 0, true},
        {"32-bit grey", 1, 32, 1, 1},
        {"32-bit signed grey", 1, 32, 2, 1},
        {"32-bit floating-point grey", 1, 32, 3, 1},
        {"32-bit floating-point grey and alpha", 2, 32, 3, 1, 1, false, 0, true},
        {"64-bit floating-point grey", 1, 64, 3, 1},
        {"4-bit palette", 1, 4, 1, 3},
        {"8-bit palette", 1, 8, 1, 3},
        {"8-bit RGB", 3, 8, 1, 2},
        {"8-bit RGBA", 4, 8, 1, 2, 1, false, 0, true},
        {"16-bit RGB", 3, 16, 1, 2},
        {"16-bit RGBA", 4, 16, 1, 2, 1, false, 0, true},
        {"32-bit floating-point RGB", 3, 32, 3, 2},
        {"32-bit floating-point RGBA", 4, 32, 3, 2, 1, false, 0, true},
        {"8-bit CMYK", 4, 8, 1, 5},
        {"16-bit CMYK", 4, 16, 1, 5},
        {"8-bit planar CMYK", 4, 8, 1, 5, 1, true},
        {"16-bit planar RGB", 3, 16, 1, 2, 1, true},
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("page.tif"));
    // Must come before the first FreeImage call below.
    zev::image_freeimage::initialise_libraries();
    for (const tiff_layout& layout : layouts)
    {
        SCOPED_TRACE(layout.what);
        ASSERT_TRUE(image_test::write_tiff_layout(path, layout));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // FreeImage reads from this array in place, so it must stay alive and unchanged until the
        // memory stream is closed.
        const QByteArray bytes = file.readAll();
        const std::optional<zev::tiff_page> page = zev::read_tiff_page(file_reader(bytes), uint64_t(bytes.size()));
        ASSERT_TRUE(page.has_value());
        // An empty refusal is needed first, as a refused page need not have its fields filled in.
        ASSERT_TRUE(page->refusal.isEmpty()) << page->refusal.toStdString();
        // The call wants a pointer to bytes it may write, hence the const_cast; the stream is only
        // read from here.
        FIMEMORY* memory =
            FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData())), DWORD(bytes.size()));
        // Loads the header without pixels: the bitmap has its depth and type, which is all that is
        // compared.
        FIBITMAP* header = FreeImage_LoadFromMemory(FIF_TIFF, memory, FIF_LOAD_NOPIXELS);
        // Closed before the ASSERT, which would otherwise return with the stream still open. The
        // bitmap no longer needs it.
        FreeImage_CloseMemory(memory);
        ASSERT_NE(header, nullptr);
        // Depth alone is not enough: 32 bits may be four 8-bit samples or one floating-point
        // number, so the type is compared as well.
        EXPECT_EQ(zev::tiff_decoded_bits_per_pixel(*page), FreeImage_GetBPP(header));
        EXPECT_EQ(zev::tiff_decoded_type(*page), int(FreeImage_GetImageType(header)));
        // Reached even when the comparisons fail, since an EXPECT does not return.
        FreeImage_Unload(header);
    }
}
}  // namespace
