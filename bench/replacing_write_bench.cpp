// The replacing write of a 24 MP output's bytes (about 72 MB, as a TIFF or
// an uncompressed PNG of it holds): its steps made by the kept child, the
// bytes' pages lent to it through a pipe ("aside"), beside the same write
// made by this thread ("here", as before the steps moved). Each round
// replaces the file, so the flush writes the whole file to the drive.
#include <random>

#include <QByteArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "toolkit/core/path_aside.h"
#include "toolkit/core/replace_file.h"

namespace
{
const QByteArray& output_bytes()
{
    static const QByteArray bytes = [] {
        QByteArray made(6000 * 4000 * 3, Qt::Uninitialized);
        std::mt19937 random(24);
        for (char& byte : made)
            byte = char(random());
        return made;
    }();
    return bytes;
}

void ReplacingWrite(benchmark::State& state, bool aside)
{
    const QByteArray& bytes = output_bytes();
    QTemporaryDir folder(QStringLiteral("replacing-write-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("output.tif"));
    const bool was_aside = zev::set_path_calls_aside(aside);
    for (auto _ : state)
        if (!zev::write_file_replacing(path, bytes))
            state.SkipWithError("the write failed");
    zev::set_path_calls_aside(was_aside);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

BENCHMARK_CAPTURE(ReplacingWrite, aside, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(ReplacingWrite, here, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
}  // namespace

BENCHMARK_MAIN();
