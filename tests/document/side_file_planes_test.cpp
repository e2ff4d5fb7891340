// A side file is read only when it is a PNG of its photo's size, and then
// only its pixels: files of other formats, of another size or cut short are
// refused with a log line before anything decodes them, on every road that
// reads one, the photo opens with a neutral brush, and the file stays as it
// is. A PNG carrying a pile of text chunks costs only its pixels.
#include <zlib.h>

#include <cstdint>
#include <functional>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSettings>

#include "browsing_fixture.h"
#include "tests/support/photo_panel_widgets.h"
#include "toolkit/widgets/button_dark.h"
#include "src/document/side_file.h"
#include "src/document/side_file_planes.h"
#include "src/document/side_file_summaries.h"
#include "toolkit/core/packet.h"
#include "toolkit/core/text.h"
#include "toolkit/core/png_chunks.h"
#include "toolkit/files/image_save.h"
#include "toolkit/metadata/exiftool.h"
#include "tests/support/png_chunks.h"
#include "tests/support/process_memory.h"
#include "wire_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
using test_support::png_chunk;
using test_support::png_number;
using test_support::resident_peak;

// The cases below depend on this size beyond the names that use it: the window test finds its last
// pixel at 29 * 40 + 39, the refusal texts spell out "40 x 30", and the wrong sizes 41 x 30 and 30
// x 40 are chosen next to it. Change it and those must follow.
const QSize photo_size(40, 30);

// Compresses the data in one call, in a gzip wrapper or a plain zlib one. The zlib form is what a
// compressed PNG text chunk carries; the gzip form makes a compressed SVG.
QByteArray deflated(const QByteArray& data, bool gzip)
{
    z_stream stream{};
    // A window of 15 bits writes the zlib wrapper; adding 16 asks zlib for the gzip header and
    // trailer instead.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, gzip ? 15 + 16 : 15, 9, Z_DEFAULT_STRATEGY);
    // The bound is asked after deflateInit2 because it depends on the wrapper and memory level set
    // there. A buffer of that size lets a single Z_FINISH call take the whole input, so no loop is
    // needed.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    // The cast drops const because zlib declares next_in as a pointer to writable bytes; deflate
    // just reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // The buffer was sized for the worst case; without this cut the stream would end in zero bytes
    // that belong to no chunk or file.
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A grey PNG whose pixels are x + y, as Qt writes it.
QByteArray grey_png(QSize size)
{
    QImage image(size, QImage::Format_Grayscale8);
    // The sum stays below 256 for the sizes used here, so no value wraps: the largest, 75 x 50,
    // ends at 74 + 49 = 123.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.scanLine(y)[x] = uchar(x + y);
    QByteArray bytes;
    // The buffer writes straight into bytes, which must therefore outlive it; both end with this
    // function, after the return value is made.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The grey PNG with count zTXt chunks after its header, each inflating to
// a mebibyte.
QByteArray png_with_compressed_text(int count)
{
    const QByteArray png = grey_png(photo_size);
    // The length 9 is given by hand because the text holds zero bytes: 7 letters of the keyword,
    // its terminating zero, and a zero for the deflate method. Without it the array would stop at
    // the first zero.
    const QByteArray text = png_chunk("zTXt", QByteArray("Comment\0\0", 9) + deflated(QByteArray(1 << 20, 'a'), false));
    // The cut falls right after the header chunk: 8 bytes of signature, 8 of chunk length and
    // type, 13 of header data and 4 of checksum, 33 in all. The header has to stay first for the
    // result to be a valid PNG.
    QByteArray piled = png.left(8 + 8 + 13 + 4);
    for (int i = 0; i < count; ++i)
        piled += text;
    return piled + png.mid(8 + 8 + 13 + 4);
}

// An SVG of a few dozen characters whose decoded picture may be huge: at 23000 a side and 4 bytes
// a pixel it would take about 2.1 GB. One arg() call fills the four places, since it replaces each
// %1 in the string.
QByteArray svg_claiming(int side)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\"><rect width=\"%1\" "
                          "height=\"%1\"/></svg>")
        .arg(side)
        .toUtf8();
}

// One content for a side file and whether the window must take it. The name appears in the trace
// of a failed round.
struct planes_case
{
    const char* name;
    QByteArray bytes;
    // Read as planes (the brush then holds x + y); else refused.
    bool read;
};

std::vector<planes_case> side_file_cases()
{
    QByteArray padded_svg = svg_claiming(23000);
    // The padding goes in as an XML comment before the rect, so the inflated text is still an SVG.
    // 40 << 20 is 40 MiB of spaces, which shrink to very little under gzip.
    padded_svg.insert(padded_svg.indexOf("<rect"), "<!--" + QByteArray(40 << 20, ' ') + "-->");
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage(photo_size, QImage::Format_RGB32).save(&buffer, "JPG");
    }
    // The cut-short case drops the last 20 bytes of this PNG: the 12 of the closing IEND chunk and
    // 8 of the chunk before it, so the damage reaches the pixel data and not just the end mark.
    const QByteArray png = grey_png(photo_size);
    return {
        {"an SVG declaring 23000 x 23000", svg_claiming(23000), false},
        {"a gzip SVG inflating to 40 MiB", deflated(padded_svg, true), false},
        {"a JPEG", jpeg, false},
        {"a PNG of another size", grey_png(QSize(41, 30)), false},
        {"a PNG cut short", png.left(png.size() - 20), false},
        {"a PNG with 200 zTXt chunks", png_with_compressed_text(200), true},
        {"a PNG of the photo's size", png, true},
    };
}

class SideFilePlanes : public BrowsingTest
{
protected:
    // Absolute, because the window test also looks for this path word for word in the log line.
    QString file(const QString& name) const { return QDir(folder->path()).absoluteFilePath(name); }
    // True only when the file opened and took the full count of bytes. The QFile closes as it goes
    // out of scope, so the road that follows finds the content on disk.
    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    }
    // A file that cannot be opened gives an empty array. The case contents are not empty, so a
    // side file that vanished fails the comparison instead of passing it.
    static QByteArray contents(const QString& path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
};

// A road that reads the file at `side_file` as the brush of the photo b.png.
struct planes_road
{
    const char* name;
    // Where the road finds the file, given the folder's b.png.
    const char* file_name;
    // Must end with b.png open, whichever way it gets there, because the checks after it look at
    // the brush of the current photo. A road that needs no a.png or file path leaves those
    // parameters unnamed.
    std::function<void(MainWindow&, const QString& a, const QString& b, const QString& file)> take;
};

// The first two roads use b.brush, the name that belongs to b.png, so loading the photo is enough
// to find it. The other three use a name that belongs to neither photo, and hand the path over
// themselves.
const planes_road planes_roads[] = {
    {"opening", "b.brush",
     [](MainWindow& w, const QString&, const QString& b, const QString&) {
         vel::rooms(w).browser.load_photo(b, vel::photo_load::with_brush);
     }},
    {"stepping", "b.brush",
     [](MainWindow& w, const QString& a, const QString&, const QString&) {
         // Starts from the neighbour, so that b.png is reached by the next-photo button and not by
         // a direct load.
         vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
         click_next_photo(w);
     }},
    {"the partner's brush", "partner.brush",
     [](MainWindow& w, const QString&, const QString& b, const QString& file) {
         // No b.brush exists at this point, so the photo opens without a side file of its own and
         // load_brush is what brings in the partner's file.
         vel::rooms(w).browser.load_photo(b, vel::photo_load::with_brush);
         vel::rooms(w).side_files.load_brush(file);
     }},
    {"the partner's brush for a photo without side file", "partner.brush",
     [](MainWindow& w, const QString&, const QString& b, const QString& file) {
         // The path is set before the photo loads, because the load is what reads it, and cleared
         // afterwards so that the next road does not meet it.
         vel::rooms(w).side_files.set_remote_brush_file(file);
         vel::rooms(w).browser.load_photo(b, vel::photo_load::with_brush);
         vel::rooms(w).side_files.set_remote_brush_file(QString());
     }},
    {"the fallback brush", "fallback.brush",
     [](MainWindow& w, const QString&, const QString& b, const QString& file) {
         // The setting must be in place before the load and gone after it; left behind, it would
         // offer this round's file to the roads that follow.
         vel::rooms(w).settings.settings.setValue(QStringLiteral("settings_fallback_brush"), file);
         vel::rooms(w).browser.load_photo(b, vel::photo_load::with_brush);
         vel::rooms(w).settings.settings.remove(QStringLiteral("settings_fallback_brush"));
     }},
};

TEST_F(SideFilePlanes, OtherFormatsAndSizesAreRefusedUnreadOnEveryRoadAndTheFileStays)
{
    MainWindow& w = window();
    vel::rooms(w).images_buffer.byte_budget = 0;
    const QString a = write_photo("a.png");
    const QString b = write_photo("b.png", photo_size, QColor(20, 200, 50));
    // Seven contents by five roads make 35 rounds in one window, so a round has to undo what it
    // left on disk before the next begins.
    for (const planes_case& c : side_file_cases())
        for (const planes_road& r : planes_roads)
        {
            SCOPED_TRACE(std::string(c.name) + " by " + r.name);
            const QString side_file = file(QString::fromLatin1(r.file_name));
            ASSERT_TRUE(write(side_file, c.bytes));
            // The capture and the memory mark are made after the file is written and just before
            // the road is taken, so that they cover the road and not the making of the test data.
            wire::message_capture capture;
            const resident_peak memory;
            r.take(w, a, b, side_file);
            // The bound is 100 MiB. Decoding the 23000 x 23000 SVG at 4 bytes a pixel or holding
            // the 200 inflated texts of 1 MiB together would pass it; 40 x 30 pixels come nowhere
            // near.
            EXPECT_LT(memory.growth_kb(), 100 * 1024);
            ASSERT_EQ(vel::rooms(w).editing.photo_path(), b);
            // Width and height are asserted, not just expected, because the next read indexes the
            // brush with a row length of 40 and would run out of a smaller one.
            ASSERT_EQ(vel::rooms(w).pipeline.document.brush().width(), uint32_t(photo_size.width()));
            ASSERT_EQ(vel::rooms(w).pipeline.document.brush().height(), uint32_t(photo_size.height()));
            // The last pixel, column 39 of row 29, at index 1199 of 1200. A brush read from the
            // file holds 39 + 29 = 68 there and a neutral one 127, so the two outcomes cannot be
            // mistaken for each other.
            const unsigned char corner = vel::rooms(w).pipeline.document.brush().impl.data[29 * 40 + 39][0];
            if (c.read)
            {
                EXPECT_EQ(corner, 39 + 29);
                EXPECT_FALSE(capture.contains(QStringLiteral("is not read")));
            }
            else
            {
                EXPECT_EQ(corner, 127) << "a neutral brush";
                // Exactly one line: none would mean a silent refusal, two that the road tried the
                // file twice. The quoted full path ties the line to this file.
                EXPECT_EQ(capture.count(QStringLiteral("'") + side_file + QStringLiteral("' is not read: ")), 1)
                    << capture.messages().join('\n').toStdString();
                // Leaving the photo without edits leaves the file as it was.
                vel::rooms(w).browser.load_photo(a, vel::photo_load::with_brush);
                EXPECT_EQ(contents(side_file), c.bytes);
            }
            // Both names are cleared so that the next round starts without a side file from this
            // one, be it the case's own or one beside a.png.
            QFile::remove(side_file);
            QFile::remove(file("a.brush"));
        }
}

// The reader itself: what it says of each file, and that an empty photo
// size checks no size.
TEST(SideFilePlanesReader, SaysWhyAFileIsRefused)
{
    QTemporaryDir folder;
    // An empty refusal means the reader must return planes; any other text must match to the
    // letter.
    struct reason_case
    {
        const char* name;
        QByteArray bytes;
        QSize photo;
        vel::planes_size rule;
        QString refusal;
    };
    const QByteArray png = grey_png(photo_size);
    // The file's reader weighs each chunk against the bytes after it.
    const int idat_at = png.indexOf("IDAT") - 4;
    // The pixel chunk takes 4 bytes of length, 4 of type, its data and 4 of checksum, and IEND
    // another 12, so its data is the rest of the file less 24. After the cut of 20, less the
    // chunk's own 12, the file holds 8 bytes fewer than claimed. This counts on a single IDAT
    // chunk directly before IEND.
    const QString cut_short =
        QStringLiteral("Its IDAT chunk at byte %1 claims %2 bytes, more than the %3 bytes the file holds after it.")
            .arg(idat_at)
            .arg(png.size() - idat_at - 24)
            .arg(png.size() - 20 - idat_at - 12);
    // The two size rules differ on the turned picture: 30 x 40 is refused where the photo's size
    // is required, but passes as a named brush though it is taller than the photo. It has the same
    // 1200 pixels, while 41 x 30 has 1230 and fails both. The cut at 8 + 25 keeps the signature
    // and the header chunk, so those cases fail on what follows the header and not on the header
    // itself.
    const reason_case cases[] = {
        {"svg", svg_claiming(23000), photo_size, vel::planes_size::the_photos, "It is not a PNG."},
        {"wider", grey_png(QSize(41, 30)), photo_size, vel::planes_size::the_photos,
         "Its planes are 41 x 30 pixels, its photo 40 x 30."},
        {"turned", grey_png(QSize(30, 40)), photo_size, vel::planes_size::the_photos,
         "Its planes are 30 x 40 pixels, its photo 40 x 30."},
        {"turned, as a named brush", grey_png(QSize(30, 40)), photo_size, vel::planes_size::at_most_the_photos, ""},
        {"larger, as a named brush", grey_png(QSize(41, 30)), photo_size, vel::planes_size::at_most_the_photos,
         "Its planes are 41 x 30 pixels, its photo 40 x 30."},
        {"no photo", grey_png(QSize(41, 30)), QSize(), vel::planes_size::the_photos, ""},
        {"cut short", png.left(png.size() - 20), photo_size, vel::planes_size::the_photos, cut_short},
        {"header only", png.left(8 + 25), photo_size, vel::planes_size::the_photos,
         "Its PNG ends before its last chunk."},
        {"header and end", png.left(8 + 25) + png_chunk("IEND", {}), photo_size, vel::planes_size::the_photos,
         "Its PNG holds no pixels."},
        {"a text chunk first", png.left(8) + png_chunk("tEXt", "a\0b") + png.mid(8), photo_size,
         vel::planes_size::the_photos, "It does not start with a PNG header chunk."},
    };
    for (const reason_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("x.brush"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        // Closed before the reader opens the same path, since bytes still in QFile's buffer would
        // make the file look cut short.
        out.close();
        // Declared inside the loop so that the text of one case cannot stand in for the next.
        QString refusal;
        const auto planes = vel::read_side_file_planes(path, c.photo, c.rule, refusal);
        EXPECT_EQ(refusal, c.refusal);
        // Planes and a reason exclude each other: a refused file gives no planes, an accepted one
        // leaves the text empty.
        EXPECT_EQ(planes.has_value(), c.refusal.isEmpty());
    }
}

// The planes come back as written, whatever the padding of the rows of
// the decoded picture.
TEST(SideFilePlanesReader, GivesTheGreyOfEachPixel)
{
    QTemporaryDir folder;
    // QImage pads its rows to a multiple of 4 bytes: 40 grey pixels need no padding, 41 take 44
    // bytes and 1 takes 4. A reader that copied the picture as one block would shift the later
    // rows of the last two.
    for (const QSize size : {QSize(40, 30), QSize(41, 30), QSize(1, 3)})
    {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        const QString path = folder.filePath(QStringLiteral("x.brush"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(grey_png(size));
        out.close();
        QString refusal;
        const auto planes = vel::read_side_file_planes(path, size, vel::planes_size::the_photos, refusal);
        ASSERT_TRUE(planes.has_value()) << refusal.toStdString();
        ASSERT_EQ(planes->brush.width(), size.width());
        ASSERT_EQ(planes->brush.height(), size.height());
        // Mismatches are summed and checked once, so a broken plane gives one failure and not one
        // for each pixel.
        int wrong = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                wrong += planes->brush.scan_line(y)[x] != uchar(x + y);
        EXPECT_EQ(wrong, 0);
        // A grey file has no second channel, so the AI mask stays empty instead of repeating the
        // brush.
        EXPECT_TRUE(planes->ai_mask.empty());
    }
}

// A colour file gives red to the brush, green to the AI mask and blue to the
// AI shadow, whether it was written with an alpha channel or without.
TEST(SideFilePlanesReader, GivesTheColourChannelsAsThreePlanes)
{
    QTemporaryDir folder;
    // The formats differ in how the pixels lie in memory: 3 bytes each, 4 with the last unused,
    // and 4 with alpha. At 41 pixels, the 3-byte rows are padded from 123 to 124 bytes.
    for (const QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_ARGB32})
        for (const QSize size : {QSize(40, 30), QSize(41, 30)})
        {
            SCOPED_TRACE(QStringLiteral("format %1, %2 x %3").arg(format).arg(size.width()).arg(size.height()).toStdString());
            QImage colour(size, format);
            // The three channels follow different formulas, so swapped planes show up as
            // mismatches. The highest values are 69, 80 and 88, none of which wraps, and the + 1
            // keeps blue from being zero in the first row.
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    colour.setPixel(x, y, qRgba(x + y, 2 * x, 3 * y + 1, 255));
            const QString path = folder.filePath(QStringLiteral("x.brush"));
            // The format is named because Qt cannot tell it from the .brush extension.
            ASSERT_TRUE(colour.save(path, "PNG"));
            QString refusal;
            const auto planes = vel::read_side_file_planes(path, size, vel::planes_size::the_photos, refusal);
            ASSERT_TRUE(planes.has_value()) << refusal.toStdString();
            ASSERT_EQ(planes->ai_mask.width(), size.width());
            ASSERT_EQ(planes->ai_shadow.height(), size.height());
            int wrong = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    wrong += planes->brush.scan_line(y)[x] != uchar(x + y) ||
                             planes->ai_mask.scan_line(y)[x] != uchar(2 * x) ||
                             planes->ai_shadow.scan_line(y)[x] != uchar(3 * y + 1);
            EXPECT_EQ(wrong, 0);
        }
}

// The record is taken from the planes' bytes only where it stands as the
// metadata tool writes it; anywhere else the tool reads it. The files the
// tool itself writes are read alike by both.
TEST(SideFilePlanesReader, TellsThePlainDescriptionAndLeavesTheRestToTheMetadataTool)
{
    const QByteArray png = grey_png(photo_size);
    // The header chunk ends at byte 33, so whatever is put between head and rest stands after the
    // header and before the pixels.
    const QByteArray head = png.left(8 + 25);
    const QByteArray rest = png.mid(8 + 25);
    // The keyword's 11 letters and its closing zero make 12 bytes; the text follows with no
    // terminator of its own.
    const QByteArray plain = png_chunk("tEXt", QByteArray("Description\0", 12) + "0142ABCD");
    const auto dc = [](const QByteArray& entries) {
        return "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:description><rdf:Alt>" + entries +
               "</rdf:Alt></dc:description></rdf:Description>";
    };
    // An uncompressed XMP chunk: 17 letters of keyword, its zero, the compression flag and method,
    // and two zeros for the empty language and translated keyword, 22 bytes in all. The compressed
    // case below sets the flag to 1.
    const auto xmp = [](const QByteArray& packet) {
        return png_chunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + packet);
    };
    struct description_case
    {
        const char* name;
        QByteArray bytes;
        // No value means the bytes do not settle it and the metadata tool must read the file. An
        // empty string is an answer: a description that is there and empty.
        std::optional<std::string> description;
    };
    // An answer is expected for one plain tEXt description that nothing contradicts: a packet
    // without Dublin Core, or with the same text in it, does no harm. Doubt gives no value: a
    // second description, a second, compressed or differing packet, another prefix for the Dublin
    // Core namespace, a line feed or a byte beyond ASCII. In the Latin-1 case the literal is split
    // because a hex escape takes in as many hex digits as follow it, and would swallow the 42.
    const description_case cases[] = {
        {"plain text", head + plain + rest, std::string("0142ABCD")},
        {"after the pixels", png.left(png.size() - 12) + plain + png.right(12), std::string("0142ABCD")},
        {"empty", head + png_chunk("tEXt", QByteArray("Description\0", 12)) + rest, std::string()},
        {"beside another text", head + png_chunk("tEXt", QByteArray("Comment\0x", 9)) + plain + rest,
         std::string("0142ABCD")},
        {"none", png, std::nullopt},
        {"twice", head + plain + plain + rest, std::nullopt},
        {"compressed", head + png_chunk("zTXt", QByteArray("Description\0\0", 13) + deflated("0142", false)) + rest,
         std::nullopt},
        {"international", head + png_chunk("iTXt", QByteArray("Description\0\0\0\0\0", 16) + "0142") + rest,
         std::nullopt},
        {"beside an XMP packet", head + xmp("<xmpMM:DerivedFromDocumentID>1</xmpMM:DerivedFromDocumentID>") + plain + rest,
         std::string("0142ABCD")},
        {"beside Dublin Core under another name",
         head + xmp("<rdf:Description xmlns:d='http://purl.org/dc/elements/1.1/'><d:description>") + plain + rest,
         std::nullopt},
        {"the same in Dublin Core", head + xmp(dc("<rdf:li xml:lang='x-default'>0142ABCD</rdf:li>")) + plain + rest,
         std::string("0142ABCD")},
        {"another in Dublin Core", head + xmp(dc("<rdf:li xml:lang='x-default'>0142ABCE</rdf:li>")) + plain + rest,
         std::nullopt},
        {"two languages in Dublin Core",
         head +
             xmp(dc("<rdf:li xml:lang='x-default'>0142ABCD</rdf:li><rdf:li xml:lang='de'>0142ABCD</rdf:li>")) +
             plain + rest,
         std::nullopt},
        {"only in Dublin Core", head + xmp(dc("<rdf:li xml:lang='x-default'>0142ABCD</rdf:li>")) + rest, std::nullopt},
        {"two XMP packets", head + xmp("<a/>") + xmp("<b/>") + plain + rest, std::nullopt},
        {"beside a compressed XMP packet",
         head + png_chunk("iTXt", QByteArray("XML:com.adobe.xmp\0\1\0\0\0", 22) + deflated("<x/>", false)) +
             plain + rest,
         std::nullopt},
        {"a line feed", head + png_chunk("tEXt", QByteArray("Description\0", 12) + "01\n42") + rest, std::nullopt},
        {"Latin-1", head + png_chunk("tEXt", QByteArray("Description\0", 12) + "01\xe9" "42") + rest, std::nullopt},
        {"not a PNG", svg_claiming(100), std::nullopt},
    };
    for (const description_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vel::plain_side_file_description(c.bytes), c.description);
    }

    // Through the reader, against what the metadata tool itself wrote and reads.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("x.brush"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(png);
    out.close();
    // A well-formed record of 5010 digits, from the 0142 signature to 656E64, the hex of "end", so
    // that a long value is compared too.
    const QString record = QStringLiteral("0142") + QString(5000, QLatin1Char('A')) + QStringLiteral("656E64");
    // As the window writes it: with the fingerprint in an XMP packet.
    ASSERT_TRUE(zev::write_file_tags(path, {{QStringLiteral("Description"), record},
                                            {QStringLiteral("DerivedFromDocumentID"), QStringLiteral("abc123")},
                                            {QStringLiteral("Orientation#"), QStringLiteral("1")}}));
    QString refusal;
    const auto planes = vel::read_side_file_planes(path, photo_size, vel::planes_size::the_photos, refusal);
    ASSERT_TRUE(planes.has_value()) << refusal.toStdString();
    // Asserted because a missing value would mean that the reader left the tool's own output to
    // the tool, and the next lines read through it.
    ASSERT_TRUE(planes->description.has_value());
    EXPECT_EQ(*planes->description, record.toStdString());
    // The second comparison asks the metadata tool for the same tag, so the two ways of reading
    // are held against each other and not just against what was written.
    EXPECT_EQ(QString::fromStdString(*planes->description),
              zev::exiftool::read_tags(path, false, false).at(QStringLiteral("Description")));
}

// A "Description" holding a brush state record whose preview is the bytes.
std::string planes_description_with_preview(const QByteArray& preview)
{
    // The 0x42 and the closing "end" string become the 42 of the signature and the 656E64 that
    // mark a record's two ends in hex. The preview is the third string; toStdString keeps its zero
    // bytes, which a PNG is full of.
    zev::packet record;
    record.int8s = {0x42};
    record.uint8s = {0, 0, 0, 0, 0, 0, 0, 1, 0};
    record.strings = {"polygons", "lut", preview.toStdString(), "background", "end"};
    return zev::to_hex(record.serialize(false));
}

// A preview's size comes from its PNG header bytes; nothing else is asked
// what the bytes are, and only a PNG within 75 x 50 is decoded, without its
// text. Both roads: the record applied to the window, and the strip's
// summary of a neighbour's side file.
TEST(RecordPreviewBytes, OnlyASmallPngIsDecodedAndItsSizeComesFromItsHeader)
{
    QByteArray padded_svg = svg_claiming(23000);
    // 200 MiB of padding, twice the memory bound below, so merely inflating this file would fail
    // the test even if nothing were drawn.
    padded_svg.insert(padded_svg.indexOf("<rect"), "<!--" + QByteArray(200 << 20, ' ') + "-->");
    // The largest size a preview may have, so the accepted cases sit right on the limit.
    const QByteArray small = grey_png(QSize(75, 50));
    QByteArray small_with_text = small.left(8 + 25);
    const QByteArray text = png_chunk("zTXt", QByteArray("Comment\0\0", 9) + deflated(QByteArray(1 << 20, 'a'), false));
    for (int i = 0; i < 200; ++i)
        small_with_text += text;
    small_with_text += small.mid(8 + 25);
    struct preview_case
    {
        const char* name;
        QByteArray bytes;
        QString skipped;  // the log line's words; empty: decoded
    };
    // In the huge PNG, bytes 16 to 23 are overwritten: after 8 of signature, 4 of length and 4 of
    // type come the header's width and height. The rest remains a 1 x 1 picture, and the checksum
    // is not renewed, so the refusal has to come from the size fields alone.
    const preview_case cases[] = {
        {"gzip SVG inflating to 200 MiB", deflated(padded_svg, true), "is not a PNG; it is skipped"},
        {"SVG", svg_claiming(60), "is not a PNG; it is skipped"},
        {"PNG claiming 23000 x 23000", grey_png(QSize(1, 1)).replace(16, 8, png_number(23000) + png_number(23000)),
         "(23000 x 23000 pixels) is larger than a preview this program writes"},
        {"PNG cut short", small.left(small.size() - 20), "is skipped: Its PNG ends before its last chunk."},
        {"PNG of 75 x 50", small, ""},
        {"PNG of 75 x 50 with 200 zTXt chunks", small_with_text, ""},
    };
    for (const preview_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wire::message_capture capture;
        const resident_peak memory;
        // The path serves to name the record in the log; the bytes come in as an argument.
        const QImage direct = vel::read_record_preview(c.bytes, QStringLiteral("/photos/a.brush"));
        const vel::side_file_summary summary =
            vel::summarize_description(planes_description_with_preview(c.bytes), QStringLiteral("/photos/a.brush"));
        EXPECT_LT(memory.growth_kb(), 100 * 1024);
        if (c.skipped.isEmpty())
        {
            EXPECT_EQ(direct.size(), QSize(75, 50));
            EXPECT_EQ(summary.preview.size(), QSize(75, 50));
            // The 200 text chunks must leave no trace: a decoder that had been handed them would
            // list their keyword here.
            EXPECT_TRUE(direct.textKeys().isEmpty());
        }
        else
        {
            EXPECT_TRUE(direct.isNull());
            EXPECT_TRUE(summary.preview.isNull());
            // Two lines, one from the direct read and one from the summary, since both ran under
            // the same capture.
            EXPECT_EQ(capture.count(c.skipped), 2) << capture.messages().join('\n').toStdString();
        }
    }
}
}  // namespace
