// Files a hostile user hands the program, each loaded as the program loads a
// partner's photo, in a fresh process of its own (photo_load_probe): the
// image value's load with ExifTool's tags and the real decoder process,
// bounded by the drive's seconds. Every process of that load's tree (the
// program, its decoders, ExifTool and the helper children) stays under
// 64 MiB and what the picture needs; the sound pictures open at their size,
// the others are refused saying why, whatever the file claims or holds
// beyond its picture. Large files are sparse: past the bytes written they
// are a hole that takes no disk and reads as zeros.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <iostream>
#include <thread>
#include <vector>

#include <FreeImage.h>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/image/built_files_fixture.h"
#include "tests/image/decoder_fixture.h"
#include "tests/image/measured_load_fixture.h"
#include "tests/support/sanitizer_time.h"
#include "tools/hostile_pictures/hostile_pictures.h"

// Named, not anonymous: this file is compiled in one unit with others.
namespace hostile_files_test
{
using namespace built_files;
using measured_loads::measured_load;
using measured_loads::process_peak;

constexpr qint64 mebibyte = qint64(1) << 20;
// What a file holds past its picture in the rows below.
constexpr qint64 tail = 1536 * mebibyte;
constexpr qint64 hundred_mb = 100 * mebibyte;

// The waits of one load, as the program's (30 s for the drive, 60 for
// ExifTool's command); a picture's processor time bounded by the drive's
// seconds too. No row waits for them once its file is handled as it should
// be; on a busy machine the slowest rows (the BMP of 100 MP, the PNG of a
// million chunks: ExifTool's wait after a picture is as long again as its
// decode) take many seconds, which shorter waits would turn into refusals.
constexpr measured_loads::load_waits short_waits{30, 60000, 30};

// What a picture needs beside the 64 MiB any load may take: its pixels as
// the file holds them (bytes a pixel at the file's own depth), as its
// decoder gives them, and as the program holds them (4 bytes a pixel, 8 for
// more than 8 bits a sample), all at once at worst. A refused picture needs
// nothing: it is refused on what its header says, before its pixels are read.
struct picture_need
{
    qint64 pixels = 0;
    int file_bytes = 0;
    int decoded_bytes = 0;
    int loaded_bytes = 0;
    qint64 bytes() const { return pixels * (file_bytes + decoded_bytes + loaded_bytes); }
};

// The bound of every process of a load's tree.
qint64 process_bound(const picture_need& need)
{
    const qint64 bound = 64 * mebibyte + need.bytes();
    return bound + qint64(test_support::sanitizer_held_bytes()) +
           qint64(test_support::sanitizer_shadow_bytes(uint64_t(bound)));
}

struct hostile_file
{
    const char* what;
    QString name;
    QByteArray bytes;
    qint64 size;       // the file's size: past its bytes, zeros in a hole
    QSize opens;       // the size a sound picture opens at; empty when refused
    QString refusal;   // a refusal's sentence after "Can't load <path>. "
    picture_need need;
};

TEST(HostileFiles, EveryProcessOfALoadStaysWithinWhatThePictureNeedsAndEachFileOpensOrSaysWhy)
{
    const QImage photo = decoder_test::test_picture(64, 48);
    const QByteArray png = decoder_test::png_bytes(photo);
    const QImage large_photo = decoder_test::test_picture(1600, 1200);
    const QByteArray jpeg = decoder_test::qt_encoded(large_photo, "JPEG");
    // Icons are square.
    const QByteArray ico = decoder_test::freeimage_written(decoder_test::test_picture(48, 48), FIF_ICO);
    const QByteArray xbm = decoder_test::qt_encoded(photo.convertToFormat(QImage::Format_Mono), "XBM");
    const QByteArray jp2 = decoder_test::freeimage_written(photo, FIF_JP2);
    const QByteArray webp = decoder_test::freeimage_written(photo, FIF_WEBP);
    ASSERT_FALSE(jpeg.isEmpty());
    ASSERT_FALSE(ico.isEmpty()) << "FreeImage writes no ICO here";
    ASSERT_FALSE(xbm.isEmpty()) << "Qt writes no XBM here";
    ASSERT_FALSE(jp2.isEmpty()) << "FreeImage writes no JPEG 2000 here";
    ASSERT_FALSE(webp.isEmpty()) << "FreeImage writes no WebP here";
    const QByteArray inflating = png_with_inflating_profile(png, 1024 * mebibyte);
    ASSERT_FALSE(inflating.isEmpty());
    const QByteArray hdr = hdr_bytes(64, 48);
    const QByteArray pfm = pfm_bytes(64, 48);
    const QByteArray chunks = png_with_empty_chunks(png, 1000000);
    const QByteArray pages = tiff_pages(10000, 8);
    const QByteArray bigtiff = bigtiff_rgb(800, 600);
    const QByteArray bmp_header = hostile::bmp_claiming(12500, 8000).left(54);
    const std::vector<tiff_entry> rgb_page = page_entries(800, 600, true);
    std::vector<tiff_entry> width_of_two = without(rgb_page, 256);
    width_of_two.push_back({256, 3, {800, 800}});

    const QSize small(64, 48);
    const picture_need small_need{64 * 48, 4, 4, 4};
    // Floats of 3 samples, given as floats and held at 16 bits a sample.
    const picture_need float_need{64 * 48, 12, 12, 8};
    const picture_need eight_by_eight{8 * 8, 1, 1, 4};
    const std::vector<hostile_file> files = {
        // Sound photos as a camera or another program writes them.
        {"a 1600 x 1200 JPEG", "photo.jpg", jpeg, jpeg.size(), QSize(1600, 1200), {},
         {1600 * 1200, 3, 3, 4}},
        {"a 64 x 48 PNG", "small.png", png, png.size(), small, {}, small_need},
        // Formats whose header bounds what their picture can need.
        {"an ICO followed by 1.5 GB", "icon.ico", ico, ico.size() + tail, QSize(48, 48), {},
         {48 * 48, 4, 4, 4}},
        {"an XBM followed by 1.5 GB", "bits.xbm", xbm, xbm.size() + tail, small, {}, {64 * 48, 1, 1, 4}},
        {"a JPEG 2000 followed by 1.5 GB", "picture.jp2", jp2, jp2.size() + tail, small, {}, small_need},
        {"an HDR followed by 1.5 GB", "light.hdr", hdr, hdr.size() + tail, small, {}, float_need},
        {"a PFM followed by 1.5 GB", "floats.pfm", pfm, pfm.size() + tail, small, {}, float_need},
        {"a BMP claiming 12500 x 8000 followed by 1.5 GB", "large.bmp", bmp_header, bmp_header.size() + tail,
         QSize(12500, 8000), {}, {12500 * 8000, 3, 3, 4}},
        // TIFFs whose first page gives no bound: the strip claims the file's
        // end. A page without a width (or with a width of two values) is no
        // picture its decoder takes, as when it is small.
        {"a TIFF without ImageWidth followed by 1.5 GB", "no width.tif",
         tiff_reaching_end(without(rgb_page, 256), tail), tail, {},
         QStringLiteral("Its first page has no ImageWidth entry."), {}},
        {"a TIFF whose ImageWidth has two values followed by 1.5 GB", "two widths.tif",
         tiff_reaching_end(width_of_two, tail), tail, {},
         QStringLiteral("Its first page's ImageWidth entry holds 2 values, not one."), {}},
        {"a TIFF of 65535 x 65535 over 1.5 GB", "huge.tif",
         tiff_reaching_end(page_entries(65535, 65535, true), tail), tail, {},
         QStringLiteral("Its picture of 65535 x 65535 pixels is larger than the 1073741824 pixels a picture may "
                        "have."),
         {}},
        {"a TIFF of 30000 x 30000 over 1.5 GB", "large.tif",
         tiff_reaching_end(page_entries(30000, 30000, true), tail), tail, {},
         QStringLiteral("Its header claims a picture of 30000 x 30000 pixels, more than its %1 bytes can hold.")
             .arg(tail),
         {}},
        {"a BigTIFF of 800 x 600 followed by 1.5 GB", "big.tif", bigtiff, bigtiff.size() + tail, QSize(800, 600), {},
         {800 * 600, 3, 3, 4}},
        // ExifTool inflates what the picture's decoder does not need.
        {"a 1 MB PNG whose colour profile inflates to 1 GB", "profile.png", inflating, inflating.size(), small, {},
         small_need},
        // Sound pictures ExifTool reads long.
        {"a WebP followed by 100 MB", "tail.webp", webp, webp.size() + hundred_mb, small, {}, small_need},
        {"a WebP followed by 1.5 GB", "long tail.webp", webp, webp.size() + tail, small, {}, small_need},
        {"a PNG followed by 100 MB", "tail.png", png, png.size() + hundred_mb, small, {}, small_need},
        {"a PNG followed by 1.5 GB", "long tail.png", png, png.size() + tail, small, {}, small_need},
        {"a PNG with a million empty chunks", "chunks.png", chunks, chunks.size(), small, {}, small_need},
        {"a TIFF of 10,000 pages of 8 x 8", "pages.tif", pages, pages.size(), QSize(8, 8), {}, eight_by_eight},
    };

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::vector<QString> paths;
    for (const hostile_file& file : files)
    {
        const QString path = decoder_test::write_file(folder, file.name, file.bytes);
        ASSERT_FALSE(path.isEmpty()) << file.what;
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), file.size), 0) << file.what;
        paths.push_back(path);
    }

    // Two loads at a time, each in its own tree: what one measures is its own.
    const measured_loads::load_prober prober(short_waits);
    std::vector<measured_load> loads(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t row; (row = next++) < files.size();)
            loads[row] = prober.load(paths[row], folder.filePath(QStringLiteral("report %1").arg(row)));
    };
    std::thread other(work);
    work();
    other.join();

    for (std::size_t row = 0; row < files.size(); ++row)
    {
        const hostile_file& file = files[row];
        const measured_load& load = loads[row];
        SCOPED_TRACE(file.what);
        std::cout << "[ row ] " << file.what << ": " << measured_loads::outcome_text(load) << std::endl;
        EXPECT_TRUE(load.reported) << "the load gave no report";
        if (!load.reported)
            continue;
        for (const process_peak& process : load.processes)
            EXPECT_LT(process.kb * 1024, process_bound(file.need))
                << process.name.toStdString() << " (" << process.pid << ") peaked at " << process.kb / 1024
                << " MiB";
        if (!file.opens.isEmpty())
        {
            EXPECT_TRUE(load.loaded) << load.failure.toStdString();
            EXPECT_EQ(load.size, file.opens);
            // The large BMP's pixels are the zeros of its file: black.
            if (load.loaded && file.name == QLatin1String("large.bmp"))
            {
                EXPECT_EQ(load.centre, (QList<int>{0, 0, 0}));
            }
            continue;
        }
        EXPECT_FALSE(load.loaded);
        EXPECT_EQ(load.failure.toStdString(),
                  QStringLiteral("Can't load %1. %2").arg(paths[row], file.refusal).toStdString());
    }
}
}  // namespace hostile_files_test
