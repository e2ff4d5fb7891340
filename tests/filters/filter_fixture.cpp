/*
 * Supplies plain, slow models of the filters and the tools to compare real results with them. A
 * source from random_image is copied into a filter's image type by to_image, and from_image brings
 * the result back for difference to compare. The references visit every sample of a window and fix
 * the rounding of each pass, because the comparison is exact. expect_variants_match joins these
 * parts over a grid of sizes, radii and band counts.
 */
#include "filter_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "toolkit/core/simd_features.h"

namespace filter_test
{
namespace
{
// Repeats the edge sample outside the image: with n = 5, index -3 becomes 0 and 7 becomes 4. The
// index is 64-bit so that a position plus a large radius cannot overflow before the clamp. n must
// be at least 1.
int clamp_index(int64_t i, int n)
{
    return static_cast<int>(std::min<int64_t>(std::max<int64_t>(i, 0), n - 1));
}

// Out-of-range values do occur, such as negative ones from the stretch in feather_reference. They
// are clamped before the cast, because converting them to uint8_t directly would be undefined.
uint8_t rounded_byte(float value)
{
    const float r = std::nearbyint(value);  // ties to even in the default rounding mode
    return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// Sum over the clamped window of 2r + 1 samples around (x, y), along rows or
// along columns, of channel c transformed by value.
template <typename Value>
int64_t window_sum(const bytes_image& image, int x, int y, int c, int r, bool along_rows, Value value)
{
    int64_t sum = 0;
    // Clamped samples count each time they are met: in a row one pixel wide, r = 300 adds that
    // pixel 601 times.
    for (int64_t i = -r; i <= r; ++i)
    {
        const int sx = along_rows ? clamp_index(x + i, image.width) : x;
        const int sy = along_rows ? y : clamp_index(y + i, image.height);
        sum += value(image.at(sx, sy, c));
    }
    return sum;
}

int64_t identity(uint8_t v)
{
    return v;
}

bytes_image box_pass(const bytes_image& image, int r, bool along_rows)
{
    // Windows read the input while results go to a copy, so a blurred sample never enters a later
    // window of the same pass.
    bytes_image out = image;
    // Multiplying by a float reciprocal can round differently from dividing, which matters when
    // bytes must match. At r = 1 the samples 0, 0 and 255 give 85.
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < image.channels; ++c)
                out.at(x, y, c) =
                    rounded_byte(static_cast<float>(window_sum(image, x, y, c, r, along_rows, identity)) * scale);
    return out;
}
}  // namespace

// Returns an empty string for equal images, which is what callers test for. Sizes are compared
// first because the loops index both images by the expected dimensions.
std::string difference(const bytes_image& expected, const bytes_image& actual)
{
    std::ostringstream text;
    if (expected.width != actual.width || expected.height != actual.height || expected.channels != actual.channels)
    {
        text << "size " << actual.width << "x" << actual.height << "x" << actual.channels << ", expected "
             << expected.width << "x" << expected.height << "x" << expected.channels;
        return text.str();
    }
    int shown = 0;
    int count = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            for (int c = 0; c < expected.channels; ++c)
                if (expected.at(x, y, c) != actual.at(x, y, c))
                {
                    ++count;
                    // Only five mismatches are listed, while count still covers them all. int()
                    // keeps the bytes from printing as characters.
                    if (shown++ < 5)
                        text << "(" << x << "," << y << ")[" << c << "]: " << int(actual.at(x, y, c)) << ", expected "
                             << int(expected.at(x, y, c)) << "; ";
                }
    if (count > 0)
        text << count << " bytes differ";
    return text.str();
}

bytes_image random_image(int width, int height, int channels, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> kind(0, 9);
    bytes_image image(width, height, channels);
    // Runs of equal values make transparent and opaque areas, not only noise.
    int run = 0;
    int value = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // run holds how many more pixels take this value. Drawn as 0 to 8, it gives runs of 1
            // to 9 pixels, which continue from the end of one row into the next.
            if (run-- <= 0)
            {
                const int k = kind(random);
                value = k < 3 ? 0 : k < 6 ? 255 : byte(random);
                run = byte(random) % 9;
            }
            // With four channels the run sets only alpha, and colours are fresh noise even under
            // transparent pixels, so a filter that disturbs them shows up.
            for (int c = 0; c < channels; ++c)
                image.at(x, y, c) = static_cast<uint8_t>(channels == 4 && c < 3 ? byte(random) : value);
        }
    return image;
}

template <typename Impl>
zev::image_unified<Impl> to_image(const bytes_image& source)
{
    // The lambda lets the constructor be chosen at compile time: a one-channel FreeImage image
    // takes a third argument, the others only a size. Apart from that case, the caller must pick a
    // type whose depth equals source.channels, since the row copy relies on it.
    zev::image_unified<Impl> image = [&] {
        if constexpr (std::is_same_v<Impl, zev::image_freeimage>)
        {
            if (source.channels == 1)
                return zev::image_unified<Impl>(
                    zev::image_freeimage(source.width, source.height, static_cast<unsigned char>(0)));
        }
        return zev::image_unified<Impl>(source.width, source.height);
    }();
    // Rows are copied one by one because the image may pad them. FreeImage aligns rows to 4 bytes,
    // so a mask 33 wide takes 36 bytes per row there.
    const size_t row_bytes = static_cast<size_t>(source.width) * source.channels;
    for (int y = 0; y < source.height; ++y)
        std::memcpy(image.scan_line(y), source.bytes.data() + y * row_bytes, row_bytes);
    return image;
}

template <typename Impl>
bytes_image from_image(const zev::image_unified<Impl>& image)
{
    bytes_image result(image.width(), image.height(), image.bytes_per_pixel());
    const size_t row_bytes = static_cast<size_t>(result.width) * result.channels;
    for (int y = 0; y < result.height; ++y)
        std::memcpy(result.bytes.data() + y * row_bytes, image.scan_line(y), row_bytes);
    return result;
}

// The templates are defined in this source file, so tests can link only the types instantiated
// here. A new image type needs one line for each direction.
template zev::image_unified<zev::image_simple<1>> to_image(const bytes_image&);
template zev::image_unified<zev::image_simple<4>> to_image(const bytes_image&);
template zev::image_unified<zev::image_freeimage> to_image(const bytes_image&);
template zev::image_unified<zev::image_crossbreed> to_image(const bytes_image&);
template bytes_image from_image(const zev::image_unified<zev::image_simple<1>>&);
template bytes_image from_image(const zev::image_unified<zev::image_simple<4>>&);
template bytes_image from_image(const zev::image_unified<zev::image_freeimage>&);
template bytes_image from_image(const zev::image_unified<zev::image_crossbreed>&);

// Each pass rounds to bytes, so doing rows before columns is part of the expected result.
bytes_image box_blur_reference(const bytes_image& image, int radius, bool rows, bool columns)
{
    bytes_image result = image;
    if (rows)
        result = box_pass(result, radius, true);
    if (columns)
        result = box_pass(result, radius, false);
    return result;
}

// Fades alpha towards transparent pixels and keeps alpha 0 at 0. A mask is averaged along rows and
// stretched along columns, while a pixel is stretched in both passes. Stretching sends half of a
// full window sum, or less, to 0 and the full sum to 255.
bytes_image feather_reference(const bytes_image& image, int r)
{
    // The sum of a fully opaque window, 765 at r = 1.
    const int32_t D = 255 * (2 * r + 1);
    const int alpha = image.channels - 1;  // the value of a mask, byte 3 of a pixel
    const auto alpha_value = [](uint8_t v) { return static_cast<int64_t>(v); };
    bytes_image middle = image;
    bytes_image out = image;
    if (image.channels == 1)
    {
        // For masks the half stays fractional, 382.5 at r = 1, so a column sum of 510 becomes
        // 127.5 * 255 / 382.5 = 85.
        const float F = 0.5f * static_cast<float>(D);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                middle.at(x, y) =
                    image.at(x, y) == 0
                        ? 0
                        : rounded_byte(static_cast<float>(window_sum(image, x, y, 0, r, true, alpha_value)) *
                                       (255.0f / static_cast<float>(D)));
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                out.at(x, y) =
                    middle.at(x, y) == 0
                        ? 0
                        : rounded_byte((static_cast<float>(window_sum(middle, x, y, 0, r, false, alpha_value)) - F) *
                                       (255.0f / (static_cast<float>(D) - F)));
        return out;
    }
    // For pixels the half is truncated, to 382 at r = 1, and the scale uses the remaining 383.
    const int32_t f = static_cast<int32_t>(0.5f * static_cast<float>(D));
    const auto stretched = [&](int64_t sum) {
        return rounded_byte(static_cast<float>(sum - f) * (255.0f / static_cast<float>(D - f)));
    };
    // middle began as a copy, so skipping a pixel of alpha 0 leaves it transparent with its
    // colours intact.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y, alpha) != 0)
                middle.at(x, y, alpha) = stretched(window_sum(image, x, y, alpha, r, true, alpha_value));
    // A pixel the row pass made transparent ends transparent.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            for (int c = 0; c < 3; ++c)
                out.at(x, y, c) = middle.at(x, y, c);
            out.at(x, y, alpha) = middle.at(x, y, alpha) == 0
                                      ? 0
                                      : stretched(window_sum(middle, x, y, alpha, r, false, alpha_value));
        }
    return out;
}

// Clears every value with a 0 within r rows and columns: at r = 2 a 0 at (4, 4) clears (2, 2) to
// (6, 6). The search reads the input, not the output, or cleared values would spread further.
bytes_image shrink_reference(const bytes_image& image, int r)
{
    bytes_image out = image;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            // The square of side 2r + 1 around (x, y), cut to the image.
            bool zero_near = false;
            const int64_t top = std::max<int64_t>(y - int64_t{r}, 0);
            const int64_t bottom = std::min<int64_t>(y + int64_t{r}, image.height - 1);
            const int64_t left = std::max<int64_t>(x - int64_t{r}, 0);
            const int64_t right = std::min<int64_t>(x + int64_t{r}, image.width - 1);
            for (int64_t sy = top; sy <= bottom && !zero_near; ++sy)
                for (int64_t sx = left; sx <= right && !zero_near; ++sx)
                    zero_near = image.at(int(sx), int(sy)) == 0;
            if (zero_near)
                out.at(x, y) = 0;
        }
    return out;
}

bytes_image tent_blur_reference(const bytes_image& image, int r)
{
    // The weights add up to this: 1, 2, 1 and a divisor of 4 at r = 1. The division truncates in
    // each pass, so 0, 255, 0 gives 510 / 4 = 127.
    const int64_t divisor = static_cast<int64_t>(r + 1) * (r + 1);
    const auto pass = [&](const bytes_image& in, bool along_rows) {
        bytes_image out = in;
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x)
                for (int c = 0; c < in.channels; ++c)
                {
                    int64_t sum = 0;
                    for (int64_t i = -r; i <= r; ++i)
                    {
                        const int sx = along_rows ? clamp_index(x + i, in.width) : x;
                        const int sy = along_rows ? y : clamp_index(y + i, in.height);
                        sum += (r + 1 - std::abs(i)) * in.at(sx, sy, c);
                    }
                    out.at(x, y, c) = static_cast<uint8_t>(sum / divisor);
                }
        return out;
    };
    return pass(pass(image, true), false);
}

// Subtracts a shifted, blurred mask from a blurred copy of the alpha and adds what is left to the
// image's alpha. The negated comparison makes a NaN strength return the image unchanged, like zero
// or a negative one.
bytes_image shadow_reference(const bytes_image& image, float strength, float shadow_blur, float mask_blur,
                             float vertical_offset, float mask_spread)
{
    if (!(strength > 0))
        return image;
    const int w = image.width, h = image.height;
    const int L = std::max(w, h);
    // Lengths are fractions of the longer side, truncated, so less than one pixel becomes 0 and
    // skips that blur or shift.
    const auto pixels = [&](float fraction) { return static_cast<int>(static_cast<float>(L) * fraction); };
    bytes_image shadow(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            shadow.at(x, y) = image.at(x, y, 3);
    // At h or -h the mask is already empty, so the limit loses nothing. Row y reads row y +
    // offset, which means a positive offset moves the mask up.
    const int offset = std::max(-h, std::min(h, pixels(vertical_offset)));
    bytes_image mask(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.at(x, y) = (y + offset >= 0 && y + offset < h) ? shadow.at(x, y + offset) : 0;

    int r = pixels(mask_spread);
    if (r > 0)
        mask = box_blur_reference(mask, r, true, false);
    // Whatever the row blur left above 0 becomes solid, which widens the mask sideways. This also
    // applies without a spread, turning partial alpha into 255.
    for (auto& v : mask.bytes)
        v = v ? 255 : 0;
    r = pixels(mask_blur);
    for (int i = 0; r > 0 && i < 3; ++i)
        mask = box_blur_reference(mask, r);

    r = pixels(shadow_blur);
    for (int i = 0; r > 0 && i < 2; ++i)
        shadow = box_blur_reference(shadow, r);
    // Strength comes after two blurs and before the third. The order matters because of the cap:
    // 200 * 1.5 becomes 255, not 300.
    for (auto& v : shadow.bytes)
    {
        const float p = static_cast<float>(v) * strength;
        v = p >= 255.0f ? 255 : static_cast<uint8_t>(p);
    }
    if (r > 0)
        shadow = box_blur_reference(shadow, r);

    bytes_image out = image;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Only shadow in excess of the mask counts. Colours are scaled by the old alpha, 200
            // at alpha 128 becoming 100, so a fully transparent pixel with s = 60 ends black with
            // alpha 60.
            const int s = std::max(0, shadow.at(x, y) - mask.at(x, y));
            const int a = image.at(x, y, 3);
            for (int c = 0; c < 3; ++c)
                out.at(x, y, c) = static_cast<uint8_t>(image.at(x, y, c) * a / 255);
            out.at(x, y, 3) = static_cast<uint8_t>(std::min(a + s, 255));
        }
    return out;
}

bool has_avx2()
{
    return zev::simd_features::get().avx2;
}

void expect_variants_match(const std::vector<variant>& variants, const reference_function& reference)
{
    // The last two are wider than the 4096 bytes a column pass takes at once.
    const int sizes[][2] = {{1, 1}, {7, 3}, {33, 17}, {257, 31}, {1100, 5}, {4133, 2}};
    for (int channels : {1, 4})
        for (const auto& size : sizes)
        {
            const bytes_image source =
                random_image(size[0], size[1], channels, static_cast<unsigned>(size[0] * 131 + size[1] + channels));
            // Radius 300 reaches past both ends of every column, the tallest image being 31 high.
            for (int radius : {1, 2, 7, 300})
            {
                const bytes_image expected = reference(source, radius);
                for (const variant& v : variants)
                {
                    // AVX2 variants are passed over on a processor without those instructions,
                    // where running them could crash the test.
                    if (v.channels != channels || (v.avx2 && !has_avx2()))
                        continue;
                    // The split into bands must not change a byte, even with 8 bands for an image
                    // of one row.
                    for (int bands : {1, 3, 8})
                    {
                        band_count count(bands);
                        const bytes_image actual = v.run(source, radius);
                        EXPECT_EQ(difference(expected, actual), "")
                            << v.name << " on " << size[0] << "x" << size[1] << ", radius " << radius << ", "
                            << bands << " bands";
                    }
                }
            }
        }
}
}  // namespace filter_test
