/*
 * Checks image rotation byte for byte against slow_rotate, a scalar model of the same inverse
 * mapping. Some tests call the kernels directly, over a whole picture or a band of it; others go
 * through rotated() under guards that force the baseline kernel or set the band count. Results are
 * mostly flattened by pixel_bytes, so one comparison covers a whole picture. The guards are scoped
 * objects and have to be declared before the calls they influence.
 */
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "image_ops_fixture.h"
#include "toolkit/core/exception.h"
#include "toolkit/core/simd_features.h"
#include "toolkit/image/rotate.h"
#include "toolkit/image/rotate_kernel.h"

using namespace image_ops_test;

namespace
{
// Rounds halves to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives
// 4. The nearest-pixel lookup and the last step of the one- and four-byte blend depend on that tie
// rule; std::lround would take 2.5 to 3 and change bytes.
int round_even(float v)
{
    return static_cast<int>(std::nearbyint(v));
}

// The turn written out pixel by pixel: the inverse mapping about
// (W / 2, H / 2), edge pixels repeated, weights from the unclamped position.
template <typename Image>
std::vector<unsigned char> slow_rotate(const Image& source, float degrees, bool bilinear)
{
    const int w = source.width();
    const int h = source.height();
    const int bytes = source.bytes_per_pixel();
    // The angle comes from the same conversion that run_kernel uses, so both sides start from an
    // identical float and only the turn itself is compared.
    const float theta = zev::rotation_radians(degrees);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const float cx = float(w) * 0.5f;
    const float cy = float(h) * 0.5f;
    // Clamping happens at the lookup and not on the position. For sx = -0.5 the two weights stay
    // at one half each, while columns -1 and 0 both read column 0.
    auto px = [&](int x, int y, int k) {
        return at(source, std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1), k);
    };
    std::vector<unsigned char> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float dx = float(x) - cx;
            const float dy = float(y) - cy;
            // At 90 degrees the cosine is about 0 and the sine 1, so the source position becomes
            // (cx + dy, cy - dx): on a 6 x 6 picture, result pixel (2, 1) reads column 1, row 4.
            const float sx = cx + (dx * c + dy * s);
            const float sy = cy + (dx * (-s) + dy * c);
            for (int k = 0; k < bytes; ++k)
            {
                if (!bilinear)
                {
                    out.push_back(static_cast<unsigned char>(px(round_even(sx), round_even(sy), k)));
                    continue;
                }
                // A floor and not a plain cast, because positions left of or above the picture are
                // negative: -0.25 must give cell -1 with weight 0.75, where a cast would give cell
                // 0 and a weight of -0.25.
                const float x0 = std::floor(sx);
                const float y0 = std::floor(sy);
                const float fx = sx - x0;
                const float fy = sy - y0;
                const int ix = int(x0);
                const int iy = int(y0);
                const int tl = px(ix, iy, k), tr = px(ix + 1, iy, k), bl = px(ix, iy + 1, k), br = px(ix + 1, iy + 1, k);
                if (bytes == 3)
                {
                    // Three-byte pixels round each product half up and add whole numbers, first
                    // down and then across. Four neighbours of 1 with both weights at one half
                    // give l = rr = 2 and a result of 2, not 1, so this cannot be folded into the
                    // float blend further down.
                    auto r = [](float p) { return int(std::floor(double(p) + 0.5)); };
                    // The cap is needed: 255 split in halves is 127.5 twice, each half rounds to
                    // 128, and the sum of 256 would wrap to 0 in a byte.
                    const int l = std::min(255, r(tl * (1 - fy)) + r(bl * fy));
                    const int rr = std::min(255, r(tr * (1 - fy)) + r(br * fy));
                    out.push_back(static_cast<unsigned char>(std::min(255, r(l * (1 - fx)) + r(rr * fx))));
                    continue;
                }
                // One- and four-byte pixels stay in float to the end and are rounded once. Keep
                // the grouping of the products: another order can change the last bit of the sum
                // and tip a value near a half to the other side.
                const float v = ((1 - fy) * tl + fy * bl) * (1 - fx) + ((1 - fy) * tr + fy * br) * fx;
                out.push_back(static_cast<unsigned char>(std::clamp(round_even(v), 0, 255)));
            }
        }
    return out;
}

// Runs one kernel over the whole image.
template <typename Image, typename Kernel>
std::vector<unsigned char> run_kernel(const Image& source, float degrees, bool bilinear, Kernel kernel)
{
    Image target = make_image<Image>(source.width(), source.height());
    // The band handed over is the whole target, so no splitting into bands takes part here.
    // Kernels take radians, while rotated() takes degrees.
    kernel(target, target.rect(), zev::rotation_radians(degrees), bilinear, source);
    return pixel_bytes(target);
}

// Compares the kernels with slow_rotate at five angles in both sampling modes. The reference is
// computed once per setting and shared by both kernels, so a mismatch in just one of them points
// at that kernel.
template <typename Image>
void check_kernels(int width, int height, uint32_t seed)
{
    const Image source = random_image<Image>(width, height, seed);
    for (float degrees : {1.7f, -33.0f, 90.0f, 180.0f, 271.3f})
        for (bool bilinear : {false, true})
        {
            SCOPED_TRACE(testing::Message() << width << "x" << height << " " << degrees << " deg "
                                            << (bilinear ? "bilinear" : "nearest"));
            const std::vector<unsigned char> expected = slow_rotate(source, degrees, bilinear);
            // The lambda fixes the argument types for this Image, so the kernel can be passed to
            // run_kernel as an ordinary callable.
            auto sse2 = [](Image& t, QRect b, float th, bool bl, const Image& s) { zev::rotate_band_sse2(t, b, th, bl, s); };
            EXPECT_EQ(run_kernel(source, degrees, bilinear, sse2), expected);
            // This test has to come before the call: AVX2 instructions on a processor without them
            // would end the process.
            if (zev::simd_features::get().avx2)
            {
                auto avx2 = [](Image& t, QRect b, float th, bool bl, const Image& s) { zev::rotate_band_avx2(t, b, th, bl, s); };
                EXPECT_EQ(run_kernel(source, degrees, bilinear, avx2), expected);
            }
        }
}
}  // namespace

// Six sizes, five image types, five angles and two sampling modes make 300 comparisons per kernel.
// In the 1 x 1 picture all neighbours clamp to the same pixel, and widths such as 9 and 37 are not
// multiples of eight, so their rows end in a partial run.
TEST(RotateKernels, BothKernelsMatchThePlainTurnOnRandomImages)
{
    if (!zev::simd_features::get().avx2)
        std::cout << "no AVX2 here: only the baseline kernel is compared" << std::endl;
    // 203 x 45 at small angles: runs of eight pixels side by side in one
    // pair of rows, mixed with runs that cross a row or skip a column.
    for (QSize size : {QSize(37, 21), QSize(9, 13), QSize(1, 1), QSize(8, 3), QSize(65, 2), QSize(203, 45)})
    {
        check_kernels<simple1>(size.width(), size.height(), 1);
        check_kernels<simple3>(size.width(), size.height(), 2);
        check_kernels<simple4>(size.width(), size.height(), 3);
        check_kernels<freeimage>(size.width(), size.height(), 4);
        check_kernels<crossbreed>(size.width(), size.height(), 5);
    }
}

// A zero angle of either sign, and an angle that is not finite, hands back a copy that keeps the
// tags and the file-kind flag.
TEST(Rotated, ZeroAndNonFiniteAnglesCopy)
{
    freeimage photo = random_image<freeimage>(9, 7, 6);
    photo.tags["Orientation"] = "Horizontal (normal)";
    photo.is_tiff = true;
    for (float degrees : {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        const freeimage copy = photo.rotated(degrees, true);
        EXPECT_EQ(pixel_bytes(copy), pixel_bytes(photo));
        EXPECT_EQ(copy.tags, photo.tags);
        EXPECT_TRUE(copy.is_tiff);
    }
    // A full turn is not folded to zero: 360 degrees counts as a real turn, and its result starts
    // without tags and without the TIFF flag.
    const freeimage turned = photo.rotated(360.0f, true);
    EXPECT_TRUE(turned.tags.empty());
    EXPECT_FALSE(turned.is_tiff);
}

// The turn is about (n / 2, n / 2), half a pixel past the middle of the pixel indices. For n = 6
// the quarter turn reads source row 6 - x, so result column 0 asks for row 6 and gets row 5, the
// same as column 1, and source row 0 does not appear.
TEST(Rotated, QuarterAndHalfTurnsRepeatTheEdges)
{
    const int n = 6;
    const simple1 source = random_image<simple1>(n, n, 7);
    // Bilinear sampling still gives exact source bytes here. The float cosine of a quarter turn is
    // not quite 0, but the leftover weight is far too small to move a rounded byte.
    const simple1 quarter = source.rotated(90.0f, true);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            ASSERT_EQ(at(quarter, x, y), at(source, y, std::min(n - x, n - 1))) << x << "," << y;

    const simple4 wide = random_image<simple4>(8, 4, 8);
    // The half turn reads (8 - x, 4 - y): pixel (0, 0) asks for (8, 4) and is clamped to (7, 3),
    // while pixel (7, 3) reads (1, 1).
    const simple4 half = wide.rotated(180.0f, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(at(half, x, y, c), at(wide, std::min(8 - x, 7), std::min(4 - y, 3), c));
}

// Blending equal neighbours has to return their value whatever the weights are. For three-byte
// pixels this is checked at 255, which the capped sums preserve; by the same arithmetic a low
// value such as 1 can come out as 2.
TEST(Rotated, UniformImagesStayUniform)
{
    simple1 one(7, 5, true);
    simple4 four(7, 5, true);
    simple3 three(7, 5);
    // The counts are in bytes: 7 x 5 pixels are 35 bytes with one channel and 105 with three. The
    // four-channel picture is used as its constructor left it, opaque black.
    std::fill_n(reinterpret_cast<unsigned char*>(one.impl.data), 35, 200);
    std::fill_n(reinterpret_cast<unsigned char*>(three.impl.data), 105, 255);
    for (float degrees : {90.0f, 45.0f, 12.5f})
    {
        for (unsigned char v : pixel_bytes(one.rotated(degrees, true)))
            ASSERT_EQ(v, 200);
        for (unsigned char v : pixel_bytes(three.rotated(degrees, true)))
            ASSERT_EQ(v, 255);
        const simple4 turned = four.rotated(degrees, true);
        for (int i = 0; i < 35; ++i)
            ASSERT_EQ(turned.impl.data[i], (zev::pixel<4>{{0, 0, 0, 255}}));
    }
    // With a single pixel each lookup clamps to (0, 0), so neither the angle nor the sampling mode
    // has an influence.
    EXPECT_EQ(at(grey({{42}}).rotated(33.0f, true), 0, 0), 42);
    EXPECT_EQ(at(grey({{42}}).rotated(33.0f, false), 0, 0), 42);
}

TEST(Rotated, UncoveredCornersKeepTheEdgeAlpha)
{
    crossbreed image(20, 20);
    image.impl.fill(0x80336699u);
    // At 45 degrees result pixel (0, 0) maps to about (-4.1, 10), outside the picture, and takes
    // the edge pixel (0, 10). No background colour is filled in, so the corners carry the
    // half-transparent alpha 0x80 too.
    const crossbreed turned = image.rotated(45.0f, false);
    EXPECT_EQ(turned.impl.pixel(0, 0), 0x80336699u);
    EXPECT_EQ(turned.impl.pixel(19, 19), 0x80336699u);
}

TEST(Rotated, KernelChoiceAndBandCountDoNotChangeTheResult)
{
    const crossbreed source = random_image<crossbreed>(101, 67, 9);
    std::vector<unsigned char> reference;
    {
        // The block ends the lifetime of both guards before the second run, which then works with
        // five bands and without the forced baseline.
        band_count count(1);
        force_baseline baseline(true);
        reference = pixel_bytes(source.rotated(1.7f, true));
    }
    band_count count(5);
    EXPECT_EQ(pixel_bytes(source.rotated(1.7f, true)), reference);
}

TEST(Rotated, FreeImageDepths)
{
    // Eleven one-byte pixels make rows of 12 bytes once padded to four, so a match with the 99
    // reference bytes also shows that padding is neither read as pixels nor returned.
    freeimage grey8(11, 9, 1);
    fill_random(grey8, 10);
    const freeimage turned = grey8.rotated(20.0f, false);
    EXPECT_EQ(turned.bytes_per_pixel(), 1);
    EXPECT_EQ(pixel_bytes(turned), slow_rotate(grey8, 20.0f, false));

    freeimage deep = random_image<freeimage>(5, 5, 11);
    // Eight bytes per pixel are refused with an exception, while an empty picture is no error and
    // gives an empty result.
    deep.impl.convert_to_64_bits();
    EXPECT_THROW(deep.rotated(10.0f, true), zev::exception);
    EXPECT_TRUE(freeimage().rotated(10.0f, true).empty());
}

// The whole operation, as callers reach it: both builds, one band and eight,
// sizes whose bands run on the caller and on the workers.
TEST(Rotated, MatchesThePlainTurnInBothBuildsWithOneAndEightBands)
{
    for (bool baseline : {false, true})
        for (int bands : {1, 8})
        {
            // Both guards have to exist before the first rotated() call of the pass. slow_rotate
            // consults neither setting, so it gives the same fixed answer in all four
            // combinations.
            force_baseline forced(baseline);
            band_count count(bands);
            for (QSize size : {QSize(37, 21), QSize(211, 97)})
            {
                SCOPED_TRACE(testing::Message() << (baseline ? "baseline " : "avx2 ") << bands << " bands "
                                                << size.width() << "x" << size.height());
                const simple1 mask = random_image<simple1>(size.width(), size.height(), 31);
                const freeimage photo = random_image<freeimage>(size.width(), size.height(), 32);
                const crossbreed shown = random_image<crossbreed>(size.width(), size.height(), 33);
                for (float degrees : {1.7f, -33.0f})
                {
                    EXPECT_EQ(pixel_bytes(mask.rotated(degrees, true)), slow_rotate(mask, degrees, true));
                    EXPECT_EQ(pixel_bytes(photo.rotated(degrees, true)), slow_rotate(photo, degrees, true));
                    EXPECT_EQ(pixel_bytes(shown.rotated(degrees, false)), slow_rotate(shown, degrees, false));
                }
            }
        }
}

namespace
{
// Results larger than the cache are written with streaming stores: the same
// bytes as the baseline kernel's (which the tests above hold to the plain turn).
TEST(Rotated, LargeResultsMatchTheBaselineKernel)
{
    // The results take about 9.2 million bytes (1531 x 1501 x 4) and 8.4 million bytes (3001 x
    // 2803). Neither width is a multiple of eight.
    const freeimage photo = random_image<freeimage>(1531, 1501, 34);
    const simple1 mask = random_image<simple1>(3001, 2803, 35);
    for (float degrees : {1.7f, -93.0f})
    {
        std::vector<unsigned char> photo_bytes, mask_bytes;
        {
            // The baseline bytes are taken once per angle. The guard has to end with this block,
            // or the loop below would compare the baseline kernel with itself.
            force_baseline forced(true);
            photo_bytes = pixel_bytes(photo.rotated(degrees, true));
            mask_bytes = pixel_bytes(mask.rotated(degrees, true));
        }
        for (int bands : {1, 8})
        {
            SCOPED_TRACE(testing::Message() << bands << " bands, " << degrees << " degrees");
            band_count count(bands);
            EXPECT_EQ(pixel_bytes(photo.rotated(degrees, true)), photo_bytes);
            EXPECT_EQ(pixel_bytes(mask.rotated(degrees, true)), mask_bytes);
        }
    }
}
}  // namespace

namespace
{
// Images one to nine pixels wide or a few rows high, and turns just off the
// quarters (where a run of eight result pixels walks down a source column, or
// leftwards along a row) and just off zero (where runs end at the last source
// column): the whole operation against the plain turn, both builds, one band
// and eight.
TEST(Rotated, NarrowImagesAndTurnsNearTheQuartersMatchThePlainTurn)
{
    // Nine widths by four heights, plus four larger pictures, make 40 sizes.
    std::vector<QSize> sizes;
    for (int width = 1; width <= 9; ++width)
        for (int height : {1, 2, 3, 9})
            sizes.push_back(QSize(width, height));
    for (QSize size : {QSize(16, 5), QSize(17, 9), QSize(25, 4), QSize(41, 33)})
        sizes.push_back(size);
    // At 89.6 degrees one pixel to the right in the result moves the source position by only 0.007
    // columns but almost a full row up, so a run of eight stays in one column or slips once into
    // the next.
    const float angles[] = {0.4f, -0.4f, 2.9f, 89.6f, 90.4f, -90.4f, 179.6f, 180.4f, 269.6f, 270.4f};
    for (bool baseline : {false, true})
        for (int bands : {1, 8})
        {
            force_baseline forced(baseline);
            band_count count(bands);
            // Restarting the seed here gives the four settings the same pictures, so a failure
            // under just one of them comes from the setting and not from the data.
            uint32_t seed = 50;
            for (QSize size : sizes)
            {
                const simple1 mask = random_image<simple1>(size.width(), size.height(), seed++);
                const freeimage photo = random_image<freeimage>(size.width(), size.height(), seed++);
                freeimage grey8(size.width(), size.height(), 1);  // rows padded to four bytes
                fill_random(grey8, seed++);
                const crossbreed shown = random_image<crossbreed>(size.width(), size.height(), seed++);
                for (float degrees : angles)
                    for (bool bilinear : {true, false})
                    {
                        SCOPED_TRACE(testing::Message() << (baseline ? "baseline " : "avx2 ") << bands << " bands "
                                                        << size.width() << "x" << size.height() << " " << degrees
                                                        << (bilinear ? " bilinear" : " nearest"));
                        EXPECT_EQ(pixel_bytes(mask.rotated(degrees, bilinear)), slow_rotate(mask, degrees, bilinear));
                        EXPECT_EQ(pixel_bytes(photo.rotated(degrees, bilinear)),
                                  slow_rotate(photo, degrees, bilinear));
                        EXPECT_EQ(pixel_bytes(grey8.rotated(degrees, bilinear)),
                                  slow_rotate(grey8, degrees, bilinear));
                        EXPECT_EQ(pixel_bytes(shown.rotated(degrees, bilinear)),
                                  slow_rotate(shown, degrees, bilinear));
                    }
            }
        }
}
}  // namespace

namespace
{
// The AVX2 kernel asked to stream, on target rows at every offset from a
// 32-byte boundary and on bands that start and end inside a row: the same
// bytes as the baseline kernel, and nothing written outside the band. A
// streaming store to an unaligned address would fault.
TEST(RotateKernels, StreamedRowsAtEveryAlignmentMatchTheBaseline)
{
    if (!zev::simd_features::get().avx2)
        GTEST_SKIP() << "no AVX2 here";
    namespace kernel = zev::rotate_kernel;
    std::mt19937 random(61);
    for (int bytes : {1, 4})
        for (int width : {1, 7, 9, 17, 40})
        {
            const int height = 11;
            // Each source row is followed by 12 extra bytes, filled with random values like the
            // pixels. A kernel that steps by the width instead of the pitch, or takes padding for
            // pixels, then gives wrong bytes.
            const int64_t source_pitch = int64_t(width) * bytes + 12;
            std::vector<unsigned char> source_bytes(std::size_t(source_pitch) * height);
            for (unsigned char& byte : source_bytes)
                byte = static_cast<unsigned char>(random());
            const zev::pixel_rows source{source_bytes.data(), width, height, source_pitch, bytes};
            // Rows one pixel longer than the image: each starts at another offset.
            const int64_t pitch = int64_t(width + 1) * bytes;
            for (float theta : {0.03f, -0.03f, 1.0f, 3.1f})
                for (bool bilinear : {true, false})
                {
                    std::vector<unsigned char> expected(std::size_t(pitch) * height, 0xA5);
                    // The corner positions are inclusive, hence width - 1 and height - 1. This
                    // reference covers the full picture while the AVX2 call below covers a band,
                    // so a pixel's value must not depend on where its band begins.
                    kernel::baseline::rotate_rows(source, {expected.data(), width, height, pitch, bytes}, 0, 0,
                                                  width - 1, height - 1, theta, bilinear, false);
                    // Offsets move by whole pixels: 32 starting positions for one-byte pixels and
                    // 8 for four-byte ones, which stay aligned to their own size.
                    for (int offset = 0; offset < 32; offset += bytes)
                        for (int left : {0, std::min(3, width - 1)})
                        {
                            SCOPED_TRACE(testing::Message() << bytes << " bytes, width " << width << ", theta "
                                                            << theta << (bilinear ? " bilinear" : " nearest")
                                                            << ", offset " << offset << ", left " << left);
                            // For widths above 1 the last column stays outside the band. At width
                            // 1 the subtraction gives -1, and the maximum brings right back to
                            // left, so the band still holds one pixel.
                            const int right = std::max(left, width - 2);
                            // The largest picture needs 41 * 4 * 11 = 1804 bytes, and the 64 extra
                            // leave room for the largest offset, 31. The alignment makes offset
                            // the true distance from a 32-byte boundary.
                            alignas(32) unsigned char buffer[64 + 41 * 4 * 11];
                            std::fill(std::begin(buffer), std::end(buffer), 0xA5);
                            unsigned char* data = buffer + offset;
                            kernel::avx2::rotate_rows(source, {data, width, height, pitch, bytes}, left, 1, right,
                                                      height - 2, theta, bilinear, true);
                            for (int y = 0; y < height; ++y)
                                for (int64_t i = 0; i < pitch; ++i)
                                {
                                    // With four-byte pixels, width 7 and left 3, right is 5: bytes
                                    // 12 to 23 of rows 1 to 9 must match the reference, and the
                                    // rest of each 32-byte row must still hold the filler.
                                    const bool inside = y >= 1 && y <= height - 2 && i >= int64_t(left) * bytes &&
                                                        i < int64_t(right + 1) * bytes;
                                    ASSERT_EQ(data[y * pitch + i], inside ? expected[y * pitch + i] : 0xA5)
                                        << y << ", byte " << i;
                                }
                        }
                }
        }
}
}  // namespace
