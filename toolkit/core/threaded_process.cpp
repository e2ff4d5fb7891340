#include "toolkit/core/threaded_process.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "toolkit/core/named_parameter.h"
#include "toolkit/core/usable_cores.h"

namespace zev
{
namespace
{
// What the bands of one call share: their own done counter, the condition
// the caller waits on and the first exception. Overlapping calls never see
// each other's counts.
struct band_call
{
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;  // guarded by mutex
    std::exception_ptr error;  // guarded by mutex
};

// Counts its band as done when the last copy of the band's task is destroyed.
// The pool destroys a task only after it has stopped counting the task as
// running, so a caller woken by the count finds the pool idle again when no
// other work is queued. A band whose queuing failed is disarmed and never counts.
struct band_done_token
{
    explicit band_done_token(std::shared_ptr<band_call> call) : call(std::move(call)) {}
    ~band_done_token()
    {
        if (!armed)
            return;
        std::lock_guard<std::mutex> lock(call->mutex);
        ++call->done;
        call->finished.notify_one();
    }
    band_done_token(const band_done_token&) = delete;
    band_done_token& operator=(const band_done_token&) = delete;

    std::shared_ptr<band_call> call;
    bool armed = false;  // set before queuing, cleared when queuing fails
};

std::atomic<thread_pool<void>*> process_pool{nullptr};

thread_pool<void>& threaded_process_pool(int n)
{
    static thread_pool<void> pool(n);
    process_pool.store(&pool);
    return pool;
}
}  // namespace

int band_count(int threads)
{
    if (threads >= 1)
        return threads;
    return std::max(1, named_parameter<int>::get("custom_core_count", usable_core_count()));
}

std::vector<QRect> band_table(QRect area, bool by_columns, int n)
{
    n = std::max(1, n);
    // 64-bit arithmetic: the extent of a QRect can exceed the int range.
    const int64_t left = area.left(), top = area.top(), right = area.right(), bottom = area.bottom();
    const int64_t extent = by_columns ? right - left + 1 : bottom - top + 1;
    const int64_t size = extent / n;
    const int64_t far_edge = by_columns ? right : bottom;
    int64_t start = by_columns ? left : top;

    std::vector<QRect> bands;
    bands.reserve(static_cast<size_t>(n));
    const auto band = [&](int64_t first, int64_t last) {
        QRect rect;
        if (by_columns)
            rect.setCoords(static_cast<int>(first), static_cast<int>(top), static_cast<int>(last), static_cast<int>(bottom));
        else
            rect.setCoords(static_cast<int>(left), static_cast<int>(first), static_cast<int>(right), static_cast<int>(last));
        bands.push_back(rect);
    };
    for (int i = 0; i + 1 < n; ++i)
    {
        band(start, start + size - 1);
        start += size;
    }
    band(start, far_edge);
    return bands;
}

void run_bands(thread_pool<void>& pool, QRect area, const std::function<void(QRect)>& fn, bool by_columns, int n)
{
    n = std::max(1, n);
    const auto call = std::make_shared<band_call>();
    // Bands may hold references into the caller's frame: when queuing fails
    // part way (out of memory), the bands already queued are waited for before
    // the failure leaves this frame.
    int queued = 0;
    std::exception_ptr queue_error;
    for (const QRect& band : band_table(area, by_columns, n))
    {
        // The token outlives the try block, so a failure while the task is
        // made or queued disarms it before its last copy can count the band.
        const auto token = std::make_shared<band_done_token>(call);
        try
        {
            const thread_pool<void>::task_type task = [call, fn, band, token](zev::thread&)
            {
                try
                {
                    if (band.right() >= band.left() && band.bottom() >= band.top())
                        fn(band);
                }
                catch (...)
                {
                    std::lock_guard<std::mutex> lock(call->mutex);
                    if (!call->error)
                        call->error = std::current_exception();
                }
            };
            token->armed = true;
            pool.push(task);
        }
        catch (...)
        {
            token->armed = false;
            queue_error = std::current_exception();
            break;
        }
        ++queued;
    }
    // Wait on this call's own done counter, not the pool's idle test: the
    // bands are finished exactly when the count is complete, and the pool may
    // never turn idle while other callers keep queueing bands. The last band
    // wakes the caller, so no time is lost to a polling step.
    std::unique_lock<std::mutex> lock(call->mutex);
    call->finished.wait(lock, [&] { return call->done >= queued; });
    if (queue_error)
        std::rethrow_exception(queue_error);
    if (call->error)
        std::rethrow_exception(call->error);
}

void run_bands_here(QRect area, const std::function<void(QRect)>& fn, bool by_columns, int n)
{
    std::exception_ptr error;
    for (const QRect& band : band_table(area, by_columns, n))
    {
        if (band.right() < band.left() || band.bottom() < band.top())
            continue;
        try
        {
            fn(band);
        }
        catch (...)
        {
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

void threaded_process(QRect area, std::function<void(QRect)> fn, bool by_columns, int threads)
{
    const int n = band_count(threads);
    // The pool is made once: a first caller that asks for few bands (a small
    // file's) does not leave every later caller with as few workers.
    run_bands(threaded_process_pool(std::max(n, band_count(0))), area, fn, by_columns, n);
}

int threaded_process_worker_count()
{
    const thread_pool<void>* pool = process_pool.load();
    return pool ? pool->size() : 0;
}
}  // namespace zev
