/*
 * Keeps a QImage in ARGB32 and gives it value semantics: copying one image_crossbreed to another
 * duplicates the pixels at once, where QImage would share them until a write. Pixels of large
 * images come from block_pool, and QImage's cleanup callback returns the block when its last user
 * is gone. The same callback lets an image read a FreeImage image's pixels without copying, by
 * holding a share of their block. Failed allocations show up as null images, which the
 * constructors and assignments report.
 */
#include "toolkit/image/image_crossbreed.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "toolkit/core/exception.h"
#include "toolkit/image/block_pool.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/out_of_memory.h"

namespace zev
{
namespace
{
// An ARGB32 or null source is returned as it is, sharing its pixels; only other formats cost a
// conversion.
QImage in_argb32(const QImage& source)
{
    if (source.isNull() || source.format() == QImage::Format_ARGB32)
        return source;
    return source.convertToFormat(QImage::Format_ARGB32);
}

void give_back_block(void* block)
{
    block_pool::give_back(block);
}

// ARGB32, pixels unset; a large image's pixels are a recycled block that goes
// back to the pool when the last QImage sharing it lets it go.
QImage fresh_argb32(int width, int height)
{
    // Computed in 64 bits: 40000 x 30000 pixels need 4800000000 bytes, more than an int holds. The
    // width limit below keeps the row length, width x 4, within an int as well.
    const int64_t bytes = int64_t(width) * int64_t(height) * 4;
    if (width <= 0 || height <= 0 || width > INT_MAX / 4 || static_cast<uint64_t>(bytes) < block_pool::image_bytes)
        return QImage(width, height, QImage::Format_ARGB32);
    unsigned char* block = nullptr;
    // Turned into a null image, so the constructor reports it like a failed QImage allocation.
    try
    {
        block = block_pool::take(static_cast<std::size_t>(bytes));
    }
    catch (const std::bad_alloc&)
    {
        return QImage();
    }
    // From here the QImage owns the block through its cleanup callback. If wrapping fails there is
    // no owner, and the block is returned by hand.
    QImage wrapped(block, width, height, width * 4, QImage::Format_ARGB32, give_back_block, block);
    if (wrapped.isNull())
        block_pool::give_back(block);
    return wrapped;
}
}  // namespace

image_crossbreed::image_crossbreed(int width, int height) : QImage(fresh_argb32(width, height))
{
    // Only a size with pixels can fail to be allocated.
    if (isNull() && width > 0 && height > 0)
        show_out_of_memory_message(QSize(width, height));
}

image_crossbreed::image_crossbreed(int width, int height, const pixel_argb& value) : image_crossbreed(width, height)
{
    if (!isNull())
        fill(value.argb());
}

// Unlike a copy of an image_crossbreed, this shares the pixels of an ARGB32 source until one side
// writes.
image_crossbreed::image_crossbreed(const QImage& source)
{
    *this = source;
}

image_crossbreed::image_crossbreed(const image_freeimage& source) : image_crossbreed(source.width(), source.height())
{
    if (isNull())
        return;
    image_freeimage converted;
    // Points at the source itself or, for other depths, at a converted copy, so the source is
    // never altered.
    const image_freeimage* rows = &source;
    if (source.bits_per_pixel() != 32)
    {
        converted = source;
        converted.convert_to_32_bits();
        if (!converted.is_valid())
            throw exception("ERROR: unsupported image conversion.");
        rows = &converted;
    }
    // Both kinds hold the top row first; only the row padding differs.
    const std::size_t row_bytes = static_cast<std::size_t>(width()) * 4;
    for (int y = 0; y < height(); ++y)
        std::memcpy(scanLine(y), rows->scan_line(y), row_bytes);
}

// copy() duplicates the pixels; a null result from an image that was not null means the memory ran
// out.
image_crossbreed::image_crossbreed(const image_crossbreed& other) : QImage(other.copy())
{
    if (isNull() && !other.isNull())
        show_out_of_memory_message(other.size());
}

image_crossbreed& image_crossbreed::operator=(const image_crossbreed& other)
{
    if (this != &other)
    {
        // The copy is complete before the swap, and the old pixels leave with the temporary.
        image_crossbreed copied(other);
        QImage::swap(copied);
    }
    return *this;
}

image_crossbreed::image_crossbreed(image_crossbreed&& other) noexcept : QImage(std::move(static_cast<QImage&>(other)))
{
}

image_crossbreed& image_crossbreed::operator=(image_crossbreed&& other) noexcept
{
    // The old pixels pass to other and are released when it is destroyed or reassigned.
    QImage::swap(other);
    return *this;
}

image_crossbreed& image_crossbreed::operator=(const QImage& source)
{
    // Read before the assignment, since source may be this very object.
    const QRect wanted = source.rect();
    if (source.isNull())
        QImage::operator=(QImage());
    else
        QImage::operator=(in_argb32(source));
    if (rect() != wanted)
        show_out_of_memory_message(size());
    return *this;
}

image_crossbreed::~image_crossbreed() = default;

image_crossbreed image_crossbreed::reading_pixels_of(const image_freeimage& source)
{
    if (!source.is_valid() || source.bits_per_pixel() != 32 || source.width() <= 0 || source.height() <= 0)
        return {};
    // Read-only pixels: QImage copies them before any write.
    const unsigned char* pixels = source.bits();
    // The share keeps the block alive even if source is destroyed first; give_back_block ends it.
    // When no share is granted, the caller gets a null image.
    if (!block_pool::share(pixels))
        return {};
    QImage over(pixels, source.width(), source.height(), source.pitch(), QImage::Format_ARGB32, give_back_block,
                const_cast<unsigned char*>(pixels));
    if (over.isNull())
    {
        block_pool::give_back(const_cast<unsigned char*>(pixels));
        return {};
    }
    image_crossbreed made;
    made.QImage::swap(over);
    return made;
}

bool image_crossbreed::reads_pixels_of(const image_freeimage& source) const
{
    // constBits is used because bits() could detach, and the copied pixels would have another
    // address. Size and row length must match too.
    return !isNull() && source.is_valid() && constBits() == source.bits() && size() == QSize(source.width(), source.height()) &&
           bytesPerLine() == source.pitch();
}

image_access_argb32 image_crossbreed::to_image_access_argb32()
{
    if (isNull())
        return {};
    // bits() first separates the pixels from any QImage sharing them, so writes through the access
    // reach this image alone. The pointer holds only while this image keeps these pixels.
    return {reinterpret_cast<pixel_argb*>(bits()), width(), height(), bytesPerLine()};
}
}  // namespace zev
