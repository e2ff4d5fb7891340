// A side file's planes read back, as a revisit reads them: the program's
// reader (through its decoder process, into the planes the window keeps)
// beside the floor, libpng reading the same file in its own channels into a
// buffer kept from read to read. For an untouched grey brush and for the
// brush, the AI mask and the shadow packed as red, green and blue.
//
//   side_file_planes_bench [--rounds=N]
// At least 5 rounds (9 by default), each reading every file once both ways;
// figures are the minimum and the median over the rounds, in milliseconds,
// and the median of each round's ratio.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <png.h>

#include "bench/build_decoder.h"
#include "bench/round_figures.h"
#include "bench/side_file_png.h"
#include "src/document/side_file_planes.h"

namespace
{
class png_floor
{
public:
    bool load(const QString& path)
    {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, QFile::encodeName(path).constData()))
            return false;
        pixels.resize(PNG_IMAGE_SIZE(image));
        const bool read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
        png_image_free(&image);
        return read;
    }

private:
    std::vector<unsigned char> pixels;
};

void print_row(const char* what, const bench::figures& figures)
{
    std::printf("%-44s %9.1f %9.1f\n", what, figures.min(), figures.median());
}
}  // namespace

int main(int argc, char** argv)
{
    int rounds = 9;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(5, std::atoi(argv[i] + 9));
    QCoreApplication application(argc, argv);
    bench::use_build_decoder();
    QTemporaryDir folder;
    const char* names[] = {"grey brush", "three planes"};
    QString paths[2];
    for (int kind = 0; kind < 2; ++kind)
    {
        paths[kind] = folder.filePath(QStringLiteral("photo%1.brush").arg(kind));
        QFile file(paths[kind]);
        if (!file.open(QIODevice::WriteOnly) || file.write(bench::side_file_png(kind == 1)) < 0)
            return 1;
    }
    const QSize photo(6000, 4000);
    png_floor floor;
    bench::figures floors[2], readers[2];
    for (int round = -1; round < rounds; ++round)
        for (int kind = 0; kind < 2; ++kind)
        {
            // Round -1 warms the decoder and the floor's buffer.
            auto start = std::chrono::steady_clock::now();
            if (!floor.load(paths[kind]))
                return 1;
            const double floor_ms = bench::milliseconds_since(start);
            QString refusal;
            start = std::chrono::steady_clock::now();
            const auto planes = vel::read_side_file_planes(paths[kind], photo, vel::planes_size::the_photos, refusal);
            const double reader_ms = bench::milliseconds_since(start);
            if (!planes || (kind == 1) != !planes->ai_mask.empty())
            {
                std::fprintf(stderr, "the planes were not read: %s\n", qPrintable(refusal));
                return 1;
            }
            if (round < 0)
                continue;
            floors[kind].samples.push_back(floor_ms);
            readers[kind].samples.push_back(reader_ms);
        }
    std::printf("side files of 6000 x 4000, %d rounds (ms)        min    median\n", rounds);
    for (int kind = 0; kind < 2; ++kind)
    {
        std::printf("%s\n", names[kind]);
        print_row("  floor: libpng, its own channels", floors[kind]);
        print_row("  read_side_file_planes", readers[kind]);
        const bench::figures ratios = bench::ratios_per_round(readers[kind], floors[kind]);
        std::printf("%-44s %9.2f %9.2f\n", "  ratio, each round's", ratios.min(), ratios.median());
    }
    return 0;
}
