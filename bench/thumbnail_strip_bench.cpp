// What a rebuild of the thumbnail strip costs for the side files of a folder
// of 300 photos: the window's cache of side-file summaries when nothing
// changed (one file status per tile), beside one ExifTool read and record
// parse per tile, as a strip without the cache reads them.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "src/document/side_file.h"
#include "src/document/side_file_summaries.h"
#include "toolkit/core/packet.h"
#include "toolkit/core/text.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
constexpr int photo_count = 300;

// 300 side files, each with a brush state record and a small preview in its
// "Description".
const QStringList& side_files()
{
    static QTemporaryDir folder;
    static const QStringList files = [] {
        QStringList paths;
        QImage preview(75, 50, QImage::Format_RGB32);
        preview.fill(Qt::darkCyan);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            preview.save(&buffer, "PNG");
        }
        zev::packet record;
        record.int8s = {0x42};
        record.uint8s = {0, 0, 0, 0, 0, 0, 0, 1, 1};
        record.strings = {"", "", png.toStdString(), "", "end"};
        const QString description = QString::fromStdString(zev::to_hex(record.serialize(false)));
        QImage plane(64, 48, QImage::Format_Grayscale8);
        plane.fill(127);
        for (int i = 0; i < photo_count; ++i)
        {
            const QString path = folder.filePath(QStringLiteral("photo_%1.brush").arg(i, 3, 10, QLatin1Char('0')));
            plane.save(path, "PNG");
            zev::exiftool::write_tags(path, {{QStringLiteral("Description"), description}});
            paths.append(path);
        }
        return paths;
    }();
    return files;
}

void warm_cache(benchmark::State& state)
{
    const QStringList& files = side_files();
    vel::side_file_summaries cache;
    for (const QString& file : files)
        cache.get(file);  // the first rebuild reads each file once
    int flags = 0;
    for (auto _ : state)
        for (const QString& file : files)
            flags += cache.get(file).ai_mask;
    benchmark::DoNotOptimize(flags);
    state.SetItemsProcessed(state.iterations() * files.size());
}

void exiftool_read_per_tile(benchmark::State& state)
{
    const QStringList& files = side_files();
    int flags = 0;
    for (auto _ : state)
        for (const QString& file : files)
        {
            const exif_tag_map tags = zev::exiftool::read_tags(file);
            const auto found = tags.find(QStringLiteral("Description"));
            if (found != tags.end())
                flags += vel::summarize_description(found->second.toStdString()).ai_mask;
        }
    benchmark::DoNotOptimize(flags);
    state.SetItemsProcessed(state.iterations() * files.size());
}

BENCHMARK(warm_cache)->Unit(benchmark::kMillisecond);
BENCHMARK(exiftool_read_per_tile)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
    {
        fprintf(stderr, "exiftool is not installed\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    zev::exiftool::shutdown(false);
    return 0;
}
