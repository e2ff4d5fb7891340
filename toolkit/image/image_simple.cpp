/*
 * Fills a simple image either from a file decoded through Qt or from a FreeImage bitmap. The file
 * path turns every picture into four-byte pixels first, then reduces each one to N channels. The
 * bitmap path copies rows directly when the depth already matches; otherwise it converts a private
 * copy and takes its rows over by move assignment. Both start from the empty 0 x 0 state, which is
 * what remains when there is nothing to read.
 */
#include "toolkit/image/image_simple.h"

#include <cstring>

#include <QImage>

#include "toolkit/core/exception.h"
#include "toolkit/image/image.h"
#include "toolkit/image/image_freeimage.h"

namespace zev
{
namespace
{
// Copies the first width x N bytes of every scan line.
template <int N>
void copy_rows(image_simple<N>& target, const image_freeimage& source)
{
    // Rows are copied one by one because FreeImage pads them to 4 bytes: at width 5 and N = 3, 15
    // of 16 bytes are taken.
    const std::size_t row_bytes = static_cast<std::size_t>(target.width) * N;
    for (int y = 0; y < target.height; ++y)
        std::memcpy(target.row(y), source.scan_line(y), row_bytes);
}

// The depth-converted copy that a constructor reads when the source's depth
// is not its own; a conversion FreeImage cannot do is refused, not copied.
template <int N>
image_simple<N> from_converted(image_freeimage converted)
{
    if (!converted.is_valid())
        throw exception("ERROR: unsupported image conversion.");
    image_simple<N> result(converted.width(), converted.height());
    copy_rows(result, converted);
    return result;
}
}  // namespace

template <int N, typename T>
image_simple<N, T>::image_simple(const QString& path, bool, const exif_tag_map&)
{
    image file(path.trimmed());
    const QImage& read = file.qimage();
    if (read.isNull())
        return;
    // On a little-endian machine each ARGB32 pixel lies in memory as blue, green, red, alpha, the
    // order the indices below rely on.
    const QImage argb = read.convertToFormat(QImage::Format_ARGB32);
    allocate(argb.width(), argb.height());
    for (int y = 0; y < height; ++y)
    {
        const unsigned char* source = argb.constScanLine(y);
        unsigned char* target = reinterpret_cast<unsigned char*>(row(y));
        for (int x = 0; x < width; ++x, source += 4, target += N)
        {
            if constexpr (N == 1)
            {
                // The sum is formed as int, so it cannot wrap; division rounds down: 10, 20, 31
                // give 61 / 3 = 20.
                target[0] = static_cast<unsigned char>((source[0] + source[1] + source[2]) / 3);
            }
            else if constexpr (N == 3)
            {
                target[0] = source[2];
                target[1] = source[1];
                target[2] = source[0];
            }
            else
            {
                std::memcpy(target, source, 4);
            }
        }
    }
}

template <int N, typename T>
image_simple<N, T>::image_simple(const image_freeimage& source)
{
    if (source.bitmap() == nullptr)
        return;
    if (source.bits_per_pixel() == N * 8)
    {
        allocate(source.width(), source.height());
        copy_rows(*this, source);
        return;
    }
    if constexpr (N == 3)
    {
        throw exception("ERROR: unsupported image conversion.");
    }
    else
    {
        // The conversions work in place, hence the copy.
        image_freeimage converted(source);
        if constexpr (N == 1)
            converted.convert_to_8_bits();
        else
            converted.convert_to_32_bits();
        *this = from_converted<N>(std::move(converted));
    }
}

// The constructor bodies are visible only here, so another N or T would compile elsewhere but fail
// to link.
template image_simple<1>::image_simple(const QString&, bool, const exif_tag_map&);
template image_simple<3>::image_simple(const QString&, bool, const exif_tag_map&);
template image_simple<4>::image_simple(const QString&, bool, const exif_tag_map&);
template image_simple<1>::image_simple(const image_freeimage&);
template image_simple<3>::image_simple(const image_freeimage&);
template image_simple<4>::image_simple(const image_freeimage&);
}  // namespace zev
