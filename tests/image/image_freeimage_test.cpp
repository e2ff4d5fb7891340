/*
 * Checks image_freeimage, a holder of a FreeImage bitmap and its colour profile, from construction
 * through views, copies, moves and depth conversions to release. The images are a few pixels wide
 * with known fills, so the expected bytes and pitches can be worked out by hand. Pointer
 * comparisons on the bitmap tell whether an operation kept, cloned or handed over the pixels. The
 * library-message tests call the error entry points of FreeImage and Little CMS directly, and need
 * initialise_libraries first so that the program's handlers are in place.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include <FreeImage.h>
#include <lcms2_plugin.h>
#include <gtest/gtest.h>

#include "image_fixture.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"

namespace
{
// Returns the text of a std::string thrown by the action, or an empty string when nothing is
// thrown. An exception of another type passes through and fails the calling test.
std::string assertion_text(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::string& text)
    {
        return text;
    }
    return {};
}

TEST(ImageFreeImage, ConstructorsMakeTheirDepthAndFill)
{
    const zev::image_freeimage empty;
    EXPECT_FALSE(empty.is_valid());
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.bytes_per_pixel(), 0);
    EXPECT_EQ(empty.bits(), nullptr);

    const zev::image_freeimage grey(3, 2, static_cast<unsigned char>(7));
    EXPECT_EQ(grey.bytes_per_pixel(), 1);
    // FreeImage rounds rows up to a multiple of four bytes, so 3 one-byte pixels take 4.
    EXPECT_EQ(grey.pitch(), 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(grey.scan_line(y)[x], 7);
    EXPECT_EQ(zev::image_freeimage(2, 2, zev::pixel_w{{9}}).scan_line(1)[1], 9);

    const zev::pixel_argb value(0xFF102030u);
    const zev::image_freeimage colour(2, 2, value);
    EXPECT_EQ(colour.bytes_per_pixel(), 4);
    // The value 0xFF102030 holds alpha, red, green and blue from its top byte down; in
    // little-endian memory the bytes run the other way, blue first.
    const unsigned char expected[4] = {0x30, 0x20, 0x10, 0xFF};
    // The offset of 4 bytes looks at the second pixel, so the fill has to reach beyond the first
    // one in both rows.
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(colour.scan_line(y) + 4, expected, 4), 0);
    EXPECT_EQ(colour.planes(), 1);

    EXPECT_FALSE(zev::image_freeimage(0, 4).is_valid());
    // A negative size gives an invalid image here, whereas image_simple throws std::bad_alloc for
    // one.
    EXPECT_FALSE(zev::image_freeimage(-3, 4).is_valid());
    // A row of 4 * 2^30 bytes does not fit FreeImage's 32-bit pitch.
    EXPECT_FALSE(zev::image_freeimage(1 << 30, 1).is_valid());
}

TEST(ImageFreeImage, AccessorsCheckTheDepth)
{
    const zev::image_freeimage grey(3, 3, static_cast<unsigned char>(1));
    const std::string text = assertion_text([&] { grey.get(0, 0); });
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    // The file and line that follow it are left unchecked.
    EXPECT_EQ(text.rfind("assert \"bpp_==4\" failed at ", 0), 0u) << text;
    EXPECT_NE(text.find("zev::image_freeimage::get(int, int) const"), std::string::npos) << text;

    zev::image_freeimage mask(5, 2, static_cast<unsigned char>(3));
    EXPECT_THROW(mask.to_image_access_argb32(), std::string);
    // The view has to point into the bitmap itself; a copy of the pixels would have another
    // address.
    EXPECT_EQ(mask.to_image_access_w8().row(1), reinterpret_cast<zev::pixel_w*>(mask.scan_line(1)));

    zev::image_freeimage colour(4, 2);
    EXPECT_THROW(colour.to_image_access_w8(), std::string);
    EXPECT_EQ(colour.to_image_access_argb32().width, 4);
    // An image without a bitmap gives a view with null data and does not trip the depth assertion.
    EXPECT_EQ(zev::image_freeimage().to_image_access_argb32().data, nullptr);
}

TEST(ImageFreeImage, EightBitViewsStepOverTheRowPadding)
{
    // Rows of 5 bytes are padded to 8.
    zev::image_freeimage mask(5, 3, static_cast<unsigned char>(0));
    // Every pixel gets a different value, 1 to 5, 11 to 15 and 21 to 25, so a read from the wrong
    // row or column shows up.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            mask.scan_line(y)[x] = static_cast<unsigned char>(10 * y + x + 1);
    const zev::image_access_w8 view = mask.to_image_access_w8();
    ASSERT_EQ(view.width, 5);
    ASSERT_EQ(view.height, 3);
    ASSERT_EQ(view.pitch, 8);
    EXPECT_EQ(view.pixel_count(), 15);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
        {
            // Indexing through data has to count the padding: pixel (2, 1) is at 1 * 8 + 2 = 10
            // and holds 13. Without the 3 extra bytes, index 5 would be taken for the start of row
            // 1 although it is padding of row 0.
            EXPECT_EQ(view.data[y * (5 + 3) + x][0], 10 * y + x + 1) << x << ", " << y;
            EXPECT_EQ(view.row(y)[x][0], 10 * y + x + 1) << x << ", " << y;
        }

    // Four-byte rows never have padding; neither do the other kinds' views.
    zev::image_freeimage colour(3, 2);
    EXPECT_EQ(colour.to_image_access_argb32().pitch, 3 * 4);
    EXPECT_TRUE(colour.to_image_access_argb32().contiguous());
    zev::image_simple<1> plane(5, 3, 0);
    EXPECT_EQ(plane.to_image_access_w8().pitch, 5);
    EXPECT_TRUE(plane.to_image_access_w8().contiguous());
}

TEST(ImageFreeImage, ReleasedBitmapsBelongToTheCaller)
{
    zev::image_freeimage photo(4, 3, zev::pixel_argb(0xFF102030u));
    image_test::embed_profile(photo, image_test::srgb_profile_bytes());
    FIBITMAP* const held = photo.bitmap();
    FIBITMAP* const released = photo.release_bitmap();
    EXPECT_EQ(released, held);
    EXPECT_FALSE(photo.is_valid());
    EXPECT_EQ(photo.width(), 0);
    EXPECT_EQ(photo.bitmap(), nullptr);
    // The profile and its transforms stay with the image and go with it.
    EXPECT_NE(photo.icc_profile_transform(), nullptr);
    ASSERT_EQ(FreeImage_GetWidth(released), 4u);
    // Column 3 of row 2 is the last pixel of the 4 by 3 bitmap, read after the image has let go of
    // it.
    EXPECT_EQ(reinterpret_cast<const zev::pixel_argb*>(FreeImage_GetScanLine(released, 2))[3].argb(), 0xFF102030u);
    // After release_bitmap the image no longer frees the bitmap, so the test has to.
    FreeImage_Unload(released);

    zev::image_unified<zev::image_freeimage> value(zev::image_freeimage(2, 2));
    value.is_jpeg = true;
    FIBITMAP* const from_value = value.release_bitmap();
    ASSERT_NE(from_value, nullptr);
    EXPECT_TRUE(value.empty());
    // Releasing empties the pixels only; the flag kept beside them in image_unified survives.
    EXPECT_TRUE(value.is_jpeg);
    FreeImage_Unload(from_value);
    // A second release returns null, so the same bitmap is never handed out twice.
    EXPECT_EQ(value.release_bitmap(), nullptr);
}

TEST(ImageFreeImage, CopyClonesPixelsAndProfileAndAimsTransformsAtSrgb)
{
    zev::image_freeimage photo(2, 2, zev::pixel_argb(0xFF0000FFu));
    zev::image_freeimage plain_copy(photo);
    // Without an embedded profile the copy has neither an opened profile nor a transform.
    EXPECT_EQ(plain_copy.icc_profile(), nullptr);
    EXPECT_EQ(plain_copy.icc_profile_transform(), nullptr);

    image_test::embed_profile(photo, image_test::srgb_profile_bytes());
    const zev::image_freeimage copy(photo);
    EXPECT_NE(copy.bits(), photo.bits());
    // Two rows of 2 * 4 bytes need no padding, so the 16 bytes compared are pixels only.
    EXPECT_EQ(std::memcmp(copy.bits(), photo.bits(), 16), 0);
    ASSERT_NE(copy.icc_profile_data(), nullptr);
    EXPECT_EQ(copy.icc_profile_data()->size, photo.icc_profile_data()->size);
    EXPECT_NE(copy.icc_profile(), nullptr);
    EXPECT_NE(copy.icc_profile_transform(), nullptr);
    EXPECT_NE(copy.icc_profile_transform_reverse(), nullptr);
}

TEST(ImageFreeImage, AssignmentReusesASameShapedBitmapAndClonesOtherwise)
{
    zev::image_freeimage source(5, 3, static_cast<unsigned char>(42));
    zev::image_freeimage same(5, 3, static_cast<unsigned char>(0));
    // The address is noted before the assignment, because an equal one afterwards shows that the
    // pixels were copied into the existing bitmap.
    FIBITMAP* const kept = same.bitmap();
    same = source;
    EXPECT_EQ(same.bitmap(), kept);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(same.scan_line(y)[x], 42);

    zev::image_freeimage other(4, 3, static_cast<unsigned char>(0));
    other = source;
    EXPECT_EQ(other.width(), 5);
    EXPECT_NE(other.bitmap(), source.bitmap());
    // Column 4 did not exist in the 4 pixel wide target, so this value can only come from the new
    // bitmap.
    EXPECT_EQ(other.scan_line(2)[4], 42);

    image_test::embed_profile(source, image_test::srgb_profile_bytes());
    same = source;
    EXPECT_NE(same.icc_profile(), nullptr);
    const zev::image_freeimage without_profile(5, 3, static_cast<unsigned char>(0));
    // The shapes match, so the bitmap is a candidate for reuse and the profile left by the
    // previous assignment has to be removed from it. The profile record can still be read
    // afterwards, with size 0.
    same = without_profile;
    EXPECT_EQ(same.icc_profile_data()->size, 0u);
    EXPECT_EQ(same.icc_profile(), nullptr);

    zev::image_freeimage emptied(2, 2);
    emptied = zev::image_freeimage();
    EXPECT_FALSE(emptied.is_valid());
}

TEST(ImageFreeImage, MovesTakeEveryHandle)
{
    zev::image_freeimage source(2, 2);
    image_test::embed_profile(source, image_test::srgb_profile_bytes());
    FIBITMAP* const bitmap = source.bitmap();
    const cmsHTRANSFORM transform = source.icc_profile_transform();
    zev::image_freeimage moved(std::move(source));
    EXPECT_EQ(moved.bitmap(), bitmap);
    EXPECT_EQ(moved.icc_profile_transform(), transform);
    // The moved-from object is read on purpose: its handles must be null, or two destructors would
    // release the same bitmap and transforms.
    EXPECT_EQ(source.bitmap(), nullptr);
    EXPECT_EQ(source.icc_profile(), nullptr);
    EXPECT_EQ(source.icc_profile_transform(), nullptr);

    // The target starts with a bitmap of its own, so move assignment is tested on an object that
    // already holds something.
    zev::image_freeimage target(1, 1);
    target = std::move(moved);
    EXPECT_EQ(target.bitmap(), bitmap);
    EXPECT_EQ(moved.bitmap(), nullptr);
}

TEST(ImageFreeImage, ConvertToEightBitsAveragesTheColours)
{
    // (31 + 20 + 10) / 3 is 20 after truncation. The alpha of 0 must not count: averaging four
    // samples would give 15.
    zev::image_freeimage colour(2, 1, zev::pixel_argb::from_rgba(31, 20, 10, 0));
    colour.convert_to_8_bits();
    ASSERT_EQ(colour.bytes_per_pixel(), 1);
    EXPECT_EQ(colour.scan_line(0)[0], 20);

    zev::image_freeimage deep(1, 1, zev::pixel_argb::from_rgba(255, 0, 0, 255));
    deep.convert_to_64_bits();
    ASSERT_EQ(deep.bytes_per_pixel(), 8);
    deep.convert_to_8_bits();
    EXPECT_EQ(deep.scan_line(0)[0], 85);  // 65535 / 768

    zev::image_freeimage grey(2, 2, static_cast<unsigned char>(3));
    FIBITMAP* const kept = grey.bitmap();
    grey.convert_to_8_bits();
    // An image that already has one byte per pixel keeps its bitmap.
    EXPECT_EQ(grey.bitmap(), kept);

}

TEST(ImageFreeImage, DepthConversionsMatchFreeImageAndKeepTheProfile)
{
    zev::image_freeimage grey(3, 2, static_cast<unsigned char>(0));
    for (int x = 0; x < 3; ++x)
        grey.scan_line(1)[x] = static_cast<unsigned char>(100 + x);
    image_test::embed_profile(grey, image_test::srgb_profile_bytes());
    const DWORD profile_size = grey.icc_profile_data()->size;

    // FreeImage's own conversion serves as the reference. It returns a new bitmap, which is
    // unloaded once the rows have been compared.
    FIBITMAP* reference = FreeImage_ConvertTo32Bits(grey.bitmap());
    zev::image_freeimage colour(grey);
    colour.convert_to_32_bits();
    ASSERT_EQ(colour.bytes_per_pixel(), 4);
    // Row 1 is the one with differing values, 100 to 102; 12 bytes are its 3 pixels of 4 bytes.
    EXPECT_EQ(std::memcmp(colour.scan_line(1), FreeImage_GetScanLine(reference, 1), 12), 0);
    EXPECT_EQ(colour.get(1, 1), zev::pixel_argb::from_rgba(101, 101, 101, 255));
    ASSERT_NE(colour.icc_profile_data(), nullptr);
    EXPECT_EQ(colour.icc_profile_data()->size, profile_size);
    FreeImage_Unload(reference);

    FIBITMAP* const before = colour.bitmap();
    colour.convert_to_32_bits();
    // Asking for the depth the image already has must leave the bitmap in place.
    EXPECT_EQ(colour.bitmap(), before);

    colour.convert_to_64_bits();
    ASSERT_EQ(colour.bytes_per_pixel(), 8);
    EXPECT_EQ(FreeImage_GetImageType(colour.bitmap()), FIT_RGBA16);
    EXPECT_EQ(colour.icc_profile_data()->size, profile_size);
    const auto* samples = reinterpret_cast<const uint16_t*>(colour.scan_line(1));
    // Index 4 is the first sample of the second pixel, at four samples a pixel. Widening shifts by
    // 8 bits, so 101 becomes 25856; repeating the byte would give 25957.
    EXPECT_EQ(samples[4], 101 << 8);
}

TEST(ImageFreeImage, ConvertToEightBitsRefusesOtherDepths)
{
    const zev::image_freeimage colour(2, 2);
    zev::image_freeimage rgb(FreeImage_ConvertTo24Bits(colour.bitmap()));
    ASSERT_EQ(rgb.bytes_per_pixel(), 3);
    const std::string text = assertion_text([&] { rgb.convert_to_8_bits(); });
    EXPECT_EQ(text.rfind("assert \"bpp==4||bpp==8\" failed", 0), 0u) << text;
    // The refusal has to come before any change, so the image still has its three bytes per pixel.
    EXPECT_EQ(rgb.bytes_per_pixel(), 3);
}

TEST(ImageFreeImage, LibraryErrorsAreWrittenToStandardError)
{
    zev::image_freeimage::initialise_libraries();
    testing::internal::CaptureStderr();
    // The unknown format has the number -1 and no name in FreeImage, which covers the handler's
    // substitute text as well as the filling in of the %s argument.
    FreeImage_OutputMessageProc(FIF_UNKNOWN, "broken %s", "header");
    FreeImage_OutputMessageProc(FIF_PNG, "bad chunk");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written,
              "\nFreeImage Error (fif=-1, format=Unknown Format): 'broken header'\n"
              "\nFreeImage Error (fif=13, format=PNG Format): 'bad chunk'\n");

    testing::internal::CaptureStderr();
    // A null context stands for the global Little CMS context, and cmsERROR_RANGE is the 2 in the
    // expected line.
    cmsSignalError(nullptr, cmsERROR_RANGE, "value %d out of range", 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "LCMS2 Error (2): value 7 out of range\n");
}

TEST(ImageFreeImage, LastLibraryMessageIsKeptPerThread)
{
    zev::image_freeimage::initialise_libraries();
    // Clears whatever earlier tests on this thread may have left behind.
    zev::image_freeimage::clear_last_library_message();
    testing::internal::CaptureStderr();
    FreeImage_OutputMessageProc(FIF_PNG, "bad chunk %d", 3);
    // The starting text tells a thread that read an empty message from one that never ran.
    QString other_thread_message = "not run";
    std::thread other([&] {
        other_thread_message = zev::image_freeimage::last_library_message();
        // Reported after the other thread has read its own message. If the store were shared, this
        // text would replace "bad chunk 3" and the check below would fail.
        FreeImage_OutputMessageProc(FIF_JPEG, "other thread");
    });
    // Joining first makes it valid to read other_thread_message here, and ensures that the second
    // message has been reported.
    other.join();
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(other_thread_message, QString());
    EXPECT_EQ(zev::image_freeimage::last_library_message(), QString("bad chunk 3"));
    zev::image_freeimage::clear_last_library_message();
    EXPECT_EQ(zev::image_freeimage::last_library_message(), QString());
}
}  // namespace
