/*
 * Saves images of each kind the toolkit has and compares the files with the pixels, with the bytes
 * of Qt's or FreeImage's own writer, and with the tags sent along. The fixture puts a recording
 * function in place of the tag writer, so its tests see each tag command without running ExifTool;
 * the last test runs the real one. Encodings of planes with a single value are kept by size,
 * value, format and quality beyond a single test, so the tests that follow such an encoding use
 * sizes of their own.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStringList>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <FreeImage.h>

#include "png_reading_fixture.h"
#include "tests/files/files_fixture.h"
#include "toolkit/files/image_save.h"
#include "toolkit/files/uniform_encoding_impl.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
using files_test::temporary_folder;

// Records every tag command instead of running ExifTool.
class RecordedSave : public ::testing::Test
{
protected:
    // The recording function holds this fixture by pointer, so TearDown has to put the earlier
    // writer back before the fixture is gone. writer_result is read at each call, which lets a
    // test change it after SetUp.
    void SetUp() override
    {
        previous = zev::set_tag_writer([this](const QString& path, const exif_tag_map& tags) {
            calls.emplace_back(path, tags);
            return writer_result;
        });
    }
    void TearDown() override { zev::set_tag_writer(previous); }

    std::vector<std::pair<QString, exif_tag_map>> calls;
    bool writer_result = true;
    zev::tag_writer previous;
    temporary_folder folder;
};

// Keeps the map's own order, so a comparison checks the order in which the tags are passed as well
// as their values.
std::vector<std::pair<QString, QString>> entries(const exif_tag_map& tags)
{
    return {tags.begin(), tags.end()};
}

TEST_F(RecordedSave, AnImageWithoutPixelsWritesNothing)
{
    const zev::image_unified<zev::image_simple<1>> empty;
    const QString path = folder.file("empty.png");
    // The return value, the missing file and the empty list are checked separately, since a
    // refused save could still leave a file or send tags.
    EXPECT_FALSE(empty.save(path, "PNG", 100, 1, true, true, false));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(calls.empty());
}

TEST_F(RecordedSave, SizeAndOrientationTagsInMapOrder)
{
    zev::image_unified<zev::image_simple<3>> image(7, 5, true);
    // This save does not ask for the image's tags to be copied, so the artist must be absent
    // below; size and orientation are sent all the same.
    image.tags["Artist"] = "Ann";
    const QString path = folder.file("out.png");
    ASSERT_TRUE(image.save(path, "", -1, 1, false, true, false));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, path);
    const std::vector<std::pair<QString, QString>> expected = {
        {"ExifImageHeight", "5"}, {"ExifImageWidth", "7"}, {"Orientation#", "1"}};
    EXPECT_EQ(entries(calls[0].second), expected);
}

TEST_F(RecordedSave, CopiedTagsAreFilteredAndTheOrientationReset)
{
    // Five tags go in: the orientation, the file name and the thumbnail offset must be dropped,
    // the width of 6000 gives way to the real 3, and the artist passes unchanged.
    zev::image_unified<zev::image_simple<4>> image(3, 2, true);
    image.tags = {{"Orientation", "Rotate 90 CW"}, {"FileName", "photo.jpg"}, {"Artist", "Ann"},
                  {"ExifImageWidth", "6000"}, {"ThumbnailOffset", "100"}};
    ASSERT_TRUE(image.save(folder.file("out.png"), "PNG", -1, 1, true, true, false));
    ASSERT_EQ(calls.size(), 1u);
    const exif_tag_map& sent = calls[0].second;
    EXPECT_EQ(sent.count("Orientation"), 0u);
    EXPECT_EQ(sent.count("FileName"), 0u);
    EXPECT_EQ(sent.count("ThumbnailOffset"), 0u);
    // ExifTool takes a name ending in # as a raw number. Passing on "Rotate 90 CW" would make a
    // viewer turn the picture, so the written file says 1, upright.
    EXPECT_EQ(sent.at("Orientation#"), "1");
    EXPECT_EQ(sent.at("ExifImageWidth"), "3");
    EXPECT_EQ(sent.at("Artist"), "Ann");
    EXPECT_EQ(image.tags.size(), 5u);  // the image keeps its own
}

TEST_F(RecordedSave, SkipTagsKeepsAnOriginalCopyItDidNotMake)
{
    // A "_original" beside the output may be the tag tool's backup of the
    // user's own edit: a save writing no tags leaves it as it is and leaves
    // nothing of its own beside the output.
    zev::image_unified<zev::image_simple<1>> image(4, 4, true);
    const QString path = folder.file("mask.png");
    folder.write("mask.png_original", "the user's backup");
    ASSERT_TRUE(image.save(path, "PNG", 100, 2, true, true, true));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(files_test::read_file(path + "_original"), "the user's backup");
    // Hidden and system files are listed too, so a temporary file left behind would show.
    const QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    EXPECT_EQ(names, QStringList({"mask.png", "mask.png_original"}));
}

TEST_F(RecordedSave, AFailedTagUpdateStillCountsAsSaved)
{
    // The pixels are on disk by the time the tag writer fails, so the save reports success; the
    // one call shows that the tags were tried.
    writer_result = false;
    zev::image_unified<zev::image_crossbreed> image(4, 4, true);
    EXPECT_TRUE(image.save(folder.file("out.png"), "PNG", -1, 1, true, true, false));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(RecordedSave, AFailedPixelWriteSendsNoTagsAndKeepsTheOldFile)
{
    zev::image_unified<zev::image_simple<3>> image(4, 4, true);
    // One save fails for want of a folder, the other for want of an encoder. The second shows that
    // the target must not be emptied before there are bytes to put in it.
    EXPECT_FALSE(image.save(folder.file("missing/out.png"), "PNG", -1, 1, true, true, false));
    const QString existing = folder.write("keep.png", "old bytes");
    EXPECT_FALSE(image.save(existing, "NOSUCHFORMAT", -1, 1, true, true, false));
    EXPECT_EQ(files_test::read_file(existing), "old bytes");
    EXPECT_TRUE(calls.empty());
}

// Sets one pixel in each kind and reads it back through Qt, each at another place, so that swapped
// channels, swapped axes or rows written upside down are caught.
TEST_F(RecordedSave, EachKindWritesItsPixels)
{
    zev::image_unified<zev::image_simple<1>> grey(5, 3, true);
    grey.scan_line(1)[2] = 77;
    zev::image_unified<zev::image_simple<3>> rgb(5, 3, true);
    rgb.scan_line(2)[0] = 10, rgb.scan_line(2)[1] = 20, rgb.scan_line(2)[2] = 30;
    zev::image_unified<zev::image_simple<4>> bgra(5, 3, true);
    // Four-channel pixels are stored blue first, three-channel ones red first: {30, 20, 10, 128}
    // here and 10, 20, 30 above both read back as red 10, green 20, blue 30.
    bgra.row(0)[4] = zev::pixel<4>{{30, 20, 10, 128}};
    zev::image_unified<zev::image_crossbreed> qt(5, 3, true);
    qt.impl.setPixel(1, 1, qRgb(1, 2, 3));
    zev::image_unified<zev::image_freeimage> photo(5, 3);
    // Row 2 is counted from the top, and the file must show the pixel at y = 2, whichever way the
    // bitmap stores its rows.
    photo.row(2)[3] = zev::pixel_argb::from_rgba(10, 20, 30);

    const QString grey_path = folder.file("grey.png"), rgb_path = folder.file("rgb.png"),
                  bgra_path = folder.file("bgra.png"), qt_path = folder.file("qt.bmp"), photo_path = folder.file("photo.tif");
    ASSERT_TRUE(grey.save(grey_path, "PNG", 100, 2, true, true, false));
    ASSERT_TRUE(rgb.save(rgb_path, "", -1, 1, true, true, false));
    ASSERT_TRUE(bgra.save(bgra_path, "PNG", -1, 1, true, true, false));
    ASSERT_TRUE(qt.save(qt_path, "", -1, 1, true, true, false));
    ASSERT_TRUE(photo.save(photo_path, -1, 1, true, true, false));
    // One tag command for each save.
    EXPECT_EQ(calls.size(), 5u);

    const QImage grey_read(grey_path);
    EXPECT_TRUE(grey_read.isGrayscale());
    EXPECT_EQ(qGray(grey_read.pixel(2, 1)), 77);
    // A pixel that was not set must read as 0.
    EXPECT_EQ(qGray(grey_read.pixel(0, 0)), 0);
    EXPECT_EQ(QImage(rgb_path).pixel(0, 2), qRgb(10, 20, 30));
    EXPECT_EQ(QImage(bgra_path).pixel(4, 0), qRgba(10, 20, 30, 128));
    EXPECT_EQ(QImage(qt_path).pixel(1, 1), qRgb(1, 2, 3));
    const QImage photo_read(photo_path);
    EXPECT_EQ(photo_read.size(), QSize(5, 3));
    EXPECT_EQ(qRed(photo_read.pixel(3, 2)), 10);
    EXPECT_EQ(qBlue(photo_read.pixel(3, 2)), 30);
}

// What Qt's writer makes of a grey plane, written here without the toolkit:
// the bytes every save of that plane must give.
QByteArray qt_writer_bytes(const zev::image_unified<zev::image_simple<1>>& plane, const char* format, int quality)
{
    QImage image(plane.width(), plane.height(), QImage::Format_Indexed8);
    QVector<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette << qRgb(i, i, i);
    image.setColorTable(palette);
    // Copied line by line because QImage pads its lines to four bytes: a width of 301 takes 304.
    for (int y = 0; y < plane.height(); ++y)
        std::memcpy(image.scanLine(y), plane.scan_line(y), std::size_t(plane.width()));
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    QImageWriter writer(&bytes, format);
    writer.setQuality(quality);
    // Empty when Qt cannot write the format, which no successful save can match.
    return writer.write(image) ? bytes.data() : QByteArray();
}

// Planes saved one after another, as side files of photos are: untouched
// ones of one size and value again and again, and others between them that
// differ only in value, size, quality, format or a single pixel.
TEST(GreyPlaneSaving, EachFileHoldsItsOwnPlaneInTheBytesQtsWriterGives)
{
    struct plane_case
    {
        const char* what;
        int width, height, value, quality;
        // A negative changed_x leaves the plane at its single value.
        int changed_x = -1, changed_y = -1, changed_value = 0;
        const char* format = "PNG";
    };
    const plane_case cases[] = {
        {"untouched", 300, 200, 127, 83},
        {"untouched again", 300, 200, 127, 83},
        {"another value", 300, 200, 0, 83},
        {"the last pixel painted", 300, 200, 127, 83, 299, 199, 255},
        {"the first pixel painted", 300, 200, 127, 83, 0, 0, 126},
        {"untouched once more", 300, 200, 127, 83},
        {"another width", 301, 200, 127, 83},
        {"another height", 300, 201, 127, 83},
        {"another quality", 300, 200, 127, 0},
        {"a single pixel", 1, 1, 127, 83},
        {"as a BMP", 300, 200, 127, 83, -1, -1, 0, "BMP"},
        {"as a JPEG", 300, 200, 127, 83, -1, -1, 0, "JPG"},
        {"as a PNG again", 300, 200, 127, 83},
    };
    temporary_folder folder;
    int index = 0;
    for (const plane_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zev::image_unified<zev::image_simple<1>> plane(c.width, c.height, true);
        plane.fill(zev::pixel_w{{static_cast<unsigned char>(c.value)}});
        if (c.changed_x >= 0)
            plane.scan_line(c.changed_y)[c.changed_x] = static_cast<unsigned char>(c.changed_value);
        const QString path = folder.file(QStringLiteral("plane-%1.%2").arg(index++).arg(QString(c.format).toLower()));
        // The last argument skips the tags, so ExifTool stays out of it and the file holds the
        // encoder's bytes alone.
        ASSERT_TRUE(plane.save(path, c.format, c.quality, 1, false, false, true));

        // Compared with a fresh encoding each time, so bytes kept under too loose a key, such as
        // one without the quality or the format, would differ here.
        EXPECT_EQ(files_test::read_file(path), qt_writer_bytes(plane, c.format, c.quality));
        if (QByteArray(c.format) != "PNG")
        {
            // The file is of its own format, whatever was written before.
            const QByteArray signature = QByteArray(c.format) == "BMP" ? QByteArray("BM") : QByteArray("\xFF\xD8\xFF");
            EXPECT_TRUE(files_test::read_file(path).startsWith(signature));
            continue;
        }
        // The PNG is also decoded without Qt, so the check does not rest on the writer agreeing
        // with itself.
        const png_pixels read = read_png(path, PNG_FORMAT_GRAY);
        // Both sizes must hold before the loops index the decoded pixels by the plane's width and
        // height.
        ASSERT_EQ(read.width, c.width);
        ASSERT_EQ(read.height, c.height);
        // Counted first and checked once, so a wrong file gives one failure instead of up to
        // 60,000.
        int differing = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                differing += *read.at(x, y, 1) != plane.scan_line(y)[x];
        EXPECT_EQ(differing, 0);
    }
}

// The untouched brush of a photo without a side file is encoded ahead, on a
// pool thread, so that its first save finds the bytes made: they are the
// bytes Qt's writer gives the plane.
TEST(GreyPlaneSaving, APlaneEncodedAheadGivesTheBytesQtsWriterGives)
{
    zev::image_unified<zev::image_simple<1>> plane(320, 240, true);
    plane.fill(zev::pixel_w{{127}});
    const QByteArray expected = qt_writer_bytes(plane, "PNG", 83);
    zev::encode_uniform_plane_ahead(320, 240, 127, QStringLiteral("PNG"), 83);
    const zev::detail::uniform_encoding_key key{320, 240, 127, "PNG", 83};
    QByteArray made;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Asks every 10 milliseconds, since the encoding finishes on another thread. After 60 seconds
    // the loop gives up with made still empty, and the comparison below fails.
    while ((made = zev::detail::kept_uniform_encoding(key)).isEmpty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(made, expected);
}

// A save of the plane while its encoding is under way waits for it and
// writes the bytes it made, rather than compressing the plane again.
TEST(GreyPlaneSaving, ASaveWaitsForTheEncodingUnderWayAndWritesItsBytes)
{
    zev::image_unified<zev::image_simple<1>> plane(330, 250, true);
    plane.fill(zev::pixel_w{{127}});
    zev::image_unified<zev::image_simple<1>> other(330, 250, true);
    other.fill(zev::pixel_w{{0}});
    // The test plays the encoder and files the picture of a black plane under the key of the 127
    // one. If the save writes these bytes, it can only have taken them from the store. They stay
    // filed under that key, so the size of 330 x 250 must not be used by a test that expects true
    // bytes.
    const QByteArray made_beside = qt_writer_bytes(other, "PNG", 83);  // bytes a fresh encode cannot give
    const zev::detail::uniform_encoding_key key{330, 250, 127, "PNG", 83};
    // True means that this caller now owns the encoding; it has to be ended below, or the save
    // would go on waiting.
    ASSERT_TRUE(zev::detail::begin_uniform_encoding(key));

    temporary_folder folder;
    const QString path = folder.file(QStringLiteral("waited.png"));
    bool saved = false;
    // From here to the join there must be no ASSERT: leaving the test would destroy a running
    // std::thread, which ends the whole program.
    std::thread saver([&] { saved = plane.save(path, "PNG", 83, 1, false, false, true); });
    // Gives the save time to get as far as its wait. On a slow machine it may not have started
    // yet, and the check below then passes without proving much.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(QFile::exists(path)) << "the save waits for the encoding under way";
    // Kept before ended: a save woken by the end finds the bytes there instead of having to encode
    // the plane itself.
    zev::detail::keep_uniform_encoding(key, made_beside);
    zev::detail::end_uniform_encoding(key);
    saver.join();
    // The join makes this plain bool readable here, as the other thread has finished writing it.
    EXPECT_TRUE(saved);
    EXPECT_EQ(files_test::read_file(path), made_beside);
}

// Work that takes much memory beside the window waits for the encodings
// asked ahead, from the ask on (one still queued for a pool thread counts),
// until they let their planes go; a stop or the limit ends the wait.
TEST(GreyPlaneSaving, AWaitForTheEncodingsAskedAheadEndsWhenTheyEndOrOnAStop)
{
    // Lets encodings asked for by earlier tests run out, so the waits below concern only this
    // test's own.
    ASSERT_TRUE(zev::wait_for_uniform_encodings_ahead(std::chrono::seconds(60)));
    QThreadPool& pool = *QThreadPool::globalInstance();
    std::atomic<bool> held{true};
    const int threads = pool.maxThreadCount();
    // Fills each thread of the global pool with a task that runs until held is cleared, so the
    // encoding asked for next stays in the queue. The tasks refer to a local variable, hence the
    // waitForDone at the end.
    for (int i = 0; i < threads; ++i)
        pool.start([&held] {
            while (held)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    zev::encode_uniform_plane_ahead(340, 260, 127, QStringLiteral("PNG"), 83);
    EXPECT_FALSE(zev::wait_for_uniform_encodings_ahead(std::chrono::milliseconds(50)))
        << "an encoding still queued is waited for";
    // The stop is set before the wait starts, so the wait must notice it without any wake-up from
    // an encoding; the limit of 60 seconds against the 5 allowed shows that the stop, not the
    // limit, ended it.
    const std::atomic<bool> stop{true};
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(zev::wait_for_uniform_encodings_ahead(std::chrono::seconds(60), &stop));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5)) << "a stop ends the wait";
    held = false;
    ASSERT_TRUE(zev::wait_for_uniform_encodings_ahead(std::chrono::seconds(60)));
    const zev::detail::uniform_encoding_key key{340, 260, 127, "PNG", 83};
    // False means there is nothing left to encode, so this call takes no ownership and needs no
    // matching end.
    EXPECT_FALSE(zev::detail::begin_uniform_encoding(key)) << "its bytes are kept once the wait ends";
    // One whose bytes were kept already ends at once.
    zev::encode_uniform_plane_ahead(340, 260, 127, QStringLiteral("PNG"), 83);
    EXPECT_TRUE(zev::wait_for_uniform_encodings_ahead(std::chrono::seconds(60)));
    pool.waitForDone();
}

TEST(EncodePng, GivesAPngOfThePixelsOrNothing)
{
    const zev::image_unified<zev::image_simple<1>> empty;
    const auto none = empty.encode_png();
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.size, 0u);

    zev::image_unified<zev::image_simple<4>> bgra(3, 2, true);
    bgra.row(1)[2] = zev::pixel<4>{{30, 20, 10, 200}};
    const auto bytes = bgra.encode_png();
    ASSERT_NE(bytes.data, nullptr);
    const QImage decoded = QImage::fromData(bytes.data, int(bytes.size), "PNG");
    // The caller owns the buffer and gives it back with free. QImage has decoded it into memory of
    // its own by then.
    std::free(bytes.data);
    EXPECT_EQ(decoded.pixel(2, 1), qRgba(10, 20, 30, 200));

    zev::image_unified<zev::image_simple<1>> grey(3, 2, true);
    grey.scan_line(0)[1] = 99;
    const auto grey_bytes = grey.encode_png();
    ASSERT_NE(grey_bytes.data, nullptr);
    EXPECT_EQ(QImage::fromData(grey_bytes.data, int(grey_bytes.size)).pixel(1, 0), qRgb(99, 99, 99));
    std::free(grey_bytes.data);
}

// The bytes FreeImage's own PNG writer gives for the bitmap as it stands,
// bottom row first as it writes, at zlib level 8 (quality 83).
QByteArray freeimage_png(FIBITMAP* bitmap)
{
    // Flipped for the writing and flipped back afterwards, so the caller's bitmap is as it was.
    FreeImage_FlipVertical(bitmap);
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray bytes;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, 8) && FreeImage_AcquireMemory(memory, &data, &size))
        bytes = QByteArray(reinterpret_cast<const char*>(data), int(size));
    FreeImage_CloseMemory(memory);
    FreeImage_FlipVertical(bitmap);
    return bytes;
}

// A side file's packed planes (opaque colour) and pictures with some alpha,
// a profile or odd sizes: the PNG written is byte for byte the one
// FreeImage's writer gives for the 32-bit bitmap itself.
TEST(EncodePng, ColourBitmapsGiveTheBytesOfFreeImagesOwnWriter)
{
    struct bitmap_case
    {
        const char* name;
        int width;
        int height;
        bool some_alpha;
        bool profile;
    };
    const bitmap_case cases[] = {
        {"opaque", 64, 48, false, false},
        {"opaque, odd size", 33, 7, false, false},
        {"opaque, one pixel", 1, 1, false, false},
        {"opaque with a profile", 20, 10, false, true},
        {"one pixel not opaque", 33, 7, true, false},
    };
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::srand(5);
    for (const bitmap_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zev::image_unified<zev::image_freeimage> image(c.width, c.height);
        ASSERT_FALSE(image.empty());
        for (int y = 0; y < c.height; ++y)
        {
            unsigned char* row = image.scan_line(y);
            // Every fourth byte is the alpha, set to 255; the colours are noise, so swapped or
            // dropped channels change the file.
            for (int x = 0; x < c.width * 4; ++x)
                row[x] = x % 4 == 3 ? 255 : static_cast<unsigned char>(std::rand());
        }
        if (c.some_alpha)
            image.scan_line(c.height - 1)[c.width * 4 - 1] = 254;
        if (c.profile)
        {
            QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
            ASSERT_FALSE(profile.isEmpty());
            FreeImage_CreateICCProfile(image.impl.bitmap(), profile.data(), long(profile.size()));
        }
        const QByteArray written = zev::encode_image(image, QStringLiteral("PNG"), 83, 1);
        ASSERT_FALSE(written.isEmpty());
        // The reference is made after the save, because it flips the bitmap while it works.
        EXPECT_EQ(written, freeimage_png(image.impl.bitmap()));
    }
}

// The components of a baseline JPEG's frame header; 0 without one.
int jpeg_components(const QByteArray& jpeg)
{
    const int frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    return frame < 0 || frame + 9 >= jpeg.size() ? 0 : static_cast<unsigned char>(jpeg.at(frame + 9));
}

// A 32-bit bitmap becomes a colour JPEG of three components, one whose
// profile says CMYK keeps its four.
TEST(EncodeJpeg, AColourBitmapLosesItsFourthChannelUnlessItIsCmyk)
{
    for (const bool cmyk : {false, true})
    {
        SCOPED_TRACE(cmyk ? "CMYK" : "colour");
        zev::image_unified<zev::image_freeimage> image(16, 8);
        ASSERT_FALSE(image.empty());
        for (int y = 0; y < 8; ++y)
            std::memset(image.scan_line(y), 40 + y, 16 * 4);
        if (cmyk)
            FreeImage_GetICCProfile(image.impl.bitmap())->flags |= FIICC_COLOR_IS_CMYK;
        const QByteArray written = zev::encode_image(image, QStringLiteral("JPEG"), 90, 1);
        EXPECT_EQ(jpeg_components(written), cmyk ? 4 : 3);
    }
}

TEST(SaveWithExiftool, TheFileCarriesTheTags)
{
    // Also skips when the program cannot be started, as execute then returns a negative number.
    if (QProcess::execute("exiftool", {"-ver"}) != 0)
        GTEST_SKIP() << "exiftool is not installed";
    temporary_folder folder;
    zev::image_unified<zev::image_freeimage> photo(zev::image_freeimage(16, 8, zev::pixel_argb::from_rgba(120, 80, 40)));
    // The orientation must arrive as 1, and the file name must not be applied, or the checks by
    // path below would find no photo.
    photo.tags = {{"Artist", "Ann Example"}, {"Orientation", "Rotate 90 CW"}, {"FileName", "other.jpg"}};
    const QString path = folder.file("photo.jpg");
    ASSERT_TRUE(photo.save(path, 90, 1, true, true, false));
    zev::exiftool::shutdown(false);

    QProcess reader;
    // Three times -s prints bare values, one a line in the order asked, and -n prints numbers, so
    // the orientation reads "1" and not a phrase.
    reader.start("exiftool", {"-s", "-s", "-s", "-n", "-Artist", "-ExifImageWidth", "-ExifImageHeight", "-Orientation",
                              path});
    ASSERT_TRUE(reader.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(reader.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, QStringList({"Ann Example", "16", "8", "1"}));
    // ExifTool leaves a backup of this name beside a file it edits unless told otherwise; none may
    // remain.
    EXPECT_FALSE(QFile::exists(path + "_original"));
    EXPECT_EQ(QImage(path).size(), QSize(16, 8));
}
}  // namespace
