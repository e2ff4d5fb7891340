// Shared by the filter tests: gapless byte images that convert to and from
// every image kind, random test images, and plain references of each filter
// written straight from its definition (each output from its whole clamped
// window, no running sums).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/core/named_parameter.h"
#include "toolkit/image/image_unified.h"

namespace filter_test
{
using simple1 = zev::image_simple<1>;
using simple4 = zev::image_simple<4>;
using zev::image_crossbreed;
using zev::image_freeimage;

// width x height pixels of channels bytes, rows without gaps.
struct bytes_image
{
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<uint8_t> bytes;

    bytes_image() = default;
    bytes_image(int w, int h, int c, uint8_t value = 0)
        : width(w), height(h), channels(c), bytes(static_cast<size_t>(w) * h * c, value)
    {
    }
    uint8_t& at(int x, int y, int c = 0) { return bytes[(static_cast<size_t>(y) * width + x) * channels + c]; }
    uint8_t at(int x, int y, int c = 0) const { return bytes[(static_cast<size_t>(y) * width + x) * channels + c]; }
    friend bool operator==(const bytes_image& a, const bytes_image& b)
    {
        return a.width == b.width && a.height == b.height && a.channels == b.channels && a.bytes == b.bytes;
    }
};

// Readable difference report for EXPECT_EQ-style checks: "" when equal.
std::string difference(const bytes_image& expected, const bytes_image& actual);

// Values that exercise the filters: many 0 and 255, the rest random. With
// four channels the alpha byte (byte 3) follows this mix and the colours are
// random.
bytes_image random_image(int width, int height, int channels, unsigned seed);

// Conversions. A one-channel FreeImage value is an 8-bit bitmap, a
// four-channel one a 32-bit bitmap.
template <typename Impl>
zev::image_unified<Impl> to_image(const bytes_image& source);
template <typename Impl>
bytes_image from_image(const zev::image_unified<Impl>& image);

// References.
bytes_image box_blur_reference(const bytes_image& image, int radius, bool rows = true, bool columns = true);
bytes_image feather_reference(const bytes_image& image, int radius);
bytes_image shrink_reference(const bytes_image& image, int radius);
bytes_image tent_blur_reference(const bytes_image& image, int radius);
bytes_image shadow_reference(const bytes_image& image, float strength, float shadow_blur, float mask_blur,
                             float vertical_offset, float mask_spread);

// Sets "custom_core_count" for one scope and removes it afterwards.
class band_count
{
public:
    explicit band_count(int count) { zev::named_parameter<int>::set("custom_core_count", count); }
    ~band_count() { zev::named_parameter<int>::erase("custom_core_count"); }
};

// True when this processor runs the AVX2 builds.
bool has_avx2();

// One build of a filter for one image kind, run on a byte image.
struct variant
{
    std::string name;
    int channels;
    bool avx2;  // skipped where the processor has no AVX2
    std::function<bytes_image(const bytes_image&, int radius)> run;
};

template <typename Impl, typename Filter>
variant make_variant(std::string name, int channels, bool avx2, Filter filter)
{
    return {std::move(name), channels, avx2, [filter](const bytes_image& source, int radius) {
                zev::image_unified<Impl> image = to_image<Impl>(source);
                filter(image, radius);
                return from_image(image);
            }};
}

// make_variant for a build that takes the image and the radius only.
template <typename Impl>
variant radius_variant(std::string name, int channels, bool avx2, void (*fn)(zev::image_unified<Impl>&, int))
{
    return make_variant<Impl>(std::move(name), channels, avx2, [fn](auto& image, int radius) { fn(image, radius); });
}

// Runs every variant on random images of awkward sizes (1x1, 7x3, 33x17,
// 257x31, and 1100x5 and 4133x2, wider than a column pass takes at once)
// with radii 1, 2, 7 and 300 (larger than the image) at 1, 3 and 8 bands,
// and expects the reference's bytes from each.
using reference_function = std::function<bytes_image(const bytes_image&, int radius)>;
void expect_variants_match(const std::vector<variant>& variants, const reference_function& reference);
}  // namespace filter_test
