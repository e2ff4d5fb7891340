#include "src/document/side_file.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include "src/document/side_file_summaries.h"
#include "toolkit/core/packet.h"
#include "toolkit/core/text.h"
#include "wire_fixture.h"

namespace
{
struct side_file_case
{
    const char* photo;
    const char* side_file;
    const char* key;
};

TEST(SideFile, SitsBesidePhotoUnderItsNameWithoutLastExtension)
{
    const side_file_case cases[] = {
        {"/x/IMG_1.JPG", "/x/IMG_1.brush", "/x/IMG_1"},
        {"/x/a.tar.gz", "/x/a.tar.brush", "/x/a.tar"},
        // No dot: the name is kept whole, never a shared "brush" file.
        {"/x/photo", "/x/photo.brush", "/x/photo"},
        // A dot in a folder name is no extension.
        {"/a.b/photo", "/a.b/photo.brush", "/a.b/photo"},
        {"/a.b/.hidden", "/a.b/.brush", "/a.b/"},
        {"", "", ""},
    };
    for (const side_file_case& c : cases)
    {
        EXPECT_EQ(vel::brush_side_file(c.photo), QString(c.side_file)) << c.photo;
        EXPECT_EQ(vel::thumbnail_key(c.photo), QString(c.key)) << c.photo;
        EXPECT_EQ(vel::thumbnail_key_of_side_file(c.side_file), QString(c.key)) << c.photo;
    }
}

TEST(SideFile, RelativePhotoGetsAbsoluteSideFile)
{
    const QString side_file = vel::brush_side_file("photo.png");
    EXPECT_TRUE(side_file.startsWith('/'));
    EXPECT_TRUE(side_file.endsWith("/photo.brush"));
}

struct payload_case
{
    const char* name;
    std::string description;
    std::optional<std::string> payload;
};

TEST(BrushPayload, TakesSignatureToLastEndTokenAtEvenDistance)
{
    const std::string end = "656E64";
    const payload_case cases[] = {
        {"plain record", "0142AB" + end, "0142AB" + end},
        {"text around it", "xx0142AB" + end + "yy", "0142AB" + end},
        // Lower-case digits inside the record are read; the end token itself
        // is matched exactly, so a lower-case one closes nothing.
        {"lower case digits", "0142ab" + end, "0142ab" + end},
        {"lower case end token", "0142ab656e64", std::nullopt},
        {"mixed case end token", "0142AB656e64", std::nullopt},
        {"lower case token before the real one", "0142656e64AB" + end, "0142656e64AB" + end},
        // A false end inside the preview's digits comes before the real one.
        {"false end in preview", "0142" + end + "0A0B" + end, "0142" + end + "0A0B" + end},
        // At an odd distance the digits straddle two bytes: not a token.
        {"odd distance only", "01420" + end + "1", std::nullopt},
        {"odd false end", "0142A" + end + "B" + end, "0142A" + end + "B" + end},
        {"end before signature", end + "0142AB", std::nullopt},
        {"no signature", "ABCD" + end, std::nullopt},
        {"no end", "0142ABCD", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const payload_case& c : cases)
        EXPECT_EQ(vel::locate_brush_payload(c.description), c.payload) << c.name;
}

TEST(BrushPayload, ParsesRecordWhoseStringsCarryFalseEndTokens)
{
    zev::packet record;
    record.int8s.push_back(66);
    record.uint8s = {1, 0, 3};
    record.strings = {"", "", "xxendxx", "[]", "end"};
    const std::string description = zev::to_hex(record.serialize(false));

    const std::optional<zev::packet> parsed = vel::parse_brush_record(description);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->strings, record.strings);
    EXPECT_EQ(parsed->uint8s, record.uint8s);
    EXPECT_FALSE(vel::parse_brush_record("no record here"));
}
}  // namespace

namespace
{
QByteArray png_of_size(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(20, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A "Description" holding a brush state record whose preview is png.
std::string description_with_preview(const QByteArray& png)
{
    zev::packet record;
    record.int8s = {0x42};
    record.uint8s = {0, 0, 0, 0, 0, 0, 0, 1, 0};
    record.strings = {"polygons", "lut", png.toStdString(), "background", "end"};
    return zev::to_hex(record.serialize(false));
}

// A preview fills the width of the largest box for a subject wider than the
// box and its height otherwise, and always fits it: the reader never skips
// a preview this program made.
TEST(RecordPreview, PreviewSizeFillsOneSideOfTheLargestAndFitsIt)
{
    struct size_case
    {
        double aspect;
        QSize size;
    };
    const size_case cases[] = {
        {3.0, {75, 25}}, {2.0, {75, 37}}, {1.8, {75, 41}}, {1.5, {75, 50}},
        {1.2, {60, 50}}, {1.0, {50, 50}}, {0.5, {25, 50}}, {0.01, {0, 50}},
    };
    for (const size_case& c : cases)
    {
        const QSize size = vel::preview_size(c.aspect);
        EXPECT_EQ(size, c.size) << c.aspect;
        EXPECT_TRUE(size.width() <= vel::max_preview_size.width() && size.height() <= vel::max_preview_size.height())
            << c.aspect;
    }
}

// Previews are at most 75 x 50 when this program writes them; a record that
// claims more is not decoded, whichever road reads it.
TEST(RecordPreview, PreviewsLargerThanWrittenAreSkippedWithALogLine)
{
    struct preview_case
    {
        QSize size;
        bool kept;
    };
    const preview_case cases[] = {
        {{75, 50}, true}, {{75, 25}, true}, {{25, 50}, true}, {{76, 50}, false}, {{75, 51}, false}, {{3000, 2000}, false},
    };
    for (const preview_case& c : cases)
    {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString());
        const QByteArray png = png_of_size(c.size);
        wire::message_capture capture;
        const QImage direct = vel::read_record_preview(png, QStringLiteral("/photos/a.brush"));
        const vel::side_file_summary summary = vel::summarize_description(description_with_preview(png));
        EXPECT_TRUE(summary.ai_mask) << "the record's flags stay";
        if (c.kept)
        {
            EXPECT_EQ(direct.size(), c.size);
            EXPECT_EQ(summary.preview.size(), c.size);
            EXPECT_EQ(capture.count(QStringLiteral("is larger than a preview this program writes")), 0);
        }
        else
        {
            EXPECT_TRUE(direct.isNull());
            EXPECT_TRUE(summary.preview.isNull());
            EXPECT_EQ(capture.count(QStringLiteral("is larger than a preview this program writes")), 2)
                << capture.messages().join('\n').toStdString();
            EXPECT_TRUE(capture.contains(QStringLiteral("/photos/a.brush")));
        }
    }

    // A path holding placeholders is named as it is.
    wire::message_capture capture;
    const QString source = QStringLiteral("/photos/%2 of %4/a%1.brush");
    EXPECT_TRUE(vel::read_record_preview(png_of_size(QSize(76, 50)), source).isNull());
    EXPECT_TRUE(capture.contains("The preview in " + source +
                                 " (76 x 50 pixels) is larger than a preview this program writes (75 x 50); it is "
                                 "skipped."))
        << capture.messages().join('\n').toStdString();
}
}  // namespace
