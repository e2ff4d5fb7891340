// A side file's planes read back, as a revisit reads them: the program's
// reader (through its decoder process, into the planes the window keeps)
// beside the floor, libpng reading the same file in its own channels into a
// buffer kept from read to read. For an untouched grey brush and for the
// brush, the AI mask and the shadow packed as red, green and blue. And the
// write of the three planes as the window encodes them (the toolkit's own
// writer, straight from the planes, its bands compressed at once on the
// worker threads; and the same in one band) beside the encode as it was
// (encode_image of the packed 32-bit bitmap through FreeImage), the encode
// before that, which asked FreeImage for the bitmap's colour type first (a
// pass over every pixel), and the floor, libpng writing the same RGB rows at
// the same zlib level.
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

#include <FreeImage.h>
#include <png.h>

#include "bench/build_decoder.h"
#include "bench/png_floor.h"
#include "bench/round_figures.h"
#include "bench/side_file_png.h"
#include "src/document/side_file_planes.h"
#include "toolkit/files/image_save.h"
#include "toolkit/image/png_planes.h"

namespace
{
// The RGB rows written by libpng at zlib level 8 with FreeImage's filters
// (all), into memory.
void append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void flush_nothing(png_structp) {}

bool libpng_write(const std::vector<unsigned char>& rgb, int width, int height, std::vector<unsigned char>& out)
{
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append, flush_nothing);
    png_set_compression_level(png, 8);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + std::size_t(y) * std::size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The encode as it was: the colour type asked, the bitmap turned over for
// the write and back.
QByteArray freeimage_writer(FIBITMAP* bitmap)
{
    if (FreeImage_GetColorType(bitmap) == FIC_CMYK)
        return {};
    FreeImage_FlipVertical(bitmap);
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray bytes;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, 8) && FreeImage_AcquireMemory(memory, &data, &size))
        bytes = QByteArray(reinterpret_cast<const char*>(data), int(size));
    FreeImage_CloseMemory(memory);
    FreeImage_FlipVertical(bitmap);
    return bytes;
}

void print_row(const char* what, const bench::figures& figures)
{
    std::printf("%-44s %9.1f %9.1f\n", what, figures.min(), figures.median());
}
}  // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::rounds_option(argc, argv, 9);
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
    bench::png_floor floor;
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
    // The packed planes as the window writes them.
    QString unused;
    const auto packed_planes = vel::read_side_file_planes(paths[1], photo, vel::planes_size::the_photos, unused);
    vel::photo_image packed;
    packed.pack(packed_planes->brush, packed_planes->ai_mask, packed_planes->ai_shadow);
    std::vector<unsigned char> rgb(std::size_t(photo.width()) * std::size_t(photo.height()) * 3);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
        {
            unsigned char* to = &rgb[(std::size_t(y) * std::size_t(photo.width()) + std::size_t(x)) * 3];
            to[0] = packed_planes->brush.scan_line(y)[x];
            to[1] = packed_planes->ai_mask.scan_line(y)[x];
            to[2] = packed_planes->ai_shadow.scan_line(y)[x];
        }
    const zev::png_plane_rows plane_rows[3] = {
        {packed_planes->brush.scan_line(0), packed_planes->brush.scan_line(1) - packed_planes->brush.scan_line(0)},
        {packed_planes->ai_mask.scan_line(0),
         packed_planes->ai_mask.scan_line(1) - packed_planes->ai_mask.scan_line(0)},
        {packed_planes->ai_shadow.scan_line(0),
         packed_planes->ai_shadow.scan_line(1) - packed_planes->ai_shadow.scan_line(0)}};
    bench::figures write_floor, window_write, library_write, planes_write, one_band_write;
    std::vector<unsigned char> written;
    for (int round = 0; round < rounds; ++round)
    {
        auto start = std::chrono::steady_clock::now();
        if (!libpng_write(rgb, photo.width(), photo.height(), written))
            return 1;
        write_floor.samples.push_back(bench::milliseconds_since(start));
        start = std::chrono::steady_clock::now();
        if (zev::encode_image(packed, QStringLiteral("PNG"), 83, 1).isEmpty())
            return 1;
        window_write.samples.push_back(bench::milliseconds_since(start));
        start = std::chrono::steady_clock::now();
        if (freeimage_writer(packed.impl.bitmap()).isEmpty())
            return 1;
        library_write.samples.push_back(bench::milliseconds_since(start));
        start = std::chrono::steady_clock::now();
        if (zev::write_png_planes(plane_rows, 3, photo.width(), photo.height(), 8).isEmpty())
            return 1;
        planes_write.samples.push_back(bench::milliseconds_since(start));
        start = std::chrono::steady_clock::now();
        if (zev::write_png_planes(plane_rows, 3, photo.width(), photo.height(), 8, 1).isEmpty())
            return 1;
        one_band_write.samples.push_back(bench::milliseconds_since(start));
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
    std::printf("three planes written (encoded into memory)\n");
    print_row("  floor: libpng, RGB rows, zlib level 8", write_floor);
    print_row("  the planes' writer, bands at once", planes_write);
    print_row("  the planes' writer, one band", one_band_write);
    print_row("  encode_image of the packed planes", window_write);
    print_row("  the encode asking the colour type first", library_write);
    const bench::figures planes_ratios = bench::ratios_per_round(planes_write, write_floor);
    const bench::figures one_band_ratios = bench::ratios_per_round(one_band_write, write_floor);
    std::printf("%-44s %9.2f %9.2f\n", "  the planes' writer / floor, each round's", planes_ratios.min(),
                planes_ratios.median());
    std::printf("%-44s %9.2f %9.2f\n", "  ... in one band / floor", one_band_ratios.min(), one_band_ratios.median());
    const bench::figures write_ratios = bench::ratios_per_round(window_write, write_floor);
    const bench::figures library_ratios = bench::ratios_per_round(library_write, write_floor);
    std::printf("%-44s %9.2f %9.2f\n", "  encode_image / floor, each round's", write_ratios.min(), write_ratios.median());
    std::printf("%-44s %9.2f %9.2f\n", "  the encode asking first / floor", library_ratios.min(), library_ratios.median());
    return 0;
}
