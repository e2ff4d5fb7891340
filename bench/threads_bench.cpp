// Overhead of one band-parallel call with empty bands, at 1, 2
// and all hardware threads, beside a plain std::thread fork-join of the same
// bands. Run by ./bench.sh; all variants run in one program.
//
// zev::threaded_process keeps the pool of its first call; the first call here
// uses all hardware threads, as the program's calls do by default, so the 1-
// and 2-band calls run on that pool, like calls after a change of
// "custom_core_count". The caller waits by polling in 100-microsecond sleeps,
// so expect about that much latency per call on top of the
// queueing; the fork-join pays thread creation for every band instead.
#include <algorithm>
#include <thread>
#include <vector>

#include <QRect>

#include <benchmark/benchmark.h>

#include "toolkit/core/threaded_process.h"

namespace
{
const QRect area(0, 0, 1024, 1024);

int all_threads()
{
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void empty_band(QRect band)
{
    benchmark::DoNotOptimize(band);
}

void BM_ThreadedProcess(benchmark::State& state)
{
    const int bands = static_cast<int>(state.range(0));
    zev::threaded_process(area, empty_band, false, all_threads());  // the pool, once, with every thread
    for (auto _ : state)
        zev::threaded_process(area, empty_band, false, bands);
    state.counters["bands"] = bands;
    state.counters["pool_workers"] = zev::threaded_process_worker_count();
}

void BM_StdThreadForkJoin(benchmark::State& state)
{
    const int bands = static_cast<int>(state.range(0));
    const std::vector<QRect> table = zev::band_table(area, false, bands);
    std::vector<std::thread> threads;
    threads.reserve(table.size());
    for (auto _ : state)
    {
        for (const QRect& band : table)
            threads.emplace_back([band] { empty_band(band); });
        for (auto& thread : threads)
            thread.join();
        threads.clear();
    }
    state.counters["bands"] = bands;
}

void band_counts(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1)->Arg(2);
    if (all_threads() > 2)
        benchmark->Arg(all_threads());
}
}  // namespace

BENCHMARK(BM_ThreadedProcess)->Apply(band_counts)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdThreadForkJoin)->Apply(band_counts)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
