#include "toolkit/filters/shadow_artificial.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>

#include <QRect>

#include "toolkit/core/thread_pool.h"
#include "toolkit/core/timer.h"
#include "toolkit/filters/blur_box.h"
#include "toolkit/filters/filter_kernels_impl.h"
#include "toolkit/filters/filter_radius.h"
#include "toolkit/image/image_threaded_process.h"

namespace zev
{
namespace
{
using filter_kernels::kernel_set;
using mask_image = image_unified<image_simple<1>>;

// The two side-by-side tasks of one call report here; the caller waits for
// exactly its own tasks, whatever else the pool runs, and receives the first
// exception either of them threw.
class task_completion
{
public:
    explicit task_completion(int tasks) : remaining(tasks) {}

    void finished(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (error && !first_error)
            first_error = error;
        if (--remaining == 0)
            condition.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return remaining == 0; });
        if (first_error)
            std::rethrow_exception(first_error);
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    int remaining;
    std::exception_ptr first_error;
};

// Two workers per build, made by the build's first call.
thread_pool<void>& shadow_pool(const kernel_set& kernels)
{
    if (&kernels == &filter_kernels::avx2_kernels)
    {
        static thread_pool<void> avx2_pool(2);
        return avx2_pool;
    }
    static thread_pool<void> sse2_pool(2);
    return sse2_pool;
}

// trunc(longer_side x fraction) as a radius: 0 for NaN and negative values,
// at most max_filter_radius.
int radius_of(int longer_side, float fraction)
{
    const float pixels = static_cast<float>(longer_side) * fraction;
    if (!(pixels >= 1.0f))
        return 0;
    if (pixels >= static_cast<float>(max_filter_radius))
        return max_filter_radius;
    return static_cast<int>(pixels);
}

// trunc(longer_side x fraction) as a row offset, limited to +-(height) (every
// larger shift leaves the mask empty as well); NaN gives 0.
int offset_of(int longer_side, float fraction, int height)
{
    const float rows = static_cast<float>(longer_side) * fraction;
    if (!(rows == rows))
        return 0;
    if (rows >= static_cast<float>(height))
        return height;
    if (rows <= -static_cast<float>(height))
        return -height;
    return static_cast<int>(rows);
}

int32_t checkpoint_bytes(int64_t bytes)
{
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

void blur_mask(mask_image& mask, int radius, bool columns)
{
    blur_box_bpp1(mask, radius, true, columns);
}

void cast_shadow(image_access<pixel_argb> image, float strength, float shadow_blur, float mask_blur,
                 float vertical_offset, float mask_spread, const kernel_set& kernels)
{
    if (!(strength > 0.0f) || image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    const int width = image.width;
    const int height = image.height;
    const int64_t count = image.pixel_count();
    const int longer_side = std::max(width, height);
    const int32_t bytes4 = checkpoint_bytes(4 * count);

    timer total("shadow_artificial", true, static_cast<uint64_t>(4 * count));
    mask_image shadow(width, height);
    total.checkpoint("alloc");

    const QRect area(0, 0, width, height);
    // Row bands over gapless rows: pixels [top x width, (bottom + 1) x width).
    const auto in_bands = [&](const std::function<void(int64_t, int64_t)>& pass) {
        image_threaded_process<image_simple<1>>(area, [&](QRect band) {
            pass(static_cast<int64_t>(band.top()) * width, static_cast<int64_t>(band.bottom() + 1) * width);
        });
    };
    // A one-pass blur hands its image a new buffer: take the pixel pointers
    // afresh after every blur.
    const auto bytes_of = [](mask_image& plane) { return reinterpret_cast<unsigned char*>(plane.impl.data); };
    // The image's rows may be followed by padding, the planes' never are:
    // over such rows the kernels go a row at a time.
    const auto over_image = [&](const std::function<void(pixel_argb*, unsigned char*, int64_t, int64_t)>& pass,
                                mask_image& plane) {
        if (image.contiguous())
        {
            in_bands([&](int64_t begin, int64_t end) { pass(image.data, bytes_of(plane), begin, end); });
            return;
        }
        image_threaded_process<image_simple<1>>(area, [&](QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y)
                pass(image.row(y), bytes_of(plane) + static_cast<int64_t>(y) * width, 0, width);
        });
    };
    over_image([&](pixel_argb* pixels, unsigned char* alpha, int64_t begin, int64_t end) {
        kernels.shadow_alpha(pixels, alpha, begin, end);
    }, shadow);
    total.checkpoint("copy alpha to create shadow image", bytes4);

    // The mask: the alpha moved up by offset rows (down when negative).
    const int offset = offset_of(longer_side, vertical_offset, height);
    mask_image mask(width, height);
    for (int y = 0; y < height; ++y)
    {
        const int from = y + offset;
        unsigned char* row = bytes_of(mask) + static_cast<int64_t>(y) * width;
        if (from >= 0 && from < height)
            std::memcpy(row, bytes_of(shadow) + static_cast<int64_t>(from) * width, static_cast<std::size_t>(width));
        else
            std::memset(row, 0, static_cast<std::size_t>(width));
    }
    total.checkpoint("copy shifted mask", bytes4);

    // The two series of blurs run side by side, each itself cut into bands.
    const int spread = radius_of(longer_side, mask_spread);
    const int mask_radius = radius_of(longer_side, mask_blur);
    const int shadow_radius = radius_of(longer_side, shadow_blur);
    task_completion completion(2);
    const auto mask_task = [&](zev::thread&) {
        std::exception_ptr error;
        try
        {
            timer sub("artificial shadow sub timer mask", true, static_cast<uint64_t>(4 * count));
            if (spread > 0)
                blur_mask(mask, spread, false);
            sub.checkpoint("blur mask rows only", checkpoint_bytes(2 * count));
            kernels.shadow_threshold(bytes_of(mask), 0, count);
            sub.checkpoint("mask threshold", checkpoint_bytes(count));
            if (mask_radius > 0)
                for (int i = 0; i < 3; ++i)
                    blur_mask(mask, mask_radius, true);
            sub.checkpoint("blur mask", checkpoint_bytes(12 * count));
        }
        catch (...)
        {
            error = std::current_exception();
        }
        completion.finished(error);
    };
    const auto shadow_task = [&](zev::thread&) {
        std::exception_ptr error;
        try
        {
            timer sub("artificial shadow sub timer shadow", true, static_cast<uint64_t>(4 * count));
            if (shadow_radius > 0)
                for (int i = 0; i < 2; ++i)
                    blur_mask(shadow, shadow_radius, true);
            sub.checkpoint("blur shadow", checkpoint_bytes(8 * count));
            in_bands([&](int64_t begin, int64_t end) { kernels.shadow_strength(bytes_of(shadow), begin, end, strength); });
            sub.checkpoint("shadow strength", checkpoint_bytes(count));
            if (shadow_radius > 0)
                blur_mask(shadow, shadow_radius, true);
            sub.checkpoint("blur shadow", bytes4);
        }
        catch (...)
        {
            error = std::current_exception();
        }
        completion.finished(error);
    };
    // The tasks use this frame's images: whatever happens, wait for every
    // task that was queued before leaving it.
    int queued = 0;
    try
    {
        thread_pool<void>& pool = shadow_pool(kernels);
        pool.push(mask_task);
        ++queued;
        pool.push(shadow_task);
        ++queued;
    }
    catch (...)
    {
        for (; queued < 2; ++queued)
            completion.finished(std::current_exception());
    }
    completion.wait();
    total.checkpoint("blur shadow and mask");

    in_bands([&](int64_t begin, int64_t end) { kernels.shadow_combine(bytes_of(shadow), bytes_of(mask), begin, end); });
    total.checkpoint("combine shadow image with the mask", checkpoint_bytes(2 * count));
    over_image([&](pixel_argb* pixels, unsigned char* values, int64_t begin, int64_t end) {
        kernels.shadow_apply(pixels, values, begin, end);
    }, shadow);
    total.checkpoint("apply shadow to image", bytes4);
}
}  // namespace

void shadow_artificial_sse2(image_access<pixel_argb> image, float strength, float shadow_blur, float mask_blur,
                            float vertical_offset, float mask_spread)
{
    cast_shadow(image, strength, shadow_blur, mask_blur, vertical_offset, mask_spread, filter_kernels::sse2_kernels);
}

void shadow_artificial_avx2(image_access<pixel_argb> image, float strength, float shadow_blur, float mask_blur,
                            float vertical_offset, float mask_spread)
{
    cast_shadow(image, strength, shadow_blur, mask_blur, vertical_offset, mask_spread, filter_kernels::avx2_kernels);
}
}  // namespace zev
