// Band-parallel image passes. The area is cut into horizontal bands (runs of
// rows) or, by_columns, vertical bands (runs of columns); the band function
// runs once per non-empty band on a pool worker and the call returns when all
// of them are done. The band count is N when N is 1 or more, else the named
// parameter "custom_core_count" (default: the hardware thread count, at least
// 1), read at every call. Each kind (and N) has its own pool, made by its
// first call that reaches a pool, with that call's band count. A single band,
// or an area of fewer than detail::pixels_for_workers pixels, runs on the
// calling thread: waking the workers would cost more than the work itself.
//
// A band function writes only inside its band, never calls the same kind's
// image_threaded_process again (it would wait for its own pool), and should
// not throw: when one does, the other bands still run and the call rethrows
// the first exception afterwards. Depths and sizes are checked by the caller
// before the bands start; Qt-backed images are detached on the calling thread
// here, so no band ever detaches.
//
//   zev::image_threaded_process(mask, mask.rect(), [](auto& image, QRect band) {
//       for (int y = band.top(); y <= band.bottom(); ++y) { auto* row = image.row(y); ... }
//   });
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include <QRect>

#include "toolkit/core/thread.h"
#include "toolkit/core/thread_pool.h"
#include "toolkit/core/threaded_process.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/pixel_depth.h"

namespace zev
{
// A position in an image for the iterator form: the current pixel, the
// image's first pixel and its width, so a band function can tell x and y.
// Rows of the kinds it walks lie without gaps.
template <typename Impl>
class unified_pixel_iterator
{
public:
    using pixel_type = typename image_unified<Impl>::pixel_type;

    unified_pixel_iterator() = default;
    unified_pixel_iterator(pixel_type* at, pixel_type* first_pixel, int image_width)
        : current(at), first(first_pixel), width(image_width)
    {
    }

    pixel_type& operator*() const { return *current; }
    pixel_type* operator->() const { return current; }
    unified_pixel_iterator& operator++()
    {
        ++current;
        return *this;
    }
    unified_pixel_iterator operator++(int)
    {
        unified_pixel_iterator before = *this;
        ++current;
        return before;
    }
    friend bool operator==(const unified_pixel_iterator& a, const unified_pixel_iterator& b)
    {
        return a.current == b.current;
    }
    friend bool operator!=(const unified_pixel_iterator& a, const unified_pixel_iterator& b)
    {
        return a.current != b.current;
    }

    int64_t index() const { return current - first; }
    int x() const { return static_cast<int>(index() % width); }
    int y() const { return static_cast<int>(index() / width); }

    pixel_type* current = nullptr;
    pixel_type* first = nullptr;
    int width = 0;
};

template <typename Impl>
using image_band_function = std::function<void(image_unified<Impl>&, QRect)>;

// Called as fn(image, begin, end, offset): the run [begin, end) of whole rows
// and the byte distance of begin from the image's first pixel, which reaches
// the same pixel in another image of the same layout.
template <typename Impl>
using image_run_function = std::function<void(image_unified<Impl>&, unified_pixel_iterator<Impl>,
                                              unified_pixel_iterator<Impl>, std::size_t)>;

namespace detail
{
template <typename T>
struct non_deduced
{
    using type = T;
};

template <int N>
int image_band_count()
{
    static_assert(N >= 0, "N is 0 (the named parameter) or a fixed band count");
    return N >= 1 ? N : band_count(0);
}

// One pool per kind and N, made with the first call's band count.
template <typename Impl, int N>
thread_pool<void>& image_band_pool(int n)
{
    static thread_pool<void> pool(n);
    return pool;
}

// Below this many pixels, or with a single band, the bands run on the
// calling thread.
constexpr int64_t pixels_for_workers = 16384;

inline bool worth_workers(QRect area, int bands)
{
    return bands > 1 && int64_t(std::max(0, area.width())) * std::max(0, area.height()) >= pixels_for_workers;
}

// The bands queued for n workers: large areas are cut into up to four bands
// a worker, so that a worker slowed by other work on its processor hands the
// rest of its share to the others instead of holding up the call.
inline int queued_bands(QRect area, int n)
{
    const int64_t pixels = int64_t(std::max(0, area.width())) * std::max(0, area.height());
    return n * static_cast<int>(std::clamp<int64_t>(pixels / (int64_t(n) << 18), 1, 4));
}

template <typename Impl>
void prepare_for_bands(image_unified<Impl>& image)
{
    if constexpr (std::is_same_v<Impl, image_crossbreed>)
        image.impl.detach();
}
}  // namespace detail

// Rectangle form: fn(image, band) for every non-empty band of area.
template <typename Impl, int N = 0>
void image_threaded_process(image_unified<Impl>& image, QRect area,
                            typename detail::non_deduced<image_band_function<Impl>>::type fn, bool by_columns = false)
{
    detail::prepare_for_bands(image);
    const int n = detail::image_band_count<N>();
    image_unified<Impl>* target = &image;
    if (!detail::worth_workers(area, n))
    {
        run_bands_here(area, [target, &fn](QRect band) { fn(*target, band); }, by_columns, n);
        return;
    }
    // Each band task holds its own copy of fn.
    run_bands(detail::image_band_pool<Impl, N>(n), area, [target, fn](QRect band) { fn(*target, band); },
              by_columns, detail::queued_bands(area, n));
}

// Rectangle-only form: fn(band) for every non-empty band, on the pool of the
// kind's rectangle form. All bands call the one fn object.
template <typename Impl, int N = 0>
void image_threaded_process(QRect area, std::function<void(QRect)> fn, bool by_columns = false)
{
    const int n = detail::image_band_count<N>();
    const std::function<void(QRect)>* shared = &fn;
    if (!detail::worth_workers(area, n))
    {
        run_bands_here(area, fn, by_columns, n);
        return;
    }
    run_bands(detail::image_band_pool<Impl, N>(n), area, [shared](QRect band) { (*shared)(band); }, by_columns,
              detail::queued_bands(area, n));
}

// Image-less form: fn(band) for every non-empty band, on a pool of its own.
template <int N = 0>
void image_threaded_process(QRect area, std::function<void(QRect)> fn, bool by_columns = false)
{
    const int n = detail::image_band_count<N>();
    if (!detail::worth_workers(area, n))
    {
        run_bands_here(area, fn, by_columns, n);
        return;
    }
    run_bands(detail::image_band_pool<void, N>(n), area, fn, by_columns, detail::queued_bands(area, n));
}

// Iterator form: the image's rows are cut into n runs of whole rows (the last
// takes the remainder; runs may be empty) and fn runs once per run, each on a
// thread of its own made for this call (a small image: one after another on
// the calling thread; so does a run whose thread cannot start). A FreeImage
// or Qt-backed value must
// hold 4 bytes per pixel (or be empty): any other depth is refused before a
// thread starts.
template <typename Impl, int N = 0>
void image_threaded_process(image_unified<Impl>& image, typename detail::non_deduced<image_run_function<Impl>>::type fn)
{
    using pixel_type = typename image_unified<Impl>::pixel_type;
    if constexpr (std::is_same_v<Impl, image_freeimage> || std::is_same_v<Impl, image_crossbreed>)
    {
        if (!image.empty())
            require_pixel_depth("image_threaded_process (pixel iterator)", image.bytes_per_pixel(), {4});
    }
    detail::prepare_for_bands(image);

    const int n = detail::image_band_count<N>();
    const int rows = image.empty() ? 0 : image.height();
    const int width = image.empty() ? 0 : image.width();
    const int64_t row_pixels = width;
    pixel_type* const first = rows > 0 ? reinterpret_cast<pixel_type*>(image.scan_line(0)) : nullptr;
    const int size = rows / n;

    const bool here = !detail::worth_workers(QRect(0, 0, width, rows), n);

    std::vector<std::unique_ptr<zev::thread>> threads;
    if (!here)
        threads.reserve(static_cast<std::size_t>(n));
    std::exception_ptr error;
    for (int i = 0; i < n; ++i)
    {
        const int64_t start = static_cast<int64_t>(i) * size;
        const int64_t stop = i + 1 < n ? start + size : rows;
        pixel_type* const begin_at = first ? first + start * row_pixels : nullptr;
        pixel_type* const end_at = first ? first + stop * row_pixels : nullptr;
        const unified_pixel_iterator<Impl> begin(begin_at, first, width);
        const unified_pixel_iterator<Impl> end(end_at, first, width);
        const std::size_t offset = static_cast<std::size_t>(start * row_pixels) * sizeof(pixel_type);
        image_unified<Impl>* target = &image;
        if (here)
        {
            try
            {
                fn(*target, begin, end, offset);
            }
            catch (...)
            {
                if (!error)
                    error = std::current_exception();
            }
            continue;
        }
        // A thread that cannot start (an address-space limit) leaves its run
        // to the calling thread.
        try
        {
            threads.push_back(std::make_unique<zev::thread>());
            threads.back()->start([fn, target, begin, end, offset](zev::thread&) { fn(*target, begin, end, offset); });
            continue;
        }
        catch (...)
        {
            if (!threads.empty() && !threads.back()->handle)
                threads.pop_back();
        }
        try
        {
            fn(*target, begin, end, offset);
        }
        catch (...)
        {
            if (!error)
                error = std::current_exception();
        }
    }
    for (auto& worker : threads)
    {
        worker->join();
        if (!error && worker->error())
            error = worker->error();
    }
    if (error)
        std::rethrow_exception(error);
}

// Images larger than this are written with non-temporal stores where a
// kernel streams its output: they would not stay in the cache anyway.
constexpr int64_t streaming_store_bytes = int64_t(8) << 20;

// The one-channel fill band: sets the bytes of every row of band to value,
// with non-temporal stores where 16 whole aligned bytes remain in a plane
// larger than streaming_store_bytes.
void fill_band(image_unified<image_simple<1>>& image, QRect band, unsigned char value);
}  // namespace zev
