// The Qt-backed image kind: the pixels are a QImage in Format_ARGB32 (or a
// null QImage), for what Qt draws or shows. Copies are deep; assigning a
// QImage shares its pixels in Qt's way, so whoever writes through a pixel
// pointer detaches first (scan_line() does; QImage::bits() const does not).
// An allocation that fails shows the out-of-memory report and leaves a null
// image.
#pragma once

#include <QImage>

#include "toolkit/image/pixel.h"

namespace zev
{
class image_freeimage;

class image_crossbreed : public QImage
{
public:
    image_crossbreed() = default;
    // ARGB32, pixels unset.
    image_crossbreed(int width, int height);
    // ARGB32, every pixel value.
    image_crossbreed(int width, int height, const pixel_argb& value);
    // Takes the pixels as Qt shares them; other formats are converted to ARGB32.
    explicit image_crossbreed(const QImage& source);
    // The same pixels as the FreeImage image, through a 32-bit copy when it has
    // another depth (zev::exception "ERROR: unsupported image conversion."
    // when that fails). An empty source gives a null image.
    explicit image_crossbreed(const image_freeimage& source);

    image_crossbreed(const image_crossbreed& other);
    image_crossbreed& operator=(const image_crossbreed& other);
    image_crossbreed(image_crossbreed&& other) noexcept;
    image_crossbreed& operator=(image_crossbreed&& other) noexcept;
    // Shares the source's pixels (a null source makes the image null); a
    // source in another format is converted to ARGB32. Reports when the
    // image's size then differs from the source's (the conversion failed).
    image_crossbreed& operator=(const QImage& source);
    ~image_crossbreed() override;

    // An image over a 32-bit FreeImage image's own pixels (top row first),
    // without a copy, for reading: it holds their block of the block pool
    // until the last QImage sharing them lets them go, and writing through it
    // (scan_line(), bits()) detaches to a copy first, so the source never
    // changes. Null when the pixels are no block of the pool or not 32 bits.
    static image_crossbreed reading_pixels_of(const image_freeimage& source);
    // Whether this image reads the FreeImage image's pixels where they lie.
    bool reads_pixels_of(const image_freeimage& source) const;

    int bytes_per_pixel() const { return depth() / 8; }

    // Row y for writing: detaches the pixels from any other image first. Call
    // it (or detach()) on the calling thread before bands start, never first
    // inside a band.
    pixel_argb* scan_line(int y) { return reinterpret_cast<pixel_argb*>(scanLine(y)); }
    const pixel_argb* scan_line(int y) const { return reinterpret_cast<const pixel_argb*>(constScanLine(y)); }

    // The view for the kernels, detached; the null view for a null image.
    image_access_argb32 to_image_access_argb32();
};
}  // namespace zev
