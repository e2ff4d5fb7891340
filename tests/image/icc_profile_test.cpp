/*
 * Checks how images carry, apply and describe ICC profiles, using Little CMS itself as the
 * yardstick. The transform tests start from a 3x2 photo at 32 bits with a profile set, or from a
 * small plain image, then look at the transform handles the image holds. A transform is tied to
 * one pixel layout, so after a change of depth the handle has to be fetched again. Rows of the
 * photo are compared as 12 bytes, three pixels of four bytes. Further tests cover the fixed-point
 * numbers of a profile header, clipped conversion of Qt images and the reading of profile texts.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "image_fixture.h"
#include "toolkit/core/exception.h"
#include "toolkit/image/icc_profile.h"
#include "toolkit/image/image_unified.h"

namespace
{
using freeimage = zev::image_unified<zev::image_freeimage>;
using crossbreed = zev::image_unified<zev::image_crossbreed>;

// A photo in a wide-gamut profile, with distinct pixels.
freeimage wide_gamut_photo()
{
    freeimage photo(3, 2);
    // Red runs 200, 160, 120 along a row and green is 30 or 90 by row, so the six pixels differ
    // and a swapped row or column shows up.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            photo.impl.get(x, y) = zev::pixel_argb::from_rgba(200 - 40 * x, 30 + 60 * y, 90, 255);
    cmsHPROFILE wide = image_test::open_wide_gamut_profile();
    photo.impl.set_profile(wide);
    // The handle can be closed at once because the image holds its own after set_profile.
    cmsCloseProfile(wide);
    return photo;
}

TEST(IccFixedPoint, ConvertsBothWays)
{
    struct row
    {
        uint32_t fixed;
        double value;
    };
    // The number is the signed 32-bit pattern divided by 65536: 0xFFFF8000 is -32768, which gives
    // -0.5. These values are exact in binary, so the doubles can be compared with EXPECT_EQ.
    for (const row& case_ : {row{0x00010000u, 1.0}, row{0xFFFF0000u, -1.0}, row{0x00008000u, 0.5},
                             row{0xFFFF8000u, -0.5}, row{0u, 0.0}})
        EXPECT_EQ(zev::s15fixed16_to_double(static_cast<int32_t>(case_.fixed)), case_.value) << case_.fixed;
    // Encoding rounds to the nearest step: 0.9642 * 65536 is 63189.8, stored as 63190 or 0xF6D6.
    // Truncating would give 0xF6D5, and an exact comparison with a header would then fail.
    EXPECT_EQ(zev::double_to_s15fixed16(0.9642), 0x0000F6D6);
    EXPECT_EQ(zev::double_to_s15fixed16(1.0), 0x00010000);
    EXPECT_EQ(zev::double_to_s15fixed16(0.8249), 0x0000D32D);
    EXPECT_EQ(zev::byte_swap_32(0x11223344u), 0x44332211u);
}

TEST(IccD50, ReadsTheEmbeddedIlluminant)
{
    zev::image_freeimage photo(2, 2);
    EXPECT_FALSE(photo.has_d50_illuminant());  // no profile

    std::vector<unsigned char> bytes = image_test::srgb_profile_bytes();
    // An ICC header keeps its illuminant in bytes 68 to 79 as three big-endian numbers, X, Y and
    // Z, hence the swap before comparing X with the encoded 0.9642. The changed copies below mean
    // something only if the untouched bytes start from this value.
    ASSERT_EQ(zev::byte_swap_32(*reinterpret_cast<uint32_t*>(&bytes[68])), 0x0000F6D6u);
    image_test::embed_profile(photo, bytes);
    EXPECT_TRUE(photo.has_d50_illuminant());

    // Bytes 71, 75 and 79 are the lowest bytes of X, Y and Z, and 68 is the highest byte of X.
    // Flipping the last bit of byte 71 turns 0x0000F6D6 into 0x0000F6D7, so even a difference of
    // 1/65536 has to count as another illuminant.
    for (std::size_t byte : {71u, 75u, 79u, 68u})
    {
        std::vector<unsigned char> changed = bytes;
        changed[byte] ^= 1;
        image_test::embed_profile(photo, changed);
        EXPECT_FALSE(photo.has_d50_illuminant()) << byte;
    }

    // A record shorter than an ICC header beside an open profile: the test
    // must not read past its bytes.
    image_test::embed_profile(photo, bytes);
    // Without an open handle the last check could pass merely because the image has no profile, as
    // at the top of this test.
    ASSERT_NE(photo.icc_profile(), nullptr);
    // Going through FreeImage replaces the bitmap's record while the image's own handle stays
    // open. In 72 bytes X is complete, but Y and Z, bytes 72 to 79, are missing.
    FreeImage_CreateICCProfile(photo.bitmap(), bytes.data(), 72);
    EXPECT_FALSE(photo.has_d50_illuminant());
}

TEST(IccTransforms, MatchTheBitmapsDepthAndChannelOrder)
{
    freeimage photo = wide_gamut_photo();
    EXPECT_EQ(cmsGetTransformInputFormat(photo.impl.icc_profile_transform()), cmsUInt32Number(TYPE_BGRA_8));

    // 64-bit pixels are red first: a pure red must stay in the first sample.
    photo.impl.convert_to_64_bits();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // The argument is the destination profile; the source is the one the image carries. That is
    // why the reference below runs from wide to srgb.
    photo.impl.create_transform(srgb);
    const cmsHTRANSFORM deep = photo.impl.icc_profile_transform();
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(cmsGetTransformInputFormat(deep), cmsUInt32Number(TYPE_RGBA_16));

    cmsHPROFILE wide = image_test::open_wide_gamut_profile();
    // The reference uses the same profiles and intent with three samples per pixel. It reads the
    // first three values of red and needs no alpha slot in expected.
    cmsHTRANSFORM reference = cmsCreateTransform(wide, TYPE_RGB_16, srgb, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
    const uint16_t red[4] = {40000, 0, 0, 65535};
    uint16_t converted[4] = {};
    uint16_t expected[3] = {};
    // The last argument counts pixels, not bytes or samples: one pixel is 8 bytes for deep and 6
    // for the reference.
    cmsDoTransform(deep, red, converted, 1);
    cmsDoTransform(reference, red, expected, 1);
    EXPECT_EQ(converted[0], expected[0]);
    EXPECT_EQ(converted[1], expected[1]);
    EXPECT_EQ(converted[2], expected[2]);
    cmsDeleteTransform(reference);
    cmsCloseProfile(wide);

    // Back at 32 bits the image's transforms are rebuilt for 4-byte pixels;
    // a transform of 8-byte pixels is refused instead of running past the rows.
    photo.impl.convert_to_32_bits();
    EXPECT_EQ(cmsGetTransformInputFormat(photo.impl.icc_profile_transform()), cmsUInt32Number(TYPE_BGRA_8));
    // The reverse transform writes into the image's pixels, so here the output format matters.
    // Little CMS can set the OPTIMIZED bit itself when it optimises a transform, so that bit is
    // masked out before comparing.
    EXPECT_EQ(cmsGetTransformOutputFormat(photo.impl.icc_profile_transform_reverse()) & ~cmsUInt32Number(OPTIMIZED_SH(1)),
              cmsUInt32Number(TYPE_BGRA_8));
    // Both ends are sRGB, so nothing but the 8-byte pixel size can be the reason for the refusal.
    cmsHTRANSFORM sixteen_bit = cmsCreateTransform(srgb, TYPE_RGBA_16, srgb, TYPE_RGBA_16, INTENT_PERCEPTUAL, 0);
    const freeimage before = photo;
    EXPECT_THROW(photo.apply_icc_profile(sixteen_bit), zev::exception);
    EXPECT_EQ(std::memcmp(photo.scan_line(1), before.scan_line(1), 12), 0);
    cmsDeleteTransform(sixteen_bit);
    cmsCloseProfile(srgb);
}

TEST(IccTransforms, FollowEveryChangeOfDepthWithTheirProfilesAndFlags)
{
    // Null transforms stay null transforms, at every depth.
    freeimage photo = wide_gamut_photo();
    photo.impl.create_null_transform();
    const freeimage original = photo;
    photo.impl.convert_to_64_bits();
    ASSERT_NE(photo.impl.icc_profile_transform(), nullptr);
    EXPECT_EQ(cmsGetTransformInputFormat(photo.impl.icc_profile_transform()), cmsUInt32Number(TYPE_RGBA_16));
    // The way back uses the general depth call rather than convert_to_32_bits, so the rebuild is
    // checked through both.
    photo.impl.convert_to_bytes_per_pixel(4);
    ASSERT_NE(photo.impl.icc_profile_transform(), nullptr);
    EXPECT_EQ(cmsGetTransformInputFormat(photo.impl.icc_profile_transform()), cmsUInt32Number(TYPE_BGRA_8));
    // The photo still carries the wide-gamut profile, so a rebuild that lost the null flag would
    // alter these pixels. Equality also needs the trip from 8 to 16 bits per sample and back to
    // return each value.
    photo.apply_icc_profile(photo.impl.icc_profile_transform());
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(photo.scan_line(y), original.scan_line(y), 12), 0) << y;

    // An image given a deeper bitmap by assignment from one without a
    // profile keeps transforms that suit it.
    freeimage deep = wide_gamut_photo();
    deep.impl.convert_to_64_bits();
    freeimage target = wide_gamut_photo();
    target.impl = deep.impl;
    // Dropping the profile leaves the 64-bit transforms in place, so the next assignment meets a
    // target with stale ones.
    target.impl.set_profile(nullptr);
    target.impl = wide_gamut_photo().impl;
    EXPECT_EQ(cmsGetTransformInputFormat(target.impl.icc_profile_transform()), cmsUInt32Number(TYPE_BGRA_8));
    zev::image_freeimage plain(2, 2);
    target.impl.convert_to_64_bits();
    // The target holds 64-bit transforms and a profile, while plain brings a 32-bit bitmap with
    // neither. The transforms must neither vanish nor keep the 8-byte layout.
    target.impl = plain;
    ASSERT_NE(target.impl.icc_profile_transform(), nullptr);
    EXPECT_EQ(cmsGetTransformInputFormat(target.impl.icc_profile_transform()), cmsUInt32Number(TYPE_BGRA_8));
}

TEST(IccTransforms, SetProfileEmbedsACopyAndNullRemovesIt)
{
    zev::image_freeimage photo(2, 2);
    // The description serves as a marker: reading "wide" back later shows which profile the image
    // holds.
    cmsHPROFILE wide = image_test::open_wide_gamut_profile(L"wide");
    photo.set_profile(wide);
    const std::vector<unsigned char> bytes = image_test::profile_bytes(wide);
    cmsCloseProfile(wide);  // the image keeps its own handle
    ASSERT_EQ(photo.icc_profile_data()->size, bytes.size());
    EXPECT_EQ(std::memcmp(photo.icc_profile_data()->data, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(zev::icc_profile_description(photo.icc_profile()), "wide");
    EXPECT_NE(photo.icc_profile_transform_reverse(), nullptr);

    // Re-embedding the image's own record must not read freed bytes.
    photo.set_icc_profile(photo.icc_profile_data());
    EXPECT_EQ(zev::icc_profile_description(photo.icc_profile()), "wide");

    // Null removes the handle and the embedded bytes but not the transforms. Code that wants those
    // gone as well has to call delete_transforms.
    photo.set_profile(nullptr);
    EXPECT_EQ(photo.icc_profile(), nullptr);
    EXPECT_EQ(photo.icc_profile_data()->size, 0u);
    EXPECT_NE(photo.icc_profile_transform(), nullptr);  // transforms stay until rebuilt
    photo.delete_transforms();
    EXPECT_EQ(photo.icc_profile_transform(), nullptr);
}

TEST(IccTransforms, ApplyConvertsEveryPixelLikeLittleCms)
{
    freeimage photo = wide_gamut_photo();
    std::vector<unsigned char> expected(3 * 2 * 4);
    for (int y = 0; y < 2; ++y)
    {
        // Little CMS leaves the alpha byte of the output alone.
        std::memcpy(expected.data() + y * 12, photo.scan_line(y), 12);
        // The expected rows are computed before apply_icc_profile runs, because that call changes
        // the photo in place. The count 3 is pixels per row, which is 12 bytes.
        cmsDoTransform(photo.impl.icc_profile_transform(), photo.scan_line(y), expected.data() + y * 12, 3);
    }

    photo.apply_icc_profile(photo.impl.icc_profile_transform());
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(photo.scan_line(y), expected.data() + y * 12, 12), 0) << y;
    // Guards against a conversion that does nothing: row 0 must differ from that of a newly made
    // photo.
    EXPECT_NE(std::memcmp(photo.scan_line(0), wide_gamut_photo().scan_line(0), 12), 0);
}

TEST(IccTransforms, NullTransformsLeavePixelsUnchanged)
{
    freeimage photo = wide_gamut_photo();
    const freeimage before = photo;
    photo.impl.create_null_transform();
    photo.apply_icc_profile(photo.impl.icc_profile_transform());
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(photo.scan_line(y), before.scan_line(y), 12), 0);

    testing::internal::CaptureStderr();
    // A null handle is not the same as a null transform. The handle is reported on stderr and
    // skipped, while the transform above is a real one that leaves the pixels as they are.
    photo.apply_icc_profile(nullptr);
    zev::image_freeimage no_profile(1, 1);
    no_profile.create_transform(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "apply_icc_profile No icc_profile_transform\n"
              "create_transform from_profile is nullptr. Can't create transform!\n");

    // Grey pixels take one byte and the transform reads four. This mismatch is thrown as
    // std::string, unlike the zev::exception for a transform of 8-byte pixels.
    freeimage grey(zev::image_freeimage(2, 2, static_cast<unsigned char>(1)));
    EXPECT_THROW(grey.apply_icc_profile(photo.impl.icc_profile_transform()), std::string);
}

TEST(IccTransforms, QtImagesConvertOnlyTheClippedRectangleOfTheirOwnPixels)
{
    const freeimage photo = wide_gamut_photo();
    const cmsHTRANSFORM transform = photo.impl.icc_profile_transform();
    crossbreed shown(6, 6);
    shown.impl.fill(0xFF8040C0u);
    crossbreed sharing;
    // Copies of a QImage share one buffer until a write, so converting shown has to detach it
    // first or this value would change too.
    sharing.impl = static_cast<const QImage&>(shown.impl);

    testing::internal::CaptureStderr();
    shown.apply_icc_profile(transform, QRect(3, 4, 1, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "apply_icc_profile 3:4 1x1\n");
    uint32_t expected = 0xFF8040C0u;
    // On a little-endian machine 0xAARRGGBB lies in memory as blue, green, red, alpha, so the
    // photo's BGRA transform fits a Qt pixel. Converting in place keeps the alpha byte at 0xFF.
    cmsDoTransform(transform, &expected, &expected, 1);
    // If the colour did not change, the loop below could not tell converted pixels from untouched
    // ones.
    ASSERT_NE(expected, 0xFF8040C0u);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(shown.impl.pixel(x, y), (x == 3 && y == 4) ? expected : 0xFF8040C0u) << x << "," << y;
    EXPECT_EQ(sharing.impl.pixel(3, 4), 0xFF8040C0u);  // the other value kept its pixels

    testing::internal::CaptureStderr();
    shown.apply_icc_profile(transform, QRect(4, -2, 10, 4));  // reaches past two edges
    shown.apply_icc_profile(nullptr, QRect(0, 0, 2, 2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "apply_icc_profile 4:-2 10x4\napply_icc_profile 0:0 2x2 No icc_profile_transform\n");
    // Columns 4 to 13 and rows -2 to 1 clip to columns 4 and 5 and rows 0 and 1. So (5,1) is
    // converted, while (3,1) to the left and (5,2) below are not. The messages show the rectangle
    // as it was asked for, before clipping.
    EXPECT_EQ(shown.impl.pixel(5, 1), expected);
    EXPECT_EQ(shown.impl.pixel(3, 1), 0xFF8040C0u);
    EXPECT_EQ(shown.impl.pixel(5, 2), 0xFF8040C0u);
}

TEST(IccProfileInfo, ReadsTextsThroughWideCharacters)
{
    // The euro sign lies outside Latin-1, so reading the text as narrow characters would lose it.
    cmsHPROFILE described = image_test::open_wide_gamut_profile(L"Wide gamut \u00fc\u20ac test");
    EXPECT_EQ(zev::icc_profile_description(described), QString::fromUtf8("Wide gamut \u00fc\u20ac test"));
    cmsCloseProfile(described);

    cmsHPROFILE blank = image_test::open_wide_gamut_profile(L"");
    // Qt treats null and empty strings as equal, so these checks ask for no text, whichever of the
    // two comes back.
    EXPECT_EQ(zev::icc_profile_description(blank), QString());
    EXPECT_EQ(zev::icc_profile_info(blank, cmsInfoModel), QString());
    cmsCloseProfile(blank);
    EXPECT_EQ(zev::icc_profile_description(nullptr), QString());

    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    EXPECT_EQ(zev::icc_profile_description(srgb), "sRGB built-in");
    cmsCloseProfile(srgb);
}
}  // namespace
