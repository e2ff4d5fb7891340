/*
 * Tests the image value that keeps its pixels in a QImage: how failed allocations are reported,
 * when pixel buffers are shared or detached, and how pixels pass to and from FreeImage images. The
 * out-of-memory tests work with a recorder that collects the titles and texts of the message box.
 * The others write through one value and check that its former sharers stay the same, or compare
 * rows byte by byte with another image. Single pixels are compared as 0xAARRGGBB numbers.
 */
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "image_fixture.h"
#include "toolkit/core/exception.h"
#include "toolkit/image/block_pool.h"
#include "toolkit/image/image.h"
#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/image_unified.h"

namespace
{
using crossbreed = zev::image_unified<zev::image_crossbreed>;

const QString expected_title = "Out Of Memory while creating an image.";
// The text ends in the requested width and height, so a test that compares with it has to ask for
// too_wide by 2.
const QString expected_text =
    "There seems to be not enough usable memory.\nYou can work with smaller images or use a 64-bit version of "
    "this program to avoid this problem. 100000000 2";

// Qt refuses rows this wide before it asks for memory, so the failure does not
// depend on how much memory the machine has.
constexpr int too_wide = 100000000;

TEST(OutOfMemory, AFailedQtImageIsReportedAndLeftNull)
{
    image_test::out_of_memory_recorder recorder;
    // At 32 bits per pixel a row would need 3200000000 bits, more than an int can hold. The
    // constructor does not throw; the failure shows as an empty image of width 0 plus one message.
    const crossbreed huge(too_wide, 2);
    EXPECT_TRUE(huge.empty());
    EXPECT_EQ(huge.width(), 0);
    // ASSERT stops the test here, since the next lines index into the lists.
    ASSERT_EQ(recorder.titles.size(), 1);
    EXPECT_EQ(recorder.titles[0], expected_title);
    EXPECT_EQ(recorder.texts[0], expected_text);

    const crossbreed white = crossbreed::create(too_wide, 2);
    EXPECT_TRUE(white.empty());
    // The static create is a second way to allocate. A count of two means each failure was
    // reported exactly once.
    EXPECT_EQ(recorder.titles.size(), 2);
}

TEST(OutOfMemory, SizesWithoutPixelsAreNoFailure)
{
    image_test::out_of_memory_recorder recorder;
    // A zero or negative size gives a null QImage too, just as a failed allocation does. Nullness
    // alone therefore cannot decide whether to report; the requested size has to be looked at.
    EXPECT_TRUE(crossbreed(0, 0).empty());
    EXPECT_TRUE(crossbreed(0, 10).empty());
    EXPECT_TRUE(crossbreed(-4, 10).empty());
    zev::image holder(QSize(0, 5), QImage::Format_ARGB32);
    EXPECT_TRUE(holder.qimage().isNull());
    zev::image_crossbreed assigned(2, 2);
    // Assigning a null QImage is a plain way to empty the value and must not raise the message
    // either.
    assigned = QImage();
    EXPECT_TRUE(assigned.isNull());
    EXPECT_TRUE(recorder.texts.isEmpty());
}

TEST(OutOfMemory, OffTheGuiThreadTheBoxIsQueuedToIt)
{
    image_test::out_of_memory_recorder recorder;
    QThread* box_thread = nullptr;
    // The call returns the box installed until now, which is put back at the end. The new one
    // refers to locals of this test, so it must not stay installed after the test returns.
    const zev::out_of_memory_box recording = zev::set_out_of_memory_box(
        [&](const QString& title, const QString& text) {
            box_thread = QThread::currentThread();
            recorder.titles << title;
            recorder.texts << text;
        });

    std::thread worker([] { zev::show_out_of_memory_message(QSize(too_wide, 2)); });
    // This thread waits here without running events, so a worker that waited for the box to be
    // shown would never finish. Reaching the next line shows that the message was merely queued.
    worker.join();
    EXPECT_TRUE(recorder.texts.isEmpty());  // not shown on the worker
    // The queued call is delivered while events are processed, which is what runs the box on the
    // GUI thread.
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.texts.size(), 1);
    EXPECT_EQ(recorder.texts[0], expected_text);
    EXPECT_EQ(box_thread, QCoreApplication::instance()->thread());
    zev::set_out_of_memory_box(recording);
}

TEST(QtImageHolder, ClearsEveryByteOfTheFormat)
{
    // The formats take 4, 1, 3 and 8 bytes per pixel, so the rows checked below are 12, 3, 9 and
    // 24 bytes long. Padding after the last pixel is not looked at.
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_Grayscale8, QImage::Format_RGB888,
                                  QImage::Format_RGBA64})
    {
        zev::image holder(QSize(3, 2), format);
        const QImage& held = holder.qimage();
        ASSERT_FALSE(held.isNull());
        for (int y = 0; y < held.height(); ++y)
            for (int i = 0; i < held.width() * held.depth() / 8; ++i)
                ASSERT_EQ(held.constScanLine(y)[i], 0) << format;
    }
    zev::image shared(QSize(1, 1), QImage::Format_ARGB32);
    zev::image copy = shared;
    // The addresses match, so copies of the holder refer to one QImage object and not just to two
    // objects with a common buffer.
    EXPECT_EQ(&copy.qimage(), &shared.qimage());
    zev::image none;
    EXPECT_TRUE(none.qimage().isNull());
}

TEST(ImageCrossbreed, MoveAssignmentSharesAndWritersDetach)
{
    // The third argument gives opaque black pixels here, the 0xFF000000 expected further down.
    crossbreed source(3, 3, true);
    source.tags["Orientation"] = "Horizontal (normal)";
    source.is_jpeg = true;
    crossbreed target;
    target = std::move(source);
    EXPECT_FALSE(source.empty());  // the source still shows its pixels
    EXPECT_TRUE(source.tags.empty());
    EXPECT_EQ(target.tags.size(), 1u);
    EXPECT_TRUE(target.is_jpeg);

    // Source and target share pixels after the move, so this write has to give the target a buffer
    // of its own.
    target.impl.setPixel(0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(source.impl.pixel(0, 0), 0xFF000000u);
    target.scan_line(1)[0] = 0x11;
    // as_const picks the const scan_line, which reads the row without asking for writable pixels.
    // Byte 0 is the blue of 0xFF000000, thus 0.
    EXPECT_EQ(std::as_const(source).scan_line(1)[0], 0);
}

TEST(ImageCrossbreed, ResetKeepsTagsAndFlags)
{
    crossbreed image(2, 2, true);
    image.tags["ColorSpace"] = "sRGB";
    image.is_jpeg = true;
    // The pixels go but the metadata stays, so code that reuses the value for another picture has
    // to clear the tags and is_jpeg itself.
    image.reset();
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(image.tags.size(), 1u);
    EXPECT_TRUE(image.is_jpeg);
}

TEST(ImageCrossbreed, OtherFormatsBecomeArgb32)
{
    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.fill(0x40);
    zev::image_crossbreed image;
    // Assignment converts to ARGB32: grey 0x40 becomes red, green and blue 0x40 with full alpha.
    image = grey;
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.bytes_per_pixel(), 4);
    EXPECT_EQ(image.pixel(1, 0), 0xFF404040u);
}

// A Qt-backed value handed a grey QImage through QImage's own interface: the
// operations that take 4-byte pixels refuse it before touching a row, and the
// FreeImage copy converts it.
TEST(ImageCrossbreed, AnotherFormatIsRefusedOrConvertedNeverReadAsFourBytes)
{
    const auto grey_image = [] {
        crossbreed image;
        QImage grey(6, 3, QImage::Format_Grayscale8);
        grey.fill(0x40);
        // The cast selects QImage's own assignment and so bypasses the conversion of
        // image_crossbreed that the test above relies on. The value really ends up with one byte
        // per pixel.
        static_cast<QImage&>(image.impl) = grey;
        return image;
    };
    struct operation
    {
        const char* name;
        std::function<void(crossbreed&)> run;
    };
    // Each entry would step through the rows as 4-byte pixels. A row of six grey pixels has 6
    // bytes of data, where 4-byte pixels would take 24. Orientation 6 is a quarter turn in EXIF,
    // so carrying it out would also swap the 6x3 size.
    const operation operations[] = {
        {"fill", [](crossbreed& image) { image.fill(zev::pixel_argb(0xFFFFFFFFu)); }},
        {"correct_orientation", [](crossbreed& image) { image.correct_orientation(6); }},
        {"pixel iterator",
         [](crossbreed& image) { zev::image_threaded_process(image, [](crossbreed&, auto, auto, std::size_t) {}); }},
        {"row", [](crossbreed& image) { image.row(0); }},
    };
    for (const operation& op : operations)
    {
        SCOPED_TRACE(op.name);
        // A new image for each operation keeps one failure from spoiling the next round.
        crossbreed image = grey_image();
        ASSERT_EQ(image.bytes_per_pixel(), 1);
        bool refused = false;
        // The operations may refuse with either exception type. What counts is that they throw and
        // that size and pixels are unchanged afterwards.
        try
        {
            op.run(image);
        }
        catch (const zev::exception&)
        {
            refused = true;
        }
        catch (const std::string&)
        {
            refused = true;
        }
        EXPECT_TRUE(refused);
        EXPECT_EQ(image.size(), QSize(6, 3));
        EXPECT_EQ(image.impl.pixel(5, 2), 0xFF404040u);
    }

    const zev::image_unified<zev::image_freeimage> photo = grey_image().to_freeimage();
    ASSERT_EQ(photo.bytes_per_pixel(), 4);
    EXPECT_EQ(photo.impl.get(5, 2).argb(), 0xFF404040u);
}

TEST(ImageCrossbreed, FromFreeImageKeepsRowsAndLeavesTheSource)
{
    zev::image_freeimage colour(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            colour.get(x, y) = zev::pixel_argb::from_rgba(x, y, 7, 255);
    const crossbreed shown(colour);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(shown.scan_line(y), colour.scan_line(y), 12), 0);

    const zev::image_unified<zev::image_freeimage> photo(colour);
    const crossbreed from_value(photo);
    EXPECT_EQ(from_value.impl.pixel(2, 1), shown.impl.pixel(2, 1));
    const zev::image_unified<zev::image_simple<4>> planes(photo);
    EXPECT_EQ(std::memcmp(planes.scan_line(1), colour.scan_line(1), 12), 0);

    const zev::image_freeimage grey(5, 2, static_cast<unsigned char>(90));
    const crossbreed from_grey(grey);
    EXPECT_EQ(grey.bytes_per_pixel(), 1);
    // The value 90 is 0x5A, repeated in the three colours with full alpha. The grey source keeps
    // its single byte per pixel, so the conversion works on a copy.
    EXPECT_EQ(from_grey.impl.pixel(4, 1), 0xFF5A5A5Au);

    // The holder itself is made from a FreeImage image, in ARGB32.
    const zev::image_crossbreed direct(colour);
    EXPECT_EQ(direct.format(), QImage::Format_ARGB32);
    EXPECT_EQ(direct.pixel(2, 1), shown.impl.pixel(2, 1));
    EXPECT_EQ(zev::image_crossbreed(grey).pixel(0, 0), 0xFF5A5A5Au);
    EXPECT_TRUE(zev::image_crossbreed(zev::image_freeimage()).isNull());
}

// An image that reads a photo's pixels where they lie: no copy while it is
// only read, the photo's block kept for it after the photo is gone, and a
// copy of its own before any write, so the photo never changes. Pixels that
// are no block of the pool (a small photo) or not 32 bits give nothing to read.
TEST(ImageCrossbreed, ReadingAPhotosPixelsSharesItsBlockUntilAWriteDetaches)
{
    // Rows of 600 pixels: over the pool's smallest block, with an alpha of its own in each.
    auto photo = std::make_unique<zev::image_freeimage>(600, 500);
    // Alpha changes along the row as x * 3 + y, so a path that forces pixels opaque or drops alpha
    // fails the comparisons below.
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 600; ++x)
            photo->get(x, y) = zev::pixel_argb::from_rgba(x % 256, y % 256, (x + y) % 256, (x * 3 + y) % 256);
    // This copy keeps the expected pixels after the photo itself has been destroyed.
    const zev::image_freeimage original(*photo);
    const unsigned char* block = photo->bits();
    // Before a reader exists the photo is the sole holder of its block; the same question is asked
    // again once the reader is made.
    ASSERT_TRUE(zev::block_pool::shared(block) == false);

    zev::image_crossbreed reading = zev::image_crossbreed::reading_pixels_of(*photo);
    ASSERT_FALSE(reading.isNull());
    // constBits matters here: the non-const bits() would detach the QImage and so change the very
    // address under test.
    EXPECT_EQ(reading.constBits(), block) << "the pixels were copied";
    EXPECT_TRUE(reading.reads_pixels_of(*photo));
    EXPECT_TRUE(zev::block_pool::shared(block));
    EXPECT_EQ(reading.format(), QImage::Format_ARGB32);
    for (int y : {0, 249, 499})
        EXPECT_EQ(std::memcmp(reading.constScanLine(y), original.scan_line(y), 600 * 4), 0) << y;

    // The photo gone, its block stays the reader's.
    photo.reset();
    EXPECT_EQ(reading.constBits(), block);
    EXPECT_EQ(std::memcmp(reading.constScanLine(499), original.scan_line(499), 600 * 4), 0);

    // A second photo over the same pixels: a write copies them first.
    auto again = std::make_unique<zev::image_freeimage>(600, 500);
    *again = original;  // the rows copied into its own block of the pool
    zev::image_crossbreed written = zev::image_crossbreed::reading_pixels_of(*again);
    ASSERT_FALSE(written.isNull());
    // Asking for a writable row is what triggers the copy, and the new pixel goes into that copy.
    written.scan_line(7)[3] = zev::pixel_argb::from_rgba(1, 2, 3, 4);
    EXPECT_NE(written.constBits(), again->bits());
    EXPECT_FALSE(written.reads_pixels_of(*again));
    EXPECT_EQ(std::memcmp(again->scan_line(7), original.scan_line(7), 600 * 4), 0) << "the photo was written";
    // Red 1, green 2, blue 3 and alpha 4 read back as 0x04010203. Row 8 below was not written and
    // shows that the rest of the picture came along in the copy.
    EXPECT_EQ(written.pixel(3, 7), 0x04010203u);
    EXPECT_EQ(std::memcmp(written.constScanLine(8), original.scan_line(8), 600 * 4), 0);

    // Nothing to read where the pixels are no pool block or not 32 bits.
    EXPECT_TRUE(zev::image_crossbreed::reading_pixels_of(zev::image_freeimage(30, 20)).isNull());
    // At one byte per pixel this image takes 2000000 bytes, more than the 1200000 of the 600x500
    // photo. So its depth, not its size, is why there is nothing to read.
    EXPECT_TRUE(
        zev::image_crossbreed::reading_pixels_of(zev::image_freeimage(2000, 1000, static_cast<unsigned char>(9)))
            .isNull());
    EXPECT_TRUE(zev::image_crossbreed::reading_pixels_of(zev::image_freeimage()).isNull());
}

TEST(ImageCrossbreed, ScaledToItsOwnSizeIsADeepCopyElseBilinear)
{
    crossbreed shown(4, 3, true);
    shown.impl.setPixel(3, 2, 0x80102030u);
    shown.tags["Orientation"] = "Rotate 180";
    shown.is_jpeg = true;

    // Asking for the present size still gives separate pixels, so the result can be written
    // freely, and it keeps the tags and flag. A real resize below returns neither.
    const crossbreed same = shown.scaled(4, 3);
    EXPECT_NE(same.impl.constBits(), shown.impl.constBits());
    EXPECT_EQ(same.impl, shown.impl);
    EXPECT_EQ(same.tags, shown.tags);
    EXPECT_TRUE(same.is_jpeg);

    const crossbreed larger = shown.scaled(8, 5);
    const crossbreed bilinear = shown.scaled_bilinear(8, 5);
    ASSERT_EQ(larger.size(), QSize(8, 5));
    EXPECT_EQ(larger.impl, bilinear.impl);
    EXPECT_TRUE(larger.tags.empty());
    EXPECT_FALSE(larger.is_jpeg);
}

TEST(ImageCrossbreed, ToFreeImageAndBackAreBlockCopies)
{
    crossbreed shown(4, 3, true);
    // With alpha 0x80 over small colour values, a detour through premultiplied pixels could alter
    // the colours, so the exact number has to survive both ways.
    shown.impl.setPixel(3, 2, 0x80102030u);
    shown.tags["Orientation"] = "Rotate 180";
    const zev::image_unified<zev::image_freeimage> photo = shown.to_freeimage();
    EXPECT_EQ(photo.bytes_per_pixel(), 4);
    EXPECT_TRUE(photo.tags.empty());
    EXPECT_EQ(photo.impl.get(3, 2).argb(), 0x80102030u);
    EXPECT_TRUE(crossbreed().to_freeimage().empty());

    zev::image_simple<4> planes(2, 1);
    // The bytes are blue, green, red, alpha, which reads as 0x80102030 in Qt's notation.
    planes.data[1] = zev::pixel<4>{{0x30, 0x20, 0x10, 0x80}};
    planes.data[0] = zev::pixel<4>{{0, 0, 0, 0}};
    const crossbreed from_planes = zev::to_crossbreed(planes);
    EXPECT_EQ(from_planes.impl.pixel(1, 0), 0x80102030u);

    QImage source(1, 1, QImage::Format_ARGB32);
    source.fill(0xFF00FF00u);
    const crossbreed owned = zev::to_crossbreed(source);
    // The result must not depend on the source's buffer, so the two addresses have to differ.
    EXPECT_NE(owned.impl.constBits(), source.constBits());
    EXPECT_EQ(owned.impl.pixel(0, 0), 0xFF00FF00u);
}
}  // namespace
