// Band-parallel processing: a rectangle is cut into horizontal
// bands of rows (or vertical bands of columns), a caller-supplied function runs
// once per non-empty band on pool workers, and the call returns when every band
// is done.
#pragma once

#include <functional>
#include <vector>

#include <QRect>

#include "toolkit/core/thread_pool.h"

namespace zev
{
// Cuts area into bands and runs fn once per non-empty band on the workers of
// a function-local static pool created on the first call with that call's
// band count and never resized. The band count is threads when it is 1 or
// more, else the named parameter "custom_core_count" with the hardware thread
// count as fallback, and never less than 1. fn never runs on the calling
// thread. When fn throws in a band, the other bands still run and the call
// rethrows the first exception once every band has finished. Calls from
// several threads may overlap: each call waits for its own bands only. A band
// must not itself call threaded_process: with every worker busy waiting, the
// inner bands would never run.
void threaded_process(QRect area, std::function<void(QRect)> fn, bool by_columns = false, int threads = 0);

// The band count that threaded_process uses for a threads argument: threads
// when it is 1 or more, else "custom_core_count" with the hardware thread count
// as fallback; a stored 0 or less, or a hardware count of 0, gives 1.
int band_count(int threads);

// The n bands (n below 1 counts as 1) that area is cut into, in queue order:
// all but the last have size width / n (columns) or height / n (rows), the last
// runs to the far edge of area. Bands may be empty (right < left or bottom < top).
std::vector<QRect> band_table(QRect area, bool by_columns, int n);

// Runs the bands of band_table(area, by_columns, n) as tasks on pool and waits
// on a condition that the last band signals, with the same exception rule as
// threaded_process. The image model's band forms build on this with their
// own pools.
void run_bands(thread_pool<void>& pool, QRect area, const std::function<void(QRect)>& fn, bool by_columns, int n);

// Runs the bands of band_table(area, by_columns, n) one after another on the
// calling thread, with the same exception rule: every band runs, then the
// first exception is rethrown. For work too small to be worth waking workers.
void run_bands_here(QRect area, const std::function<void(QRect)>& fn, bool by_columns, int n);

// The number of workers of threaded_process's pool, 0 before its first call.
int threaded_process_worker_count();
}  // namespace zev
