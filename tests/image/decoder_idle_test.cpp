// An idle decoder keeps its heap across the pauses between pictures, and
// gives it back when the machine runs short of memory or after a long idle,
// once per pause; what the last picture does not reuse goes back as soon as
// it is answered. A JPEG photo is written into the program's pixel block as
// it is decoded, not decoded into the decoder's own memory first, and the
// decoder maps none of the program's memory. The program keeps its pixel
// blocks for the next picture on the same terms.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/image/decoder_fixture.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/decoder_idle.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/load.h"
#include "tests/support/available_memory.h"
#include "tests/support/process_memory.h"

namespace
{
using test_support::status_figure;
using zev::decoder::idle_memory;
using namespace std::chrono_literals;

constexpr uint64_t gigabyte = uint64_t(1) << 30;

struct idle_case
{
    const char* name;
    idle_memory::clock::duration idle;
    uint64_t physical;
    uint64_t available;
    bool gives_back;
};

const idle_case idle_cases[] = {
    {"right after a picture", 0ms, 16 * gigabyte, 8 * gigabyte, false},
    {"a pause of 5 seconds", 5s, 16 * gigabyte, 8 * gigabyte, false},
    {"a pause of a minute", 1min, 16 * gigabyte, 8 * gigabyte, false},
    {"a pause just short of 5 minutes", 5min - 1s, 16 * gigabyte, 8 * gigabyte, false},
    {"idle for 5 minutes", 5min, 16 * gigabyte, 8 * gigabyte, true},
    {"idle for an hour", 1h, 16 * gigabyte, 8 * gigabyte, true},
    {"machine short of memory right after a picture", 0ms, 16 * gigabyte, gigabyte, true},
    {"machine short of memory in a short pause", 2s, 16 * gigabyte, 16 * gigabyte / 20, true},
    {"exactly a tenth available", 2s, 10 * gigabyte, gigabyte, false},
    {"just under a tenth available", 2s, 10 * gigabyte, gigabyte - 1, true},
    {"nothing available", 2s, 16 * gigabyte, 0, true},
    {"memory figures unknown", 2s, 0, 0, false},
    {"memory figures unknown after a long idle", 10min, 0, 0, true},
};

TEST(DecoderIdleMemory, KeptAcrossPausesAndGivenBackWhenShortOrIdleLong)
{
    const idle_memory::clock::time_point start{1000s};
    for (const idle_case& tried : idle_cases)
    {
        idle_memory kept;
        kept.picture_done(start);
        EXPECT_EQ(kept.gives_back(start + tried.idle, tried.physical, tried.available), tried.gives_back)
            << tried.name;
    }
}

TEST(DecoderIdleMemory, GivenBackOncePerPauseAndKeptAgainAfterTheNextPicture)
{
    const idle_memory::clock::time_point start{1000s};
    idle_memory kept;
    EXPECT_FALSE(kept.gives_back(start + 1h, 16 * gigabyte, 0)) << "nothing kept before the first picture";
    kept.picture_done(start);
    EXPECT_FALSE(kept.gives_back(start + 1s, 16 * gigabyte, 8 * gigabyte));
    EXPECT_TRUE(kept.gives_back(start + 2s, 16 * gigabyte, gigabyte / 2));
    EXPECT_FALSE(kept.gives_back(start + 3s, 16 * gigabyte, gigabyte / 2)) << "already given back";
    EXPECT_FALSE(kept.gives_back(start + 10min, 16 * gigabyte, 8 * gigabyte)) << "already given back";
    kept.picture_done(start + 11min);
    EXPECT_FALSE(kept.gives_back(start + 12min, 16 * gigabyte, 8 * gigabyte));
    EXPECT_TRUE(kept.gives_back(start + 16min, 16 * gigabyte, 8 * gigabyte));
}

TEST(DecoderIdleMemory, ShortMeansLessThanATenthOfPhysicalMemoryAvailable)
{
    EXPECT_TRUE(idle_memory::memory_is_short(100 * gigabyte, 10 * gigabyte - 1));
    EXPECT_FALSE(idle_memory::memory_is_short(100 * gigabyte, 10 * gigabyte));
    EXPECT_FALSE(idle_memory::memory_is_short(0, 0));
}

TEST(DecoderIdleMemory, ADecoderKeepsItsMemoryWhileItWaitsForTheNextPicture)
{
    // Big enough that the picture's pixels would stand out from the decoder's
    // libraries, were they held there.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(qRgb(90, 140, 200));
    ASSERT_TRUE(photo.save(path, "JPEG", 90));
    const long long picture_kb = 3000LL * 2000 * 4 / 1024;

    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    ASSERT_TRUE(image.is_valid());
    pid_t used = -1;
    long long resident_after_picture = 0;
    for (pid_t decoder : decoder_test::running_decoders())
    {
        const long long resident = status_figure(decoder, "VmRSS");
        if (resident > resident_after_picture)
        {
            used = decoder;
            resident_after_picture = resident;
        }
    }
    ASSERT_GT(resident_after_picture, 0);
    EXPECT_LT(status_figure(used, "RssShmem"), picture_kb / 4) << "the decoder holds the program's pixels";

    // Each time the idle decoder wakes to look at the machine's memory it
    // goes back to sleep: a voluntary context switch. Four of them are more
    // than two seconds of idling.
    const long long switches = status_figure(used, "voluntary_ctxt_switches");
    ASSERT_GE(switches, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (status_figure(used, "voluntary_ctxt_switches") < switches + 4 &&
           std::chrono::steady_clock::now() < until)
        QThread::msleep(20);
    ASSERT_GE(status_figure(used, "voluntary_ctxt_switches"), switches + 4) << "the idle decoder looks again and again";
    EXPECT_GE(status_figure(used, "VmRSS"), resident_after_picture * 9 / 10)
        << "the heap and the libraries stay for the next picture";
}

// What a large picture took from the decoder's heap stays for the next
// picture of its size, and goes back as soon as a small picture that does
// not reuse it is answered.
TEST(DecoderIdleMemory, ADecoderGivesBackWhatTheLastPictureDoesNotReuseOnceItIsAnswered)
{
    // A BMP of 6000 x 4000 black pixels: its 72 MB of rows are read, and
    // decoded into bitmaps, in the decoder's own heap.
    QTemporaryDir folder;
    const QString large = folder.filePath(QStringLiteral("large.bmp"));
    const auto le = [](uint32_t value, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
        return out;
    };
    const QByteArray header = "BM" + le(0, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(6000, 4) + le(4000, 4) +
                              le(1, 2) + le(24, 2) + QByteArray(24, '\0');
    ASSERT_FALSE(decoder_test::write_file(folder, QStringLiteral("large.bmp"), header).isEmpty());
    ASSERT_EQ(::truncate(QFile::encodeName(large).constData(), 54 + 6000 * 3 * 4000), 0);
    const QString small =
        decoder_test::write_file(folder, QStringLiteral("small.png"), decoder_test::png_bytes(decoder_test::test_picture(64, 48)));

    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, large, nullptr, {}));
    ASSERT_TRUE(image.is_valid());
    pid_t used = -1;
    long long peak = 0;
    for (pid_t decoder : decoder_test::running_decoders())
    {
        const long long decoder_peak = status_figure(decoder, "VmHWM");
        if (decoder_peak > peak)
        {
            used = decoder;
            peak = decoder_peak;
        }
    }
    ASSERT_GT(peak, 0);
    const long long kept_kb = status_figure(used, "VmRSS");
    EXPECT_GE(kept_kb, peak * 9 / 10) << "the large picture's heap stays for the next of its size";

    zev::image_freeimage next;
    ASSERT_TRUE(zev::decoder::load_photo(next, small, nullptr, {}));
    ASSERT_TRUE(next.is_valid());
    // Given back once the answer is sent: looked at until it shows.
    const auto given_back_kb = [&] { return kept_kb - status_figure(used, "VmRSS"); };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (given_back_kb() * 1024 <= (64LL << 20) && std::chrono::steady_clock::now() < until)
        QThread::msleep(20);
    EXPECT_GT(given_back_kb() * 1024, 64LL << 20)
        << kept_kb << " kB kept after the large picture, " << given_back_kb() << " kB given back after the small one";
}
}  // namespace

namespace
{
// The decoders this process runs with their resident private and shared kB.
struct resident
{
    long long own = 0;
    long long shared = 0;
};

std::map<pid_t, resident> decoders_resident()
{
    std::map<pid_t, resident> figures;
    for (pid_t decoder : decoder_test::running_decoders())
        figures[decoder] = {status_figure(decoder, "RssAnon"), status_figure(decoder, "RssShmem")};
    return figures;
}

// Whether the address lies in a shared mapping of this process (the pixel
// block a decoder writes into), from /proc/self/maps.
bool in_shared_mapping(const void* address)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const auto where = reinterpret_cast<std::uintptr_t>(address);
    for (const QByteArray& line : maps.readAll().split('\n'))
    {
        const QList<QByteArray> fields = line.split(' ');
        const QList<QByteArray> range = fields.value(0).split('-');
        if (range.size() != 2 || fields.value(1).size() < 4)
            continue;
        const std::uintptr_t start = range[0].toULongLong(nullptr, 16);
        const std::uintptr_t end = range[1].toULongLong(nullptr, 16);
        if (where >= start && where < end)
            return fields[1][3] == 's';
    }
    return false;
}
}  // namespace

TEST(DecoderMemory, AJpegIsDecodedStraightIntoTheProgramsMemoryNotIntoADecodersOwn)
{
    QTemporaryDir folder;
    const QString small_path = folder.filePath(QStringLiteral("small.jpg"));
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(qRgb(200, 30, 60));
    ASSERT_TRUE(small.save(small_path, "JPEG", 90));
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(qRgb(90, 140, 200));
    ASSERT_TRUE(photo.save(path, "JPEG", 90));
    const long long picture_kb = 3000LL * 2000 * 4 / 1024;

    // A decoder that has decoded a small picture already: its libraries are in.
    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, small_path, nullptr, {}));
    ASSERT_TRUE(image.is_valid());
    const std::map<pid_t, resident> before = decoders_resident();
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image.scan_line(1999)[2999 * 4 + 2], 90);
    EXPECT_TRUE(in_shared_mapping(image.scan_line(1999))) << "the pixels are in a block the program shares";

    // Neither the decoder's own memory nor a mapping of the program's holds
    // the pixels: the rows went through a band of its own into the file.
    for (const auto& [decoder, after] : decoders_resident())
    {
        const auto earlier = before.find(decoder);
        if (earlier == before.end())
            continue;
        EXPECT_LT(after.own, earlier->second.own + picture_kb / 4)
            << "the pixels were decoded into the decoder's own memory first";
        EXPECT_LT(after.shared, picture_kb / 4) << "the decoder holds the program's pixel block";
    }
    EXPECT_EQ(decoder_test::program_memory_mapped_in_decoders(), std::vector<std::string>());
}

namespace
{
using test_support::available_memory;
// Whether every pixel is within 2 of the blue, green and red given (a flat
// colour through JPEG); reads every page of the pixels.
::testing::AssertionResult all_pixels_near(const zev::image_freeimage& image, int blue, int green, int red)
{
    for (int y = 0; y < image.height(); ++y)
    {
        const unsigned char* row = image.scan_line(y);
        for (int x = 0; x < image.width(); ++x)
        {
            const unsigned char* pixel = row + std::size_t(x) * 4;
            if (std::abs(pixel[0] - blue) > 2 || std::abs(pixel[1] - green) > 2 || std::abs(pixel[2] - red) > 2)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(pixel[0]) << " "
                                                     << int(pixel[1]) << " " << int(pixel[2]);
        }
    }
    return ::testing::AssertionSuccess();
}
}  // namespace

TEST(DecoderMemory, TheProgramReusesItsPixelBlockAcrossPicturesAndGivesItBackWhenMemoryRunsShort)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(qRgb(90, 140, 200));
    ASSERT_TRUE(photo.save(path, "JPEG", 90));
    const long long picture_kb = 3000LL * 2000 * 4 / 1024;
    const pid_t program = ::getpid();

    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    ASSERT_TRUE(image.is_valid());
    const unsigned char* first_block = image.bits();
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image.bits(), first_block) << "the next picture of the size goes into the same block";
    EXPECT_EQ(image.scan_line(1999)[2999 * 4 + 2], 90);

    EXPECT_TRUE(all_pixels_near(image, 200, 140, 90));

    image = zev::image_freeimage();  // the block goes back to the pool, which keeps it
    const long long kept = status_figure(program, "RssShmem");
    ASSERT_GE(kept, picture_kb * 9 / 10) << "the kept block is mapped in the program";
    {
        const available_memory short_of_memory(uint64_t(1) << 20);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (status_figure(program, "RssShmem") > kept - picture_kb / 2 &&
               std::chrono::steady_clock::now() < until)
            QThread::msleep(20);
        EXPECT_LE(status_figure(program, "RssShmem"), kept - picture_kb / 2)
            << "given back when the machine runs short";
    }
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    ASSERT_TRUE(image.is_valid());
    EXPECT_TRUE(all_pixels_near(image, 200, 140, 90)) << "right in a fresh block";
}

namespace
{
// The minor page faults of every running decoder together (/proc's stat).
long long decoders_minor_faults()
{
    long long total = 0;
    for (pid_t decoder : decoder_test::running_decoders())
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(decoder));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After the name in parentheses: state, ppid, pgrp, session, tty,
        // tpgid, flags, minflt.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 7)
            total += fields[7].toLongLong();
    }
    return total;
}
}  // namespace

// As steps go, the program's blocks go round: the photo shown, the photo
// left (still held while the next is read) and, between two photos, a
// picture of another size (a revisit's side file) in a block of its own.
// The decoder maps none of them: no step faults a page of a block in there,
// the first ones included, and after each step none is mapped.
TEST(DecoderMemory, TheDecoderFaultsInNoPageOfTheBlocksOfAStepping)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    const QString other_path = folder.filePath(QStringLiteral("other.png"));
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(qRgb(90, 140, 200));
    ASSERT_TRUE(photo.save(path, "JPEG", 90));
    QImage other(1000, 800, QImage::Format_RGB32);
    other.fill(qRgb(10, 20, 30));
    ASSERT_TRUE(other.save(other_path, "PNG"));
    const long long photo_pages = 3000LL * 2000 * 4 / 4096;

    zev::image_freeimage shown;
    zev::image_freeimage left;
    QImage other_read;
    // The decoder's libraries and heap come in with the first photo.
    ASSERT_TRUE(zev::decoder::load_photo(shown, path, nullptr, {}));
    for (int step = 0; step < 6; ++step)
    {
        SCOPED_TRACE(step);
        left = std::move(shown);
        const long long before = decoders_minor_faults();
        ASSERT_TRUE(zev::decoder::load_photo(shown, path, nullptr, {}));
        ASSERT_TRUE(shown.is_valid());
        const long long faults = decoders_minor_faults() - before;
        ASSERT_TRUE(zev::decoder::load_qimage(other_read, other_path, nullptr, other_path));
        ASSERT_FALSE(other_read.isNull());
        left = zev::image_freeimage();  // the photo left goes from the buffer
        EXPECT_LT(faults, photo_pages / 4) << "the photo's block was mapped in the decoder";
        EXPECT_EQ(decoder_test::program_memory_mapped_in_decoders(), std::vector<std::string>());
    }
    EXPECT_TRUE(all_pixels_near(shown, 200, 140, 90));
    EXPECT_EQ(other_read.pixel(999, 799), qRgb(10, 20, 30));
}
