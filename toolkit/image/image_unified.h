// The image value every image-handling part of the program passes around: a
// pixel holder (Impl: image_simple<1>, <3>, <4>, image_freeimage or
// image_crossbreed), the tags of the file the image came from and three flags
// about that file. Values own their pixels and copies are deep. Every kind
// holds its top row first; x counts columns from the left, y rows from the top.
//
//   zev::image_unified<zev::image_simple<1>> mask(640, 480, true);  // all 0
//   zev::image_unified<zev::image_crossbreed> shown(photo);  // a FreeImage value's pixels, for Qt
//   for (int y = 0; y < mask.height(); ++y) { auto* row = mask.row(y); ... }
//
// Operations of the value live in one file per family (scale.cpp, rotate.cpp,
// ...); each declares its members below and defines them for the kinds it has.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <lcms2.h>

#include "toolkit/core/assert.h"
#include "toolkit/image/image_crossbreed.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_kind.h"
#include "toolkit/image/image_simple.h"
#include "toolkit/image/pixel.h"
#include "toolkit/metadata/exif_tag_map.h"

namespace zev
{
template <typename Impl>
class image_unified;

namespace detail
{
image_freeimage freeimage_from_crossbreed(const image_crossbreed& source);
void apply_icc_profile(image_freeimage& image, cmsHTRANSFORM transform);
void apply_icc_profile(image_crossbreed& image, cmsHTRANSFORM transform, QRect rect);
void invert(image_simple<1>& image);
}  // namespace detail

// ---- geometry, channels, drawing and row scan: defined in scale.cpp,
// rotate.cpp, translate.cpp, channels.cpp, draw.cpp and row_scan.cpp for the
// kinds named at each member below ----
namespace detail
{
template <typename Impl>
image_unified<Impl> scaled_fast(const image_unified<Impl>& source, int width, int height);
template <typename Impl>
image_unified<Impl> scaled_bilinear(const image_unified<Impl>& source, int width, int height);
template <typename Impl>
image_unified<Impl> rotated(const image_unified<Impl>& source, float degrees, bool bilinear);
template <typename Impl>
image_unified<Impl> scaled_and_translated_fast(const image_unified<Impl>& source, int offset_x, int offset_y,
                                               int width, int height, float step, bool centre);
template <typename Impl, typename Pixel>
image_unified<Impl> translated(const image_unified<Impl>& source, int dx, int dy, const Pixel& fill);
template <typename Impl, typename Pixel>
image_unified<Impl> copy(const image_unified<Impl>& source, int x, int y, int width, int height,
                         const Pixel& fill);
template <typename Impl>
void pack(image_unified<Impl>& image, const image_unified<image_simple<1>>* red,
          const image_unified<image_simple<1>>* green, const image_unified<image_simple<1>>* blue);
template <typename Impl>
void unpack(const image_unified<Impl>& image, image_unified<image_simple<1>>* red,
            image_unified<image_simple<1>>* green, image_unified<image_simple<1>>* blue);
template <typename Impl, typename Pixel>
int fill_polygon(image_unified<Impl>& image, const std::vector<QPoint>& points, const Pixel& value,
                 bool alpha_only);
template <typename Impl, typename Pixel>
void draw_line(image_unified<Impl>& image, int x0, int y0, int x1, int y1, const Pixel& value);
template <typename Impl, typename Pixel>
void draw_stroke(image_unified<Impl>& image, int x0, int y0, int x1, int y1, const Pixel& value, float radius,
                 float hardness, int previous_x, int previous_y, float previous_radius, float previous_hardness);
template <typename Impl>
float centre_line_angle(const image_unified<Impl>& image, QRect rect);
}  // namespace detail

template <typename Impl>
class image_unified
{
    using kind = image_kind<Impl>;
    static constexpr bool is_freeimage = std::is_same_v<Impl, image_freeimage>;
    static constexpr bool is_crossbreed = std::is_same_v<Impl, image_crossbreed>;
    static constexpr bool is_simple1 = std::is_same_v<Impl, image_simple<1>>;
    static constexpr bool is_simple3 = std::is_same_v<Impl, image_simple<3>>;
    static constexpr bool has_four_channels = !is_simple1 && !is_simple3;

public:
    using impl_type = Impl;
    using pixel_type = typename kind::pixel_type;

    // ---- construction ----

    // Empty: no pixels.
    image_unified() = default;

    // width x height with the pixels unset; image_freeimage: 32 bits, every
    // byte 0. A failed allocation throws std::bad_alloc (simple kinds), leaves
    // no bitmap (image_freeimage) or shows the out-of-memory report and leaves
    // a null image (image_crossbreed).
    image_unified(int width, int height) : impl(width, height) {}

    // As above; with fill the pixels are set: 0 for image_simple<1> and <3>,
    // opaque black (0xFF000000) for image_simple<4> and image_crossbreed.
    image_unified(int width, int height, bool fill) : impl(width, height)
    {
        static_assert(!is_freeimage, "a FreeImage value is made filled by its own constructors");
        if (!fill || empty())
            return;
        if constexpr (is_crossbreed)
            impl.fill(0xFF000000u);
        else if constexpr (Impl::channels == 4)
            std::fill_n(impl.data, impl.pixel_count, pixel<4>{{0, 0, 0, 255}});
        else
            std::fill_n(reinterpret_cast<unsigned char*>(impl.data), impl.size_in_bytes(), 0);
    }

    // Wraps a pixel holder; no tags, the flags false.
    explicit image_unified(Impl pixels) : impl(std::move(pixels)) {}

    // The pixels of a FreeImage value in this kind's layout (see
    // image_simple(const image_freeimage&) and, for the Qt-backed kind, a
    // 32-bit copy). No tags, the flags false; the source is not changed.
    template <typename K = Impl, std::enable_if_t<!std::is_same_v<K, image_freeimage>, int> = 0>
    explicit image_unified(const image_freeimage& source) : impl(converted_from(source))
    {
    }
    template <typename K = Impl, std::enable_if_t<!std::is_same_v<K, image_freeimage>, int> = 0>
    explicit image_unified(const image_unified<image_freeimage>& source) : impl(converted_from(source.impl))
    {
    }

    // width x height, each size of 0 or less replaced by 10. Simple kinds leave
    // the pixels unset; the Qt-backed kind is opaque white.
    static image_unified create(int width, int height)
    {
        static_assert(!is_freeimage, "a FreeImage value has no create()");
        width = width > 0 ? width : 10;
        height = height > 0 ? height : 10;
        image_unified result(width, height);
        if constexpr (is_crossbreed)
            if (!result.empty())
                result.impl.fill(0xFFFFFFFFu);
        return result;
    }

    // Deep copies with the tags and the flags. Assignment builds the copy
    // before it lets the old pixels go.
    image_unified(const image_unified&) = default;
    image_unified& operator=(const image_unified&) = default;

    // The pixels and the tags are taken over (the source keeps neither); the
    // flags are copied. A Qt-backed source keeps sharing its pixels with the
    // target (writers detach).
    image_unified(image_unified&& other) noexcept
        : impl(std::move(other.impl)), tags(std::move(other.tags)),
          is_jpeg(other.is_jpeg), is_tiff(other.is_tiff), is_raw(other.is_raw)
    {
        other.tags.clear();
    }
    image_unified& operator=(image_unified&& other) noexcept
    {
        if (this == &other)
            return *this;
        if constexpr (is_crossbreed)
            impl = static_cast<const QImage&>(other.impl);
        else
            impl = std::move(other.impl);
        tags = std::move(other.tags);
        other.tags.clear();
        is_jpeg = other.is_jpeg;
        is_tiff = other.is_tiff;
        is_raw = other.is_raw;
        return *this;
    }

    ~image_unified() = default;

    // FreeImage values: this image becomes one reading source's pixels
    // without a copy (image_freeimage::share_pixels_of), with its tags and
    // flags.
    void share_pixels_of(const image_unified& source)
    {
        static_assert(is_freeimage, "only FreeImage values share their pixels");
        if (this == &source)
            return;
        impl.share_pixels_of(source.impl);
        tags = source.tags;
        is_jpeg = source.is_jpeg;
        is_tiff = source.is_tiff;
        is_raw = source.is_raw;
    }

    // ---- size and layout ----

    int width() const { return kind::width(impl); }
    int height() const { return kind::height(impl); }
    // Bytes per pixel: N for image_simple<N>; 1, 4 or 8 for image_freeimage
    // (0 without a bitmap); 4 for image_crossbreed (0 when null).
    int bytes_per_pixel() const { return kind::bytes_per_pixel(impl); }
    QSize size() const { return QSize(width(), height()); }
    QRect rect() const { return QRect(0, 0, width(), height()); }
    // No pixels: pixel count 0, no bitmap, or a null QImage.
    bool empty() const { return kind::empty(impl); }
    // width x height x bytes per pixel, in 64 bits (row padding not counted).
    int64_t size_in_bytes() const { return static_cast<int64_t>(width()) * height() * bytes_per_pixel(); }
    // Bytes from the start of one row to the next.
    int64_t pitch() const { return kind::pitch(impl); }

    // Row y as bytes, for every kind and depth. The writable form detaches a
    // Qt-backed image's pixels: call it on the owning thread before bands run.
    unsigned char* scan_line(int y) { return kind::scan_line(impl, y); }
    const unsigned char* scan_line(int y) const { return kind::scan_line(impl, y); }

    // Row y as pixels of the kind. FreeImage and Qt-backed values must hold 4
    // bytes per pixel (asserted; check the depth when preparing an operation).
    pixel_type* row(int y)
    {
        check_row_depth();
        return reinterpret_cast<pixel_type*>(scan_line(y));
    }
    const pixel_type* row(int y) const
    {
        check_row_depth();
        return reinterpret_cast<const pixel_type*>(scan_line(y));
    }

    // ---- FreeImage values ----

    // Hands the bitmap to the caller, who frees it (FreeImage_Unload); the
    // value is left empty, its tags and flags unchanged.
    template <typename K = Impl, std::enable_if_t<std::is_same_v<K, image_freeimage>, int> = 0>
    FIBITMAP* release_bitmap() noexcept
    {
        return impl.release_bitmap();
    }

    // ---- Qt-backed values ----

    // Makes the image null; the tags and the flags stay.
    void reset()
    {
        static_assert(is_crossbreed, "reset() is for Qt-backed values");
        impl = QImage();
    }

    // A 32-bit FreeImage copy of the pixels, without the tags and the flags.
    image_unified<image_freeimage> to_freeimage() const
    {
        static_assert(is_crossbreed, "to_freeimage() is for Qt-backed values");
        return image_unified<image_freeimage>(detail::freeimage_from_crossbreed(impl));
    }

    // width x height: at the image's own size a deep copy with the tags and
    // the flags, otherwise scaled_bilinear (no tags, the flags false).
    image_unified scaled(int width, int height) const
    {
        static_assert(is_crossbreed, "scaled() is for Qt-backed values");
        if (width == this->width() && height == this->height())
            return *this;
        return scaled_bilinear(width, height);
    }

    // ---- loading (load.cpp, load_png_data.cpp) ----

    // Loads a photo: the file's tags through ExifTool, the pixels through the
    // kind, then upright by its "Orientation" tag and, for camera RAW files,
    // developed with gamma and black and white points. is_jpeg, is_tiff and
    // is_raw follow the file's suffix. A path beginning with ":" (a resource)
    // or skip_metadata loads only the pixels: the tags stay as they are and
    // is_raw is false, so nothing is developed.
    // flag is handed to the kind's file constructor. True when pixels were read.
    // With read (FreeImage photos), the identity of the file the pixels were
    // decoded from and the fingerprint of the bytes decoded; no fingerprint
    // when the file changed while it was read or when the tags were read from
    // another file than the pixels (its path led elsewhere or its stamps
    // changed between the two reads): the caller reads it again.
    template <typename K = Impl, std::enable_if_t<std::is_same_v<K, image_freeimage>, int> = 0>
    image_unified(const QString& path, bool skip_metadata, bool flag, bool correct_orientation)
    {
        load(path, skip_metadata, flag, correct_orientation);
    }
    // With tags_provisional, while ExifTool is still loading (its first
    // answer not come), a JPEG is read with the tags it tells itself
    // (zev::read_own_tags), and *tags_provisional says so: the caller
    // compares ExifTool's tags later (zev::tags_decide_alike).
    bool load(const QString& path, bool skip_metadata, bool flag, bool correct_orientation,
              picture_identity* read = nullptr, bool* tags_provisional = nullptr);

    // Decodes a whole fast-PNG file held in memory into the image (4 channels
    // in the kind's byte order; grey for image_simple<1>, red, green, blue for
    // image_simple<3>). A FreeImage value loses its profile and transforms.
    // Empty or undecodable data leaves the image untouched and gives false.
    bool load_png_data(const unsigned char* data, int64_t size);

    // ---- orientation (orientation.cpp) ----

    // Turns or mirrors the image in place: 2 mirror left-right, 3 half turn,
    // 4 mirror top-bottom, 5 transpose, 6 quarter turn counter-clockwise,
    // 7 transverse, 8 quarter turn clockwise; any other code changes nothing.
    // Pixels move whole at the image's own depth; the tags, the flags and a
    // FreeImage value's embedded profile stay.
    void correct_orientation(int code);

    // ---- tone (tone.cpp, fill.cpp) ----

    // Every colour value v becomes v_max x (v / v_max)^exponent through a
    // table; alpha stays. 1, 4 and 8 bytes per pixel; other depths print one
    // line and change nothing.
    void gamma(float exponent);
    // Stretches the colour values so that percent % of the pixels turn full
    // black and as many full white; alpha stays. 4 and 8 bytes per pixel;
    // other depths, and a white point not above the black point, print one
    // line and change nothing.
    void adjust_black_white(float percent);
    // Every pixel becomes value. A FreeImage value takes it at its own depth:
    // as is at 4 bytes per pixel, each channel x 257 at 8 (red, green, blue,
    // alpha words), (blue + green + red) / 3 at 1; other depths are refused
    // with a zev::exception.
    void fill(const pixel_type& value);
    // Every value v of a one-channel image becomes 255 - v.
    void invert()
    {
        static_assert(std::is_same_v<Impl, image_simple<1>>, "invert() is for one-channel images");
        detail::invert(impl);
    }

    // ---- saving (toolkit/files/image_save.cpp: link zev_files) ----

    // Writes the pixels in the way of the kind (the simple and Qt-backed kinds
    // through Qt's writer, the FreeImage kind through image_freeimage::save),
    // replacing the file only when it is complete, then brings its tags up to
    // date: the size tags always, "Orientation#" 1 with reset_orientation, and
    // the image's own tags (filtered) with copy_tags; skip_tags writes none.
    // The tags are written in place, so nothing is left beside the file, and a
    // "<path>_original" already there (a backup the user's own tag edit left)
    // is kept. True when the pixels were written;
    // a failed tag update is logged and does not change the result.
    bool save(const QString& path, const QString& format, int quality, int mode, bool copy_tags,
              bool reset_orientation, bool skip_tags) const;
    template <typename K = Impl, std::enable_if_t<std::is_same_v<K, image_freeimage>, int> = 0>
    bool save(const QString& path, int quality, int mode, bool copy_tags, bool reset_orientation,
              bool skip_tags) const
    {
        return save(path, QString(), quality, mode, copy_tags, reset_orientation, skip_tags);
    }

    // The pixels as a PNG file in memory (the fast encoder, no profile): a
    // malloc block the caller frees, and its length; {nullptr, 0} for an image
    // without pixels or of a depth PNG cannot hold here (8-byte FreeImage).
    struct encoded_bytes
    {
        unsigned char* data = nullptr;
        std::size_t size = 0;
    };
    encoded_bytes encode_png() const;

    // ---- colour ----

    // Converts the pixels in place through an 8-bit BGRA transform: the whole
    // image (FreeImage values, 4 bytes per pixel), or the part of rect inside
    // the image (Qt-backed values). A null transform is reported on standard
    // error and changes nothing; a transform of another pixel size is refused
    // with a zev::exception.
    void apply_icc_profile(cmsHTRANSFORM transform)
    {
        static_assert(is_freeimage, "Qt-backed values convert a rectangle: apply_icc_profile(transform, rect)");
        detail::apply_icc_profile(impl, transform);
    }
    void apply_icc_profile(cmsHTRANSFORM transform, QRect rect)
    {
        static_assert(is_crossbreed, "FreeImage values convert as a whole: apply_icc_profile(transform)");
        detail::apply_icc_profile(impl, transform, rect);
    }

    // ---- geometry, channels, drawing and row scan ----
    // Operations that build a new image return it without tags, with the flags
    // false and (FreeImage) without a profile, unless they return a copy.
    // Depths an operation has no kernel for are refused with a zev::exception
    // ("ERROR: ...") before any pixel is touched.

    // FreeImage values: a blank width x height image (sizes below 1: 10) of
    // 1 byte per pixel (grey 0) or, for any other value, 32 bits (all 0).
    template <typename K = Impl, std::enable_if_t<std::is_same_v<K, image_freeimage>, int> = 0>
    image_unified(int width, int height, int bytes_per_pixel)
        : impl(bytes_per_pixel == 1 ? image_freeimage(width > 0 ? width : 10, height > 0 ? height : 10, pixel_w{{0}})
                                    : image_freeimage(width > 0 ? width : 10, height > 0 ? height : 10))
    {
    }

    // Nearest-neighbour resize to width x height (below 1: 1, FreeImage 10).
    // Not for image_simple<3>; FreeImage values of 1 or 4 bytes per pixel.
    image_unified scaled_fast(int width, int height) const
    {
        static_assert(!is_simple3, "image_simple<3> has no scaling");
        return detail::scaled_fast(*this, width, height);
    }
    // Bilinear when growing in either direction, area averaging otherwise;
    // sizes below 1 become 10. 1 or 4 bytes per pixel.
    image_unified scaled_bilinear(int width, int height) const
    {
        static_assert(!is_simple3, "image_simple<3> has no scaling");
        return detail::scaled_bilinear(*this, width, height);
    }
    // Turned clockwise by degrees about (width / 2, height / 2), same size;
    // uncovered pixels repeat the nearest edge pixel. 0 or a non-finite angle
    // gives a copy. FreeImage values of 1 or 4 bytes per pixel.
    image_unified rotated(float degrees, bool bilinear) const { return detail::rotated(*this, degrees, bilinear); }
    // Result pixel (x, y) shows source (x * step + offset_x, y * step + offset_y),
    // 0 outside the source. Sizes below 1 become 2 (FreeImage: 10, and centre
    // puts the source's middle at the result's middle).
    image_unified scaled_and_translated_fast(int offset_x, int offset_y, int width, int height, float step,
                                             bool centre) const
    {
        static_assert(!is_simple3, "image_simple<3> has no scaled_and_translated_fast");
        return detail::scaled_and_translated_fast(*this, offset_x, offset_y, width, height, step, centre);
    }
    // The content shifted left by dx and down by dy; uncovered pixels are fill.
    image_unified translated(int dx, int dy, const pixel_type& fill) const
    {
        return detail::translated(*this, dx, dy, fill);
    }
    // The window of width x height at (x, y) (sizes below 1: the source's);
    // pixels outside the source are fill. FreeImage results are 32-bit.
    image_unified copy(int x, int y, int width, int height, const pixel_type& fill) const
    {
        static_assert(is_simple1 || is_freeimage || is_crossbreed, "copy() is for image_simple<1>, FreeImage and Qt-backed values");
        return detail::copy(*this, x, y, width, height, fill);
    }

    // The image becomes red's size, every pixel (blue, green, red, alpha) =
    // (blue plane, green plane, red plane, 255); a plane of another size than
    // red leaves its channel 0.
    void pack(const image_unified<image_simple<1>>& red, const image_unified<image_simple<1>>& green)
    {
        static_assert(has_four_channels, "pack() is for four-channel kinds");
        detail::pack(*this, &red, &green, nullptr);
    }
    void pack(const image_unified<image_simple<1>>& red, const image_unified<image_simple<1>>& green,
              const image_unified<image_simple<1>>& blue)
    {
        static_assert(has_four_channels, "pack() is for four-channel kinds");
        detail::pack(*this, &red, &green, &blue);
    }
    // The colour channels into planes of the image's size; a one-byte image
    // gives its grey to red and zeros to the others. Below 8 bits per pixel
    // the planes stay as they are.
    void unpack_rgb(image_unified<image_simple<1>>& red, image_unified<image_simple<1>>& green,
                    image_unified<image_simple<1>>& blue) const
    {
        static_assert(has_four_channels, "unpack_rgb() is for four-channel kinds");
        detail::unpack(*this, &red, &green, &blue);
    }
    void unpack_rg(image_unified<image_simple<1>>& red, image_unified<image_simple<1>>& green) const
    {
        static_assert(has_four_channels, "unpack_rg() is for four-channel kinds");
        detail::unpack(*this, &red, &green, nullptr);
    }

    // Drawing, on the calling thread; coordinates outside the image are cut
    // away. Four-byte kinds only: FreeImage values must hold 4 bytes per pixel.
    // Fills the polygon (even-odd rule) with value, or only its alpha byte;
    // returns the number of pixels written.
    int fill_polygon(const std::vector<QPoint>& points, const pixel_type& value, bool alpha_only = false)
    {
        return detail::fill_polygon(*this, points, value, alpha_only);
    }
    // A one-pixel line, both ends included.
    void draw_line(int x0, int y0, int x1, int y1, const pixel_type& value)
    {
        detail::draw_line(*this, x0, y0, x1, y1, value);
    }
    // A soft brush segment: full weight up to hardness x radius from the
    // segment, falling to 0 at radius. previous_x/y is where the stroke's
    // previous segment began (0, 0: none), so the joint is not painted twice;
    // a negative previous radius or hardness stands for this one's.
    void draw_stroke(int x0, int y0, int x1, int y1, const pixel_type& value, float radius, float hardness,
                     int previous_x = 0, int previous_y = 0, float previous_radius = -1, float previous_hardness = -1)
    {
        detail::draw_stroke(*this, x0, y0, x1, y1, value, radius, hardness, previous_x, previous_y,
                            previous_radius, previous_hardness);
    }
    // One draw_stroke per pair of consecutive points (and back to the first
    // when closed), each without joint compensation.
    void draw_polyline(const std::vector<QPoint>& points, const pixel_type& value, float radius, float hardness,
                       bool closed)
    {
        if (points.size() < 2)
            return;
        for (std::size_t k = 1; k < points.size(); ++k)
            draw_stroke(points[k - 1].x(), points[k - 1].y(), points[k].x(), points[k].y(), value, radius, hardness);
        if (closed)
            draw_stroke(points.back().x(), points.back().y(), points.front().x(), points.front().y(), value, radius,
                        hardness);
    }

    // The lean of the set region from the vertical, in degrees (positive:
    // the middle moves right going down), from every 15th row of rect (null:
    // the whole image). 0 when no row has a set pixel.
    float centre_line_angle(QRect rect = QRect()) const { return detail::centre_line_angle(*this, rect); }

    // ---- filters: defined in toolkit/filters/ (link zev_filters) ----

    // In place; a radius of 0 or less changes nothing. Depths an operation
    // has no kernel for throw zev::exception with an "ERROR: " text before
    // any pixel changes; radii above zev::max_filter_radius are refused.
    // Box blur of the (2r + 1)-pixel square window, each pass switchable:
    // image_simple<1> and <4>; FreeImage values of 1 or 4 bytes per pixel;
    // Qt-backed values (4; 1 is left as it is).
    void blur_box(int radius, bool rows = true, bool columns = true);
    // Feathers the alpha (one-byte images: the values) inward beside
    // transparent pixels: image_simple<1> and <4>, FreeImage values of 1 or 4
    // bytes per pixel, Qt-backed values (4; 1 is left as it is).
    void blur_transparent_adjacent(int radius);
    // Clears every pixel within the radius of a 0: image_simple<1> and 8-bit
    // FreeImage values. Four-byte kinds throw for every radius above 0.
    void shrink_from_transparent(int radius);
    // The artificial drop shadow of toolkit/filters/shadow_artificial.h on a
    // four-byte image; asserts "bytes_per_pixel()==4" first (image_simple<1>
    // always fails it).
    void shadow_artificial(float strength, float shadow_blur, float mask_blur, float vertical_offset,
                           float mask_spread);
    // Tent-kernel blur (weights r + 1 - |i|, both directions, each pass
    // rounded down) of every byte of every pixel, on the calling thread: all
    // kinds; FreeImage values of 1, 3 or 4 bytes per pixel. Prints its time.
    void blur(int radius);

    // ---- members ----

    Impl impl;
    exif_tag_map tags;  // empty unless a loader filled it
    bool is_jpeg = false;  // read from a ".jpg" or ".jpeg" file
    bool is_tiff = false;  // read from a ".tif" or ".tiff" file
    bool is_raw = false;   // read from a camera RAW file

private:
    static Impl converted_from(const image_freeimage& source) { return Impl(source); }

    void check_row_depth() const
    {
        if constexpr (is_freeimage || is_crossbreed)
            ZEV_ASSERT(bytes_per_pixel()==4);
    }
};

// Qt-backed copies: of a four-channel simple image's bytes (blue, green, red,
// alpha), or of a QImage (converted to ARGB32 when in another format). No
// tags, the flags false.
image_unified<image_crossbreed> to_crossbreed(const image_simple<4>& source);
image_unified<image_crossbreed> to_crossbreed(const QImage& source);
}  // namespace zev
