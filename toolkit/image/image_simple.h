// The pixel holder of the simple image kinds: width x height pixels of N
// channels in one 16-byte aligned block, top row first, rows without gaps,
// channels interleaved, with at least 16 zeroed spare bytes after the last
// pixel (see aligned_buffer.h). Masks and edit planes are image_simple<1>.
// Copies are deep; a failed allocation throws std::bad_alloc.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include <QString>

#include "toolkit/image/aligned_buffer.h"
#include "toolkit/image/pixel.h"
#include "toolkit/metadata/exif_tag_map.h"

namespace zev
{
class image_freeimage;

template <int N, typename T = unsigned char>
class image_simple
{
    static_assert(N == 1 || N == 3 || N == 4, "simple images have 1, 3 or 4 channels");

public:
    using pixel_type = pixel<N, T>;
    static constexpr int channels = N;

    image_simple() noexcept = default;

    // The pixels are left unset. Throws std::bad_alloc (std::bad_array_new_length
    // for a negative or unrepresentable size).
    image_simple(int image_width, int image_height) { allocate(image_width, image_height); }

    // Every channel of every pixel is value.
    image_simple(int image_width, int image_height, T value) : image_simple(image_width, image_height)
    {
        std::fill_n(reinterpret_cast<T*>(data), pixel_count * N, value);
    }

    // Reads the file through Qt (surrounding blanks of the path ignored) and
    // converts it: N = 1 the average of red, green and blue; N = 3 red, green,
    // blue; N = 4 blue, green, red, alpha. An unreadable file gives an empty
    // image without a message. flag and tags are not used.
    image_simple(const QString& path, bool flag, const exif_tag_map& tags);

    // Rows of a FreeImage bitmap, in its byte order: N = 1 from 1 byte per pixel
    // (other depths through a grey copy), N = 3 only from 3 bytes per pixel
    // (zev::exception "ERROR: unsupported image conversion." otherwise), N = 4
    // from 4 bytes per pixel (other depths through a 32-bit copy). The source
    // is never changed.
    explicit image_simple(const image_freeimage& source);

    image_simple(const image_simple& other) : image_simple(other.width, other.height)
    {
        if (pixel_count > 0)
            std::memcpy(data, other.data, static_cast<std::size_t>(size_in_bytes()));
    }

    image_simple(image_simple&& other) noexcept { swap(other); }

    // Reuses the block when the pixel count matches; otherwise copies into a
    // new block first and only then lets the old one go.
    image_simple& operator=(const image_simple& other)
    {
        if (this == &other)
            return *this;
        if (buffer != nullptr && pixel_count == other.pixel_count)
        {
            width = other.width;
            height = other.height;
            std::memcpy(data, other.data, static_cast<std::size_t>(size_in_bytes()));
            return *this;
        }
        image_simple copy(other);
        swap(copy);
        return *this;
    }

    // The source is left without pixels (0 x 0).
    image_simple& operator=(image_simple&& other) noexcept
    {
        image_simple taken(std::move(other));
        swap(taken);
        return *this;
    }

    ~image_simple() { free_aligned(buffer); }

    void swap(image_simple& other) noexcept
    {
        std::swap(width, other.width);
        std::swap(height, other.height);
        std::swap(buffer, other.buffer);
        std::swap(data, other.data);
        std::swap(pixel_count, other.pixel_count);
    }

    pixel_type* row(int y) const { return data + static_cast<int64_t>(y) * width; }
    int64_t size_in_bytes() const { return pixel_count * static_cast<int64_t>(sizeof(pixel_type)); }

    // The plain views the SIMD kernels take.
    template <int M = N, std::enable_if_t<M == 4, int> = 0>
    image_access_argb32 to_image_access_argb32() const
    {
        return {reinterpret_cast<pixel_argb*>(data), data ? width : 0, data ? height : 0, data ? int64_t(width) * 4 : 0};
    }
    template <int M = N, std::enable_if_t<M == 1, int> = 0>
    image_access_w8 to_image_access_w8() const
    {
        return {data, data ? width : 0, data ? height : 0, data ? int64_t(width) : 0};
    }

    int width = 0;
    int height = 0;
    void* buffer = nullptr;  // the allocation, owned; null when empty
    pixel_type* data = nullptr;  // the first pixel, 16-byte aligned
    int64_t pixel_count = 0;  // width x height in 64 bits

private:
    void allocate(int image_width, int image_height)
    {
        if (image_width < 0 || image_height < 0)
            throw std::bad_array_new_length();
        const int64_t count = static_cast<int64_t>(image_width) * image_height;
        const aligned_allocation allocation = allocate_aligned(count, sizeof(pixel_type));
        width = image_width;
        height = image_height;
        buffer = allocation.buffer;
        data = static_cast<pixel_type*>(allocation.data);
        pixel_count = count;
    }
};

template <int N, typename T>
void swap(image_simple<N, T>& a, image_simple<N, T>& b) noexcept
{
    a.swap(b);
}
}  // namespace zev
