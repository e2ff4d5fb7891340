/*
 * Checks nearest and bilinear scaling against hand-worked rows and two scalar models: slow_average
 * for reductions and slow_enlarge4 for enlarged four-byte pictures. In a reduction average_line
 * works on one line at a time, first along the rows and then down the columns, and channel_values
 * lays the real result out in the same order for comparison. The later tests repeat this with the
 * baseline kernel forced on and off and with one band and eight. Other tests cover empty sources,
 * zero target sizes, refused depths and very wide pictures.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <FreeImage.h>

#include "image_ops_fixture.h"
#include "toolkit/core/exception.h"

using namespace image_ops_test;

namespace
{
// The area average of one line of samples, step by step as the running-sum
// method defines it: a source sample counts `parts` units, an output sample
// `count` units, and a sample that straddles two outputs is split between them.
std::vector<int> average_line(const std::vector<int>& samples, int parts)
{
    // Example: {10, 20, 30} to 2 parts. Output 0 takes all of 10 and half of 20, and 20 * 2/3
    // rounds to 13; output 1 takes the other half of 20 and all of 30, and 40 * 2/3 rounds to 27.
    // This holds for parts no larger than count, where a sample is shared by at most two outputs.
    const int count = int(samples.size());
    std::vector<int> out;
    // Units the current output still has to collect. It drops by parts for each sample taken and
    // goes negative when the last sample gave more than was needed.
    int r = count;
    float a = 0;
    int j = 0;
    // The index is clamped because the loop reads sample(j) before it knows whether it needs it:
    // after the last whole sample j equals count, and the value read then has no effect.
    auto sample = [&](int i) { return float(samples[std::min(i, count - 1)]); };
    while (int(out.size()) < parts)
    {
        const float v = sample(j);
        if (r >= parts)
        {
            a += v;
            r -= parts;
            j += 1;
            continue;
        }
        if (r > 0)
        {
            // Here r lies between 0 and parts, so the sample counts with the fraction r / parts.
            // The subtraction then leaves minus the units that belong to the next output.
            a += (float(r % parts) / float(parts)) * v;
            r -= parts;
        }
        // The sum is in whole samples, and parts / count turns it into their mean. Rounding takes
        // halves upward, unlike the half-to-even rule, so 0.5 becomes 1.
        out.push_back(int(std::min(255.0f, std::round(a * (float(parts) / float(count))))));
        if (r != 0)
        {
            // The rest of the shared sample opens the next sum, and only now does j move past it.
            // Adding count to the negative r leaves the units still missing: in the example -1 + 3
            // = 2.
            a = sample(j) * (float(-r) / float(parts));
            j += 1;
            r += count;
        }
        else
        {
            // The output ended exactly on a sample border, so nothing is carried over. With whole
            // ratios such as 64 to 16 this branch is taken after each output.
            a = 0;
            r = count;
        }
    }
    return out;
}

// Rows first, then columns, one channel at a time.
template <typename Image>
std::vector<int> slow_average(const Image& source, int width, int height, int channel)
{
    const int sw = source.width();
    const int sh = source.height();
    std::vector<std::vector<int>> middle(sh);
    for (int y = 0; y < sh; ++y)
    {
        std::vector<int> line;
        for (int x = 0; x < sw; ++x)
            line.push_back(at(source, x, y, channel));
        // The row pass already rounds to whole numbers, and the column pass averages those. The
        // result can therefore differ from a true area average, and keeping the fractions here
        // would break the match.
        middle[y] = average_line(line, width);
    }
    std::vector<int> result(std::size_t(width) * height);
    for (int x = 0; x < width; ++x)
    {
        std::vector<int> line;
        for (int y = 0; y < sh; ++y)
            line.push_back(middle[y][x]);
        const std::vector<int> column = average_line(line, height);
        for (int y = 0; y < height; ++y)
            result[std::size_t(y) * width + x] = column[y];
    }
    return result;
}

// Lists one channel row by row, so entry y * width + x lines up with the same entry of
// slow_average.
template <typename Image>
std::vector<int> channel_values(const Image& image, int channel)
{
    std::vector<int> values;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            values.push_back(at(image, x, y, channel));
    return values;
}

// Bilinear enlargement of four-byte images: positions x * sw / dw, weights in
// 1/256, no grid offset.
template <typename Image>
int slow_enlarge4(const Image& source, int dw, int dh, int x, int y, int c)
{
    const int sw = source.width();
    const int sh = source.height();
    // Going from 2 to 4 pixels, x = 1 lies at 0.5, so wx is 128 and between 0 and 255 the result
    // is 128 * 255 / 256 = 127. Result pixel 0 sits exactly on source pixel 0.
    const float fx = float(x) * (float(sw) / float(dw));
    const float fy = float(y) * (float(sh) / float(dh));
    const int x0 = int(fx);
    const int y0 = int(fy);
    const int wx = int((fx - float(x0)) * 256.0f);
    const int wy = int((fy - float(y0)) * 256.0f);
    // The last column and row stand in for their missing neighbour, which keeps the lookup inside
    // the picture. In the 2 to 4 example x = 3 lies at 1.5 and blends pixel 1 with itself.
    const int x1 = x0 < sw - 1 ? x0 + 1 : x0;
    const int y1 = y0 < sh - 1 ? y0 + 1 : y0;
    // Blends down first, then across, and drops the fraction after each step. Joining both into
    // one division would lose that first truncation and give other bytes.
    const int l = ((256 - wy) * at(source, x0, y0, c) + wy * at(source, x0, y1, c)) / 256;
    const int r = ((256 - wy) * at(source, x1, y0, c) + wy * at(source, x1, y1, c)) / 256;
    return ((256 - wx) * l + wx * r) / 256;
}
}  // namespace

TEST(ScaledFast, SizesAndEmptySources)
{
    simple1 mask = grey({{1, 2}, {3, 4}});
    // A width of zero is raised to one here, whereas the FreeImage kind answers 0 x 0 with a 10 x
    // 10 picture.
    const simple1 thin = mask.scaled_fast(0, 5);
    EXPECT_EQ(thin.size(), QSize(1, 5));

    simple1 empty;
    empty.tags["Orientation"] = "Rotate 90 CW";
    empty.is_jpeg = true;
    // An empty source is handed back as a copy with its tags and flag; the requested 20 x 20 is
    // ignored.
    const simple1 copy = empty.scaled_fast(20, 20);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.tags, empty.tags);
    EXPECT_TRUE(copy.is_jpeg);

    // Halving takes samples 0 and 2, that is 10 and 30, without averaging.
    EXPECT_EQ(row_values(grey({{10, 20, 30, 40}}).scaled_fast(2, 1), 0), (std::vector<int>{10, 30}));
}

TEST(ScaledFast, EqualSizeKeepsEveryPixel)
{
    const simple1 one = random_image<simple1>(37, 23, 1);
    EXPECT_EQ(pixel_bytes(one.scaled_fast(37, 23)), pixel_bytes(one));
    const simple4 four = random_image<simple4>(37, 23, 2);
    EXPECT_EQ(pixel_bytes(four.scaled_fast(37, 23)), pixel_bytes(four));
    const crossbreed qt = random_image<crossbreed>(37, 23, 3);
    EXPECT_EQ(pixel_bytes(qt.scaled_fast(37, 23)), pixel_bytes(qt));
    // FreeImage values sample pixel centres too, at both depths.
    const freeimage argb = random_image<freeimage>(37, 23, 4);
    EXPECT_EQ(pixel_bytes(argb.scaled_fast(37, 23)), pixel_bytes(argb));
    freeimage grey8(37, 23, 1);
    fill_random(grey8, 5);
    EXPECT_EQ(pixel_bytes(grey8.scaled_fast(37, 23)), pixel_bytes(grey8));
}

TEST(ScaledFast, FreeImageRules)
{
    // A FreeImage picture only two pixels wide is not scaled: the call returns a copy in the old
    // size with its tags, although 50 x 50 was asked for.
    freeimage narrow(2, 9, 4);
    fill_random(narrow, 6);
    narrow.tags["Make"] = "x";
    const freeimage copy = narrow.scaled_fast(50, 50);
    EXPECT_EQ(copy.size(), QSize(2, 9));
    EXPECT_EQ(copy.tags, narrow.tags);

    const freeimage large = random_image<freeimage>(30, 30, 7);
    EXPECT_EQ(large.scaled_fast(0, 0).size(), QSize(10, 10));

    // Halving a 32-bit image picks every second pixel, rounded like the 8-bit path.
    const freeimage half = large.scaled_fast(15, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            ASSERT_EQ(half.impl.get(x, y), large.impl.get(2 * x, 2 * y)) << x << "," << y;

    freeimage deep = random_image<freeimage>(8, 8, 8);
    deep.impl.convert_to_64_bits();
    // Refused by the pixel accessor's depth check on the calling thread.
    EXPECT_THAT_ASSERTION(deep.scaled_fast(4, 4), "bpp_==4",
                          "zev::pixel_argb& zev::image_freeimage::get(int, int) const");
}

TEST(ScaledBilinear, WorkedNumbers)
{
    // Single-byte enlargement follows another rule than slow_enlarge4: between 0 and 255 it gives
    // 7 and 135, where the four-byte picture below gives 127 and 255.
    EXPECT_EQ(row_values(grey({{0, 255}}).scaled_bilinear(4, 1), 0), (std::vector<int>{0, 7, 135, 255}));

    simple4 pair(2, 1);
    pair.row(0)[0] = zev::pixel<4>{{0, 0, 0, 0}};
    pair.row(0)[1] = zev::pixel<4>{{255, 255, 255, 255}};
    const simple4 wide = pair.scaled_bilinear(4, 1);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ((std::vector<int>{at(wide, 0, 0, c), at(wide, 1, 0, c), at(wide, 2, 0, c), at(wide, 3, 0, c)}),
                  (std::vector<int>{0, 127, 255, 255}));

    const simple1 dot = grey({{77}}).scaled_bilinear(5, 3);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(row_values(dot, y), (std::vector<int>(5, 77)));

    // Shows the rounding between passes: the rows average to 0.5 and 0, stored as 1 and 0, and
    // their mean of 0.5 rounds to 1 again. The true average of 0.25 would give 0.
    EXPECT_EQ(row_values(grey({{0, 1}, {0, 0}}).scaled_bilinear(1, 1), 0), (std::vector<int>{1}));
    // Output 1 takes half of the middle 0 and all of 255, so 255 * 2/3 = 170.
    EXPECT_EQ(row_values(grey({{0, 0, 255}}).scaled_bilinear(2, 1), 0), (std::vector<int>{0, 170}));
}

TEST(ScaledBilinear, EqualSizeKeepsEveryPixel)
{
    const simple4 four = random_image<simple4>(31, 17, 9);
    EXPECT_EQ(pixel_bytes(four.scaled_bilinear(31, 17)), pixel_bytes(four));
    const freeimage argb = random_image<freeimage>(31, 17, 10);
    EXPECT_EQ(pixel_bytes(argb.scaled_bilinear(31, 17)), pixel_bytes(argb));
}

TEST(ScaledBilinear, AveragingMatchesTheRunningSumOnRandomImages)
{
    struct size_case
    {
        int sw, sh, w, h;
    };
    // The cases mix whole ratios (64 to 16), a width that barely shrinks (101 to 100), a width
    // that stays the same (13 to 13) and a reduction to a single pixel.
    for (const size_case& s : {size_case{37, 29, 11, 7}, size_case{64, 48, 16, 12}, size_case{101, 3, 100, 2},
                               size_case{13, 41, 13, 5}, size_case{9, 9, 1, 1}})
    {
        SCOPED_TRACE(std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " + std::to_string(s.w) + "x" +
                     std::to_string(s.h));
        const simple1 one = random_image<simple1>(s.sw, s.sh, 11);
        EXPECT_EQ(channel_values(one.scaled_bilinear(s.w, s.h), 0), slow_average(one, s.w, s.h, 0));
        // The four channels, alpha included, are averaged separately, with no weighting of colour
        // by alpha.
        const crossbreed four = random_image<crossbreed>(s.sw, s.sh, 12);
        const crossbreed small = four.scaled_bilinear(s.w, s.h);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(channel_values(small, c), slow_average(four, s.w, s.h, c));
        freeimage grey8(s.sw, s.sh, 1);
        fill_random(grey8, 13);
        EXPECT_EQ(channel_values(grey8.scaled_bilinear(s.w, s.h), 0), slow_average(grey8, s.w, s.h, 0));
    }
}

TEST(ScaledBilinear, EnlargingMatchesTheFormulaOnRandomImages)
{
    const simple4 source = random_image<simple4>(13, 7, 14);
    // Growing in one direction and shrinking in the other still interpolates.
    for (QSize size : {QSize(40, 23), QSize(29, 5)})
    {
        // For 29 x 5 the rows shrink from 7 to 5 and are still interpolated: result row 3 lies at
        // 3 * 1.4 = 4.2 and blends source rows 4 and 5 with weights 205 and 51.
        const simple4 result = source.scaled_bilinear(size.width(), size.height());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(at(result, x, y, c), slow_enlarge4(source, size.width(), size.height(), x, y, c))
                        << x << "," << y << "," << c;
    }
}

TEST(ScaledBilinear, SourcesWiderThanSixteenBitPositions)
{
    // 40000 columns pass the 32767 limit of a signed 16-bit position. Each pixel stores its own
    // column in two bytes, so 32768 holds (0, 128) and a wrapped position would show as a wrong
    // value.
    simple4 wide(40000, 2);
    for (int x = 0; x < 40000; ++x)
        for (int y = 0; y < 2; ++y)
            wide.row(y)[x] = zev::pixel<4>{{uint8_t(x), uint8_t(x >> 8), uint8_t(y), 255}};
    // The width stays the same and the height grows, which selects interpolation. Result row 0
    // lies exactly on source row 0, so its pixels must come back unchanged.
    const simple4 taller = wide.scaled_bilinear(40000, 3);
    for (int x : {0, 32767, 32768, 39999})
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(at(taller, x, 0, c), at(wide, x, 0, c)) << x;

    simple1 grey8(40000, 1);
    for (int x = 0; x < 40000; ++x)
        grey8.row(0)[x][0] = uint8_t(x);
    // Doubling maps result column 70001 to source column 35000 and the last one, 79999, to 39999.
    const simple1 doubled = grey8.scaled_fast(80000, 1);
    EXPECT_EQ(at(doubled, 79999, 0), at(grey8, 39999, 0));
    EXPECT_EQ(at(doubled, 70001, 0), at(grey8, 35000, 0));
}

TEST(ScaledBilinear, EmptyAndDegenerateSizes)
{
    // An empty simple picture answers a zero size with a 10 x 10 picture, but the FreeImage and Qt
    // kinds below stop at the depth assertion when they are empty.
    EXPECT_EQ(simple1().scaled_bilinear(0, 0).size(), QSize(10, 10));
    // The expected text includes the full signature of the method, so renaming it or changing its
    // parameters means changing these strings as well.
    const char* signature = "zev::image_unified<Impl> zev::image_unified<Impl>::scaled_bilinear(int, int) const "
                            "[with Impl = zev::image_freeimage]";
    EXPECT_THAT_ASSERTION(freeimage().scaled_bilinear(5, 5), "bpp==1||bpp==4", signature);
    EXPECT_THAT_ASSERTION(crossbreed().scaled_bilinear(5, 5), "bpp==1||bpp==4",
                          "zev::image_unified<Impl> zev::image_unified<Impl>::scaled_bilinear(int, int) const "
                          "[with Impl = zev::image_crossbreed]");

    const crossbreed qt = random_image<crossbreed>(20, 20, 15);
    // A zero height becomes 10, and the result is a blank picture instead of a scaled one: white
    // for the Qt kind, and transparent black for the FreeImage kind below.
    const crossbreed white = qt.scaled_bilinear(7, 0);
    EXPECT_EQ(white.size(), QSize(7, 10));
    EXPECT_EQ(white.impl.pixel(3, 3), 0xFFFFFFFFu);
    const freeimage fi = random_image<freeimage>(20, 20, 16);
    const freeimage zero = fi.scaled_bilinear(7, 0);
    EXPECT_EQ(zero.size(), QSize(7, 10));
    EXPECT_EQ(zero.impl.get(3, 3).argb(), 0u);

    freeimage rgb16 = random_image<freeimage>(8, 8, 17);
    rgb16.impl.convert_to_bytes_per_pixel(6);
    EXPECT_THAT_ASSERTION(rgb16.scaled_bilinear(4, 4), "bpp==1||bpp==4", signature);
}

TEST(ScaledBilinear, SameResultWithOneAndSeveralBands)
{
    const simple4 source = random_image<simple4>(123, 77, 18);
    std::vector<unsigned char> one_band[2];
    std::vector<unsigned char> many_bands[2];
    {
        // The blocks keep the two band counts apart. Each run covers a reduction, 50 x 31, and an
        // enlargement, 200 x 131, since the two are computed in different ways.
        band_count count(1);
        one_band[0] = pixel_bytes(source.scaled_bilinear(50, 31));
        one_band[1] = pixel_bytes(source.scaled_bilinear(200, 131));
    }
    {
        band_count count(7);
        many_bands[0] = pixel_bytes(source.scaled_bilinear(50, 31));
        many_bands[1] = pixel_bytes(source.scaled_bilinear(200, 131));
    }
    EXPECT_EQ(one_band[0], many_bands[0]);
    EXPECT_EQ(one_band[1], many_bands[1]);
}

TEST(FreeImageDepth, ConversionAndBlankConstructor)
{
    freeimage image = random_image<freeimage>(6, 5, 19);
    // Five bytes per pixel is not an available depth, and the picture ends up with four. The loop
    // below goes through the depths that are reached exactly.
    image.impl.convert_to_bytes_per_pixel(5);
    EXPECT_EQ(image.bytes_per_pixel(), 4);
    for (int bytes : {1, 2, 3, 4, 6, 8})
    {
        freeimage converted = random_image<freeimage>(6, 5, 20);
        converted.impl.convert_to_bytes_per_pixel(bytes);
        EXPECT_EQ(converted.impl.bits_per_pixel(), bytes * 8);
    }
    // A zero size gives a 10 x 10 picture here too, with the requested depth of one byte and its
    // last pixel, (9, 9), at 0.
    const freeimage blank(0, 0, 1);
    EXPECT_EQ(blank.size(), QSize(10, 10));
    EXPECT_EQ(blank.bytes_per_pixel(), 1);
    EXPECT_EQ(at(blank, 9, 9), 0);
    EXPECT_EQ(freeimage(3, 4, 4).impl.bits_per_pixel(), 32);
}

namespace
{
// Scales one source down and up and compares both with the models. smaller must not exceed the
// source in either direction, since average_line holds only for reductions.
template <typename Image>
void check_resampling(const Image& source, QSize smaller, QSize larger)
{
    const Image small = source.scaled_bilinear(smaller.width(), smaller.height());
    for (int c = 0; c < source.bytes_per_pixel(); ++c)
        ASSERT_EQ(channel_values(small, c), slow_average(source, smaller.width(), smaller.height(), c)) << c;
    // Pictures of other depths stop here, as slow_enlarge4 describes four-byte pixels only; for
    // them the value of larger has no effect.
    if (source.bytes_per_pixel() != 4)
        return;
    const Image large = source.scaled_bilinear(larger.width(), larger.height());
    for (int y = 0; y < larger.height(); ++y)
        for (int x = 0; x < larger.width(); ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(at(large, x, y, c), slow_enlarge4(source, larger.width(), larger.height(), x, y, c))
                    << x << "," << y << "," << c;
}

TEST(ScaledBilinear, MatchesTheReferencesOnOddSizesBothBuildsAndBandCounts)
{
    for (bool baseline : {false, true})
        for (int bands : {1, 8})
        {
            SCOPED_TRACE(testing::Message() << (baseline ? "baseline " : "avx2 ") << bands << " bands");
            // The settings have to be in place before check_resampling scales anything; the models
            // run the same under all four combinations.
            force_baseline forced(baseline);
            band_count count(bands);
            check_resampling(random_image<simple1>(211, 97, 21), QSize(63, 31), QSize(211, 97));
            check_resampling(random_image<simple4>(37, 29, 22), QSize(11, 7), QSize(151, 97));
            check_resampling(random_image<freeimage>(201, 103, 23), QSize(67, 35), QSize(403, 207));
            check_resampling(random_image<crossbreed>(5, 3, 24), QSize(3, 1), QSize(17, 9));
            // Reductions by powers of two average whole samples in integers:
            // the bytes of the running float sum, up to 128 samples an output
            // and beyond.
            check_resampling(random_image<simple4>(64, 48, 41), QSize(16, 12), QSize(65, 49));
            check_resampling(random_image<freeimage>(202, 13, 42), QSize(101, 13), QSize(203, 14));
            // 256 to 2 columns averages exactly 128 samples per output, and the next line's 520 to
            // 2 averages 260.
            check_resampling(random_image<crossbreed>(256, 9, 43), QSize(2, 9), QSize(257, 10));
            check_resampling(random_image<freeimage>(520, 3, 44), QSize(2, 3), QSize(521, 4));
            check_resampling(random_image<simple1>(96, 256, 45), QSize(3, 2), QSize(97, 257));
            check_resampling(random_image<simple1>(48, 40, 46), QSize(12, 5), QSize(49, 41));
            // Slightly enlarged: some runs of eight result pixels reach further
            // than eight source pixels; and enlarged across, reduced down.
            check_resampling(random_image<freeimage>(211, 13, 25), QSize(7, 5), QSize(223, 17));
            check_resampling(random_image<simple4>(101, 40, 26), QSize(7, 5), QSize(909, 21));
        }
}
}  // namespace

namespace
{
// Averaging plans of odd ratios: a source row shared by two result rows, a
// result row averaging the whole height, results of one row or column, and
// bands of a single result row; enlargement of images one to nine pixels
// wide or one row high, where runs of eight result pixels reach the last
// source pixel.
TEST(ScaledBilinear, OddRatiosAndNarrowImagesMatchTheReferencesBothBuildsAndBandCounts)
{
    struct size_case
    {
        int sw, sh, w, h;
    };
    // From 7 to 3, output 0 takes samples 0 and 1 and a third of sample 2, and output 1 starts
    // with the other two thirds. From 1000 to 999 nearly every output shares a sample with the
    // next.
    const size_case reductions[] = {{7, 7, 3, 3},    {1000, 3, 999, 2}, {3, 1000, 2, 999}, {5, 5, 1, 1},
                                    {9, 1, 2, 1},    {1, 9, 1, 2},      {61, 16, 13, 8},   {23, 71, 23, 7},
                                    {17, 200, 1, 9}, {200, 17, 9, 1},   {41, 35, 40, 34}};
    for (bool baseline : {false, true})
        for (int bands : {1, 8})
        {
            SCOPED_TRACE(testing::Message() << (baseline ? "baseline " : "avx2 ") << bands << " bands");
            force_baseline forced(baseline);
            band_count count(bands);
            // The seed restarts for each setting, so all four see the same pictures and a failure
            // under only one of them is due to that setting.
            uint32_t seed = 40;
            for (const size_case& s : reductions)
            {
                SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << " -> " << s.w << "x" << s.h);
                const simple1 one = random_image<simple1>(s.sw, s.sh, seed++);
                EXPECT_EQ(channel_values(one.scaled_bilinear(s.w, s.h), 0), slow_average(one, s.w, s.h, 0));
                const freeimage four = random_image<freeimage>(s.sw, s.sh, seed++);
                const freeimage small = four.scaled_bilinear(s.w, s.h);
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(channel_values(small, c), slow_average(four, s.w, s.h, c)) << c;
                freeimage grey8(s.sw, s.sh, 1);  // rows padded to four bytes
                fill_random(grey8, seed++);
                EXPECT_EQ(channel_values(grey8.scaled_bilinear(s.w, s.h), 0), slow_average(grey8, s.w, s.h, 0));
            }
            for (int sw = 1; sw <= 9; ++sw)
                for (int sh : {1, 2, 3})
                {
                    const simple4 plain = random_image<simple4>(sw, sh, seed++);
                    const crossbreed shown = random_image<crossbreed>(sw, sh, seed++);
                    // The width grows in each of these sizes (17 is above 9, and 9 * sw - 1 is at
                    // least 8), so all of them interpolate, even where three rows shrink to one.
                    for (QSize size : {QSize(sw + 1, sh + 1), QSize(8 * sw + 3, 1), QSize(17, 2 * sh + 1),
                                       QSize(sw * 9 - 1, sh)})
                    {
                        SCOPED_TRACE(testing::Message() << sw << "x" << sh << " -> " << size.width() << "x"
                                                        << size.height());
                        const simple4 large = plain.scaled_bilinear(size.width(), size.height());
                        const crossbreed large_shown = shown.scaled_bilinear(size.width(), size.height());
                        for (int y = 0; y < size.height(); ++y)
                            for (int x = 0; x < size.width(); ++x)
                                for (int c = 0; c < 4; ++c)
                                {
                                    ASSERT_EQ(at(large, x, y, c),
                                              slow_enlarge4(plain, size.width(), size.height(), x, y, c))
                                        << x << "," << y << "," << c;
                                    ASSERT_EQ(at(large_shown, x, y, c),
                                              slow_enlarge4(shown, size.width(), size.height(), x, y, c))
                                        << x << "," << y << "," << c;
                                }
                    }
                }
        }
}
}  // namespace
