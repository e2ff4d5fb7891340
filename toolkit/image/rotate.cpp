// Rotation by any angle about the image centre, bilinear or nearest, with
// the AVX2 or the baseline kernel (rotate_simd.cpp).
#include "toolkit/image/rotate.h"

#include <cmath>
#include <string>

#include "toolkit/core/simd_features.h"
#include "toolkit/core/timer.h"
#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/pixel_rows.h"
#include "toolkit/image/rotate_kernel.h"
#include "toolkit/image/scale_impl.h"

namespace zev
{
namespace
{
// Declared without a body, so an Impl that has no specialization below compiles but fails at link
// time. rotated() hands the text to its timer as the name of the work.
template <typename Impl>
const char* rotated_signature();
template <>
const char* rotated_signature<image_simple<1>>()
{
    return "zev::image_unified<Impl> zev::image_unified<Impl>::rotated(float, bool) const [with Impl = zev::image_simple<1, unsigned char>]";
}
template <>
const char* rotated_signature<image_simple<3>>()
{
    return "zev::image_unified<Impl> zev::image_unified<Impl>::rotated(float, bool) const [with Impl = zev::image_simple<3, unsigned char>]";
}
template <>
const char* rotated_signature<image_simple<4>>()
{
    return "zev::image_unified<Impl> zev::image_unified<Impl>::rotated(float, bool) const [with Impl = zev::image_simple<4>]";
}
template <>
const char* rotated_signature<image_freeimage>()
{
    return "zev::image_unified<Impl> zev::image_unified<Impl>::rotated(float, bool) const [with Impl = zev::image_freeimage]";
}
template <>
const char* rotated_signature<image_crossbreed>()
{
    return "zev::image_unified<Impl> zev::image_unified<Impl>::rotated(float, bool) const [with Impl = zev::image_crossbreed]";
}

// Pitch is left out of the comparison, so two images whose rows are padded differently still
// match. The last test keeps out pixel sizes other than 1, 3 and 4 bytes even when both images
// agree on them.
bool same_shape(const pixel_rows& a, const pixel_rows& b)
{
    return !a.empty() && a.width == b.width && a.height == b.height && a.bytes_per_pixel == b.bytes_per_pixel &&
           (a.bytes_per_pixel == 1 || a.bytes_per_pixel == 3 || a.bytes_per_pixel == 4);
}

// Both kernels refuse quietly what rotated() never hands them: mismatched
// images and bands outside the target.
template <typename Impl, typename Kernel>
void run_band(image_unified<Impl>& target, QRect band, float theta, bool bilinear, const image_unified<Impl>& source,
              Kernel kernel)
{
    const pixel_rows to = readable_rows(target);
    const pixel_rows from = readable_rows(source);
    // Clipping keeps the kernel inside the target's rows. QRect's right() and bottom() are the
    // last column and row inside, not one past them: a whole 100 by 50 target goes to the kernel
    // as 0, 0, 99, 49.
    const QRect inside = band.intersected(QRect(0, 0, to.width, to.height));
    if (!same_shape(to, from) || inside.isEmpty())
        return;
    // Measured on the whole target, not on the band, so the bands of one image agree on the flag
    // however finely it is cut.
    const bool stream = to.pitch * to.height > streaming_store_bytes;
    kernel(from, to, inside.left(), inside.top(), inside.right(), inside.bottom(), theta, bilinear, stream);
}
}  // namespace

// The division is done in float, the product in double, and the result is rounded to float again:
// 90 gives 0.5, then about 1.5708. Another order or precision can change the last bits of the
// angle, and with them the pixels. Whole turns are not taken off, so 360 gives about 6.2832.
float rotation_radians(float degrees)
{
    return static_cast<float>(static_cast<double>(degrees / 180.0f) * 3.141592653589793);
}

// Plain overloads for one image class, alike but for the kernel they pass to run_band. Neither
// looks at what the processor supports: the caller has to, as rotated() does.
#define VELTRIM_ROTATE_BAND_DEFINITIONS(Impl)                                                                   \
    void rotate_band_avx2(image_unified<Impl>& target, QRect band, float theta, bool bilinear,                \
                          const image_unified<Impl>& source)                                                  \
    {                                                                                                         \
        run_band(target, band, theta, bilinear, source, rotate_kernel::avx2::rotate_rows);                    \
    }                                                                                                         \
    void rotate_band_sse2(image_unified<Impl>& target, QRect band, float theta, bool bilinear,                \
                          const image_unified<Impl>& source)                                                  \
    {                                                                                                         \
        run_band(target, band, theta, bilinear, source, rotate_kernel::baseline::rotate_rows);                \
    }
// The argument must hold no comma outside parentheses: image_simple<1, unsigned char> would reach
// the macro as two arguments.
VELTRIM_ROTATE_BAND_DEFINITIONS(image_simple<1>)
VELTRIM_ROTATE_BAND_DEFINITIONS(image_simple<3>)
VELTRIM_ROTATE_BAND_DEFINITIONS(image_simple<4>)
VELTRIM_ROTATE_BAND_DEFINITIONS(image_freeimage)
VELTRIM_ROTATE_BAND_DEFINITIONS(image_crossbreed)
#undef VELTRIM_ROTATE_BAND_DEFINITIONS

namespace detail
{
// The result keeps the source's width and height at any angle. Only an angle of exactly 0 takes
// the short way out among finite ones; 360 runs through the kernel like any other.
template <typename Impl>
image_unified<Impl> rotated(const image_unified<Impl>& source, float degrees, bool bilinear)
{
    // Widened before multiplying: 40000 by 40000 pixels of 4 bytes are 6.4 billion bytes, more
    // than 32 bits hold.
    const uint64_t bytes = uint64_t(source.width()) * uint64_t(source.height()) * uint64_t(source.bytes_per_pixel());
    timer clock(rotated_signature<Impl>(), true, bytes);
    // A non-finite angle has no turn to make; an empty image nothing to turn.
    if (degrees == 0 || !std::isfinite(degrees) || source.empty())
        return source;
    // same_shape lets 3 bytes a pixel through for image_simple<3>, so this class needs its own
    // narrower check. It comes after the early return, so an angle of 0 hands back the source
    // whatever its depth.
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        require_pixel_depth("rotated", source.bytes_per_pixel(), {1, 4});
    require_argb32(source, "rotated");

    // Every pixel of the target is written below.
    image_unified<Impl> target = detail::unset_image<Impl>(source.width(), source.height(), source.bytes_per_pixel());
    if (target.empty())
        return target;  // the allocation failed (and was reported as the kind reports it)

    // Angle and kernel are settled once, before the bands start, so one image never mixes two
    // kernels.
    const float theta = rotation_radians(degrees);
    const bool use_avx2 = simd_use_avx2();
    // The lambda holds source by reference and target is returned right after, so every band must
    // be finished when this call returns.
    image_threaded_process(target, target.rect(), [&source, theta, bilinear, use_avx2](image_unified<Impl>& image, QRect band) {
        if (use_avx2)
            rotate_band_avx2(image, band, theta, bilinear, source);
        else
            rotate_band_sse2(image, band, theta, bilinear, source);
    });
    return target;
}

// The template's body is in this source file, so other files can link only to the classes listed
// here. A new class needs a line here, a rotated_signature and a pair of band functions.
template image_unified<image_simple<1>> rotated(const image_unified<image_simple<1>>&, float, bool);
template image_unified<image_simple<3>> rotated(const image_unified<image_simple<3>>&, float, bool);
template image_unified<image_simple<4>> rotated(const image_unified<image_simple<4>>&, float, bool);
template image_unified<image_freeimage> rotated(const image_unified<image_freeimage>&, float, bool);
template image_unified<image_crossbreed> rotated(const image_unified<image_crossbreed>&, float, bool);
}  // namespace detail
}  // namespace zev
