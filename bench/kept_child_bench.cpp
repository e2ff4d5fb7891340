// What a kept helper's check costs a file call: the ping a kept child
// answers before it is handed a call (taken and kept again, no call), a
// whole look at a path made by a kept child (its ping, then the stat), and
// the same look made by this thread, as before the calls moved.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "toolkit/core/aside_child.h"
#include "toolkit/core/path_aside.h"

namespace
{
// The benchmark runs from its own folder, not beside the helper program: it
// uses the one this build made (else no child starts, and the calls are
// measured failing to start one).
void use_build_helper()
{
    zev::set_aside_program(QByteArrayLiteral(VELTRIM_BENCH_ASIDE));
}

void KeptChildPing(benchmark::State& state)
{
    use_build_helper();
    zev::keep_aside_child(zev::aside_files_service, zev::take_aside_child(zev::aside_files_service));
    const int replaced = zev::kept_aside_children_replaced();
    for (auto _ : state)
    {
        bool reused = false;
        const zev::aside_child_handle child = zev::take_aside_child(zev::aside_files_service, &reused);
        if (!reused)
            state.SkipWithError("the kept child did not answer its ping");
        zev::keep_aside_child(zev::aside_files_service, child);
    }
    if (zev::kept_aside_children_replaced() != replaced)
        state.SkipWithError("a kept child was replaced");
}

void LookAtAPath(benchmark::State& state, bool aside)
{
    use_build_helper();
    QTemporaryDir folder(QStringLiteral("kept-child-XXXXXX"));
    const QByteArray path = QFile::encodeName(folder.path());
    const bool was_aside = zev::set_path_calls_aside(aside);
    for (auto _ : state)
        if (!zev::look_aside(path).exists)
            state.SkipWithError("the look failed");
    zev::set_path_calls_aside(was_aside);
}

BENCHMARK(KeptChildPing)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1);
BENCHMARK_CAPTURE(LookAtAPath, aside, true)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1);
BENCHMARK_CAPTURE(LookAtAPath, here, false)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1);
}  // namespace

BENCHMARK_MAIN();
