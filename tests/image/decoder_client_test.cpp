// The decoder process: pictures decoded there come back whole through shared
// memory; a decoder that crashes or loops gives "Can't load" for its file
// and the next picture is decoded by a fresh one; it runs under its limits
// and several threads decode at once.
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/decoder_client_impl.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/image/decoder_fixture.h"
#include "tests/support/child_processes.h"
#include "tools/hostile_pictures/hostile_pictures.h"
#include "toolkit/core/misc.h"
#include "toolkit/image/block_pool.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/load.h"
#include "toolkit/image/memory_budget.h"
#include "toolkit/image/picture_file.h"
#include "toolkit/image/picture_header.h"
#include "toolkit/image/png_planes.h"

#include <FreeImage.h>
#include "tests/support/mapped_libraries.h"

namespace
{
using namespace decoder_test;


// Compares two images by size, depth and the pixel bytes of each row. The size check comes first
// because it keeps the memcmp below inside both images. Two images without rows and with equal
// depth count as the same, since the loop then compares nothing, so whether an image is valid has
// to be asked separately.
bool same_pixels(const zev::image_freeimage& a, const zev::image_freeimage& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.bits_per_pixel() != b.bits_per_pixel())
        return false;
    // Counts just the bytes that hold pixels, so that bytes padding a row, which may differ
    // between two equal pictures, take no part. At 37 pixels of 4 bytes this is 148. Both factors
    // are widened before the product, which therefore is not formed in int.
    const std::size_t row = std::size_t(a.width()) * std::size_t(a.bytes_per_pixel());
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scan_line(y), b.scan_line(y), row) != 0)
            return false;
    return true;
}

// Waits until the condition holds, at most `seconds`.
template <typename Condition>
bool eventually(Condition condition, int seconds = 60)
{
    // The steady clock does not jump when the system's time is set, so the wait neither ends early
    // nor hangs on such a change.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is tested before the clock, so it is asked at least once even with zero
    // seconds, and false is returned just after it failed once more. Conditions passed in must
    // bear being called many times.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// Loads one file twice, through the decoder process and in this process, and takes the second as
// the truth for the first. The colour profile and its transform are asked for on their own because
// the pixel comparison would not show their loss.
TEST(DecoderProcess, PhotoComesBackAsTheInProcessLoadMakesIt)
{
    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("photo.png"), png_bytes(test_picture(37, 23)));
    zev::image_freeimage routed;
    ASSERT_TRUE(zev::decoder::load_photo(routed, path, nullptr, {}));
    zev::image_freeimage here;
    {
        // While this object lives a load is decoded in this process; the block ends it right after
        // the load, so that nothing later in the test runs under it.
        const decoding_here scope;
        here.load(path, {});
    }
    ASSERT_TRUE(routed.is_valid());
    EXPECT_TRUE(same_pixels(routed, here));
    EXPECT_NE(routed.icc_profile(), nullptr);
    EXPECT_NE(routed.icc_profile_transform(), nullptr);
    // The shared pixels are the image's own: writing and copying them works.
    routed.get(0, 0) = zev::pixel_argb{};
    // Copied after the pixel above was overwritten, so the comparison also shows that the copy
    // took the changed pixels.
    const zev::image_freeimage copy(routed);
    EXPECT_TRUE(same_pixels(copy, routed));
}

// The same PNG goes in by two ways: as bytes with an empty path, and as a path without bytes. The
// last argument is the name that goes with the picture. The results are converted to ARGB32 before
// they are compared because equality of QImage also asks for the same format.
TEST(DecoderProcess, QtPicturesFromBytesAndFromFiles)
{
    const QImage picture = test_picture(19, 5);
    const QByteArray bytes = png_bytes(picture);
    QImage from_bytes;
    ASSERT_TRUE(zev::decoder::load_qimage(from_bytes, QString(), &bytes, QStringLiteral("preview.png")));
    EXPECT_EQ(from_bytes.convertToFormat(QImage::Format_ARGB32), picture);

    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("brush.png"), bytes);
    QImage from_file;
    ASSERT_TRUE(zev::decoder::load_qimage(from_file, path, nullptr, path));
    EXPECT_EQ(from_file.convertToFormat(QImage::Format_ARGB32), picture);
}

// False from these functions means that the decoder process did not take the picture on, not that
// decoding failed. The resource path, which starts with a colon, is asked about before the
// decoding_here object exists, so its refusal comes from the path alone; the second refusal comes
// from the object. The second path needs no file behind it.
TEST(DecoderProcess, ResourcesAndTheDecoderItselfDecodeInProcess)
{
    zev::image_freeimage image;
    EXPECT_FALSE(zev::decoder::load_photo(image, QStringLiteral(":/data/icc/AdobeRGB1998.icc"), nullptr, {}));
    const decoding_here scope;
    QImage qimage;
    EXPECT_FALSE(zev::decoder::load_qimage(qimage, QStringLiteral("/tmp/any.png"), nullptr, QString()));
}

// For each hostile file two things must hold: its own load fails with a logged sentence, and the
// good picture after it loads. Loading the good one inside the loop, not once at the end, ties a
// decoder left unusable to the file that caused it.
TEST(DecoderProcess, CrashingOrLoopingDecoderGivesCantLoadAndTheNextPictureLoads)
{
    // Two seconds of processor time a picture, so that the file on which a decoder loops ends the
    // test soon.
    const cpu_seconds limit(2);
    QTemporaryDir folder;
    const QString good = write_file(folder, QStringLiteral("good.png"), png_bytes(test_picture(8, 8)));
    for (const QString& name : {QStringLiteral("crash.psd"), QStringLiteral("psd-named.jpg"),
                                QStringLiteral("endless.xbm")})
    {
        const hostile::picture hostile_file = hostile::named(name);
        const QString path = write_file(folder, name, hostile_file.bytes);
        // The image starts as a valid 4 x 4 one. That is_valid() is false afterwards therefore
        // shows that the failed load emptied it, and not merely that it was never filled.
        zev::image_freeimage image(4, 4);
        captured_error error;
        // True here means that the decoder process dealt with the file, even though no picture
        // came of it. Success is read from the image, and the reason for failing from the captured
        // log.
        ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
        EXPECT_FALSE(image.is_valid()) << name.toStdString();
        EXPECT_NE(error.str().find("Can't load " + path.toStdString() + ". Its decoder "), std::string::npos)
            << name.toStdString() << ": " << error.str();

        zev::image_freeimage next;
        ASSERT_TRUE(zev::decoder::load_photo(next, good, nullptr, {}));
        EXPECT_TRUE(next.is_valid()) << "after " << name.toStdString();
    }
}

// The figure asked for is far above the most allowed. The first check shows that it was cut down,
// and the load after it shows that a decoder started under the cut figure still works.
TEST(DecoderProcess, AnEnormousProcessorTimeIsCutToTheMostAndPicturesStillLoad)
{
    const cpu_seconds limit(1200000000);
    EXPECT_EQ(zev::decoder::cpu_seconds_per_picture(), zev::decoder::most_cpu_seconds_per_picture);
    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("photo.png"), png_bytes(test_picture(8, 8)));
    captured_error error;
    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    EXPECT_TRUE(image.is_valid()) << error.str();
}

TEST(DecoderProcess, ADecoderKilledWhileItWaitsIsReplacedBeforeTheNextPicture)
{
    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("photo.png"), png_bytes(test_picture(8, 8)));
    zev::image_freeimage first;
    ASSERT_TRUE(zev::decoder::load_photo(first, path, nullptr, {}));
    ASSERT_TRUE(first.is_valid());
    // All the running decoders are killed, not one, because the test can't tell which of them
    // would be handed the next picture.
    const std::vector<pid_t> waiting = running_decoders();
    ASSERT_FALSE(waiting.empty());
    for (pid_t decoder : waiting)
        ::kill(decoder, SIGKILL);
    // Until it is reaped a killed decoder stays behind as a zombie ("Z").
    for (pid_t decoder : waiting)
        ASSERT_TRUE(eventually([decoder] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(decoder));
            return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        })) << "decoder " << decoder << " still runs after SIGKILL";

    // Captured from here on, so the log holds what the second load says and nothing of the first.
    // The last check wants the replacement to go unmentioned as a failure: a dead decoder that was
    // waiting is no fault of the picture.
    captured_error error;
    zev::image_freeimage next;
    ASSERT_TRUE(zev::decoder::load_photo(next, path, nullptr, {}));
    EXPECT_TRUE(next.is_valid()) << error.str();
    EXPECT_EQ(error.str().find("Can't load"), std::string::npos) << error.str();
}

TEST(DecoderProcess, ADecoderThatEndsAsThePictureIsHandedToItIsReplacedByAFreshOne)
{
    // The stand-in passes for alive when the pool looks, and ends as soon as
    // the next request reaches it, unread.
    const decoder_program stand_in(QStringLiteral(VELTRIM_FAKE_DECODER));
    QTemporaryDir folder;
    const QByteArray bitmap = QByteArray::number(int(FIT_BITMAP));
    const QString first = write_file(folder, QStringLiteral("first.txt"), "ending reply 1 1 32 " + bitmap + " 4 4");
    const QString next = write_file(folder, QStringLiteral("next.txt"), "reply 2 1 32 " + bitmap + " 8 8");
    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, first, nullptr, {}));
    ASSERT_EQ(image.width(), 1);

    // The request is lost with the decoder that ended, so the load can succeed only if it is sent
    // again to another one. Width 2 proves that the answer belongs to the second file.
    captured_error error;
    zev::image_freeimage replaced;
    ASSERT_TRUE(zev::decoder::load_photo(replaced, next, nullptr, {}));
    EXPECT_EQ(replaced.width(), 2) << error.str();
    EXPECT_EQ(error.str().find("Can't load"), std::string::npos) << error.str();
}

// The running decoders with this address-space limit; under
// AddressSanitizer, which takes terabytes of address space, with this bound
// on their resident memory and allocations instead.
std::vector<pid_t> decoders_with_address_space(uint64_t limit)
{
    // Goes by what the kernel shows under /proc for each running decoder. One that ends between
    // being listed and being opened can't be read and is left out, so the result is a snapshot;
    // callers that wait for a change ask again through eventually().
    std::vector<pid_t> found;
    for (pid_t decoder : running_decoders())
    {
        if (zev::decoder::client_impl::address_sanitizer)
        {
            // The entries of environ end in a zero byte, and including it in the search stops a
            // limit of 300 from matching 3000. This needs hard_rss_limit_mb to be the last of the
            // options, as the environment test below requires. The limit is compared in whole
            // megabytes, so two limits within the same megabyte look alike here.
            QFile environment(QStringLiteral("/proc/%1/environ").arg(decoder));
            if (environment.open(QIODevice::ReadOnly) &&
                environment.readAll().contains("hard_rss_limit_mb=" + QByteArray::number(qulonglong(limit >> 20)) + '\0'))
                found.push_back(decoder);
            continue;
        }
        // The row of the limits file gives the soft and then the hard limit, and arg() puts the
        // number in both places of the pattern. A decoder whose hard limit had been left higher
        // does not match.
        QFile limits(QStringLiteral("/proc/%1/limits").arg(decoder));
        if (limits.open(QIODevice::ReadOnly) &&
            QString::fromUtf8(limits.readAll())
                .contains(QRegularExpression(QStringLiteral("Max address space\\s+%1\\s+%1").arg(limit))))
            found.push_back(decoder);
    }
    return found;
}

bool a_decoder_runs_with_address_space(uint64_t limit)
{
    return !decoders_with_address_space(limit).empty();
}

// decoder_environment() is given the sanitized flag as an argument, so both kinds of build are
// tested by whichever build runs this. The process's own ASAN_OPTIONS is changed for each case and
// put back at the end.
TEST(DecoderProcess, UnderTheAddressSanitizerTheLimitBoundsResidentMemoryAndAllocations)
{
    namespace impl = zev::decoder::client_impl;
    // 3000 MiB in bytes. Shifted back by 20 bits it is the 3000 that the expected options name
    // twice, once for a single allocation and once for resident memory.
    const uint64_t limit = uint64_t(3000) << 20;
    struct environment_case
    {
        const char* what;
        const char* options;  // ASAN_OPTIONS of this process, or none
        bool sanitized;
        std::string expected;  // the decoder's ASAN_OPTIONS entry, or none
    };
    const environment_case cases[] = {
        {"a plain build passes the environment on", "detect_leaks=0", false, "ASAN_OPTIONS=detect_leaks=0"},
        {"a plain build adds nothing", nullptr, false, ""},
        {"sanitized, alone", nullptr, true,
         "ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=3000:hard_rss_limit_mb=3000"},
        {"sanitized, after the options this process has", "detect_leaks=0", true,
         "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=3000:hard_rss_limit_mb=3000"},
    };
    const QByteArray before = qgetenv("ASAN_OPTIONS");
    // Kept beside the value because qgetenv() gives an empty array both for a variable that is
    // unset and for one set to nothing. Without it the end of the test could leave an empty
    // variable where there was none.
    const bool had = qEnvironmentVariableIsSet("ASAN_OPTIONS");
    for (const environment_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.options != nullptr)
            qputenv("ASAN_OPTIONS", c.options);
        else
            qunsetenv("ASAN_OPTIONS");
        const std::vector<std::string> made = impl::decoder_environment(limit, c.sanitized);
        std::vector<std::string> options;
        // Collects all entries of that name and not the first alone, so that an environment with
        // the variable twice, the old value and the new, fails the comparison below. An empty
        // expectation stands for no entry at all.
        std::copy_if(made.begin(), made.end(), std::back_inserter(options),
                     [](const std::string& entry) { return entry.rfind("ASAN_OPTIONS=", 0) == 0; });
        EXPECT_EQ(options, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected});
        // The rest of the environment has to be handed on as well; PATH is the sample checked.
        EXPECT_TRUE(std::find(made.begin(), made.end(), "PATH=" + qgetenv("PATH").toStdString()) != made.end());
    }
    if (had)
        qputenv("ASAN_OPTIONS", before);
    else
        qunsetenv("ASAN_OPTIONS");
}

TEST(DecoderProcess, RunsUnderTheAddressSpaceLimitOfTheAllowedPictureSize)
{
    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("photo.png"), png_bytes(test_picture(8, 8)));
    // The allowed size is in force before the load, so the decoder is chosen for it. After
    // answering, the decoder goes on waiting for another picture, which is why its limits can
    // still be read under /proc.
    const picture_pixels allowed(4000000);
    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    ASSERT_TRUE(image.is_valid());
    EXPECT_TRUE(a_decoder_runs_with_address_space(zev::decoder::memory_limit(4000000)));
}

// A decoder kept for the next picture that was stopped meanwhile would
// answer nothing: it is ended, and a fresh one decodes the picture.
TEST(DecoderProcess, AKeptDecoderStoppedBetweenPicturesIsReplacedByAFreshOne)
{
    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("photo.png"), png_bytes(test_picture(8, 8)));
    // A size limit of this test alone, so that its decoders are told apart.
    const picture_pixels allowed(3700000);
    const uint64_t limit = zev::decoder::memory_limit(3700000);
    zev::image_freeimage first;
    ASSERT_TRUE(zev::decoder::load_photo(first, path, nullptr, {}));
    // The pid is taken only once exactly one decoder has this limit, so that front() is surely the
    // one that decoded the first picture.
    ASSERT_TRUE(eventually([limit] { return decoders_with_address_space(limit).size() == 1; }));
    const pid_t kept = decoders_with_address_space(limit).front();
    ASSERT_TRUE(test_support::stop_process(kept));

    // A stopped decoder handed the picture would hold it for the whole
    // wall-clock limit (twelve seconds here), and the load would fail.
    const cpu_seconds short_limit(1);
    zev::image_freeimage next;
    const captured_error errors;
    EXPECT_TRUE(zev::decoder::load_photo(next, path, nullptr, {})) << errors.str();
    EXPECT_TRUE(next.is_valid());
    // Signal 0 sends nothing and just asks whether the process exists. A zombie still exists, so
    // this becomes true when the decoder has been reaped too, which asks for more than the "Z"
    // test further up.
    EXPECT_TRUE(eventually([kept] { return ::kill(kept, 0) != 0; })) << "the stopped decoder was not ended";
}

TEST(DecoderProcess, ASpareStartedAheadDecodesTheNextPictureAndOneIsEnough)
{
    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("photo.png"), png_bytes(test_picture(8, 8)));
    // A size limit of this test alone, so that its decoders are told apart.
    const picture_pixels allowed(3100000);
    const uint64_t limit = zev::decoder::memory_limit(3100000);
    // The counts and pid lists below mean something only if no decoder with this limit was there
    // before.
    ASSERT_TRUE(decoders_with_address_space(limit).empty());
    zev::decoder::start_spare();
    // Polled because the spare shows up under /proc with its limit some time after it was asked
    // for.
    ASSERT_TRUE(eventually([limit] { return decoders_with_address_space(limit).size() == 1; }));
    // Kept as a list of pids. Comparing the lists later shows both that the count stayed at one
    // and that it is the same process, which a count alone would miss.
    const std::vector<pid_t> spare = decoders_with_address_space(limit);

    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    EXPECT_TRUE(image.is_valid());
    // The spare decoded it, and waits again for the next picture.
    EXPECT_EQ(decoders_with_address_space(limit), spare);

    // One waits already.
    for (int i = 0; i < 5; ++i)
        zev::decoder::start_spare();
    // That no second spare starts can't be waited for as an event. The pause gives one that was
    // wrongly started time to appear before the list is read again.
    QThread::msleep(300);
    EXPECT_EQ(decoders_with_address_space(limit), spare);
}

TEST(DecoderProcess, ASpareForOtherPicturesTakesThePlaceOfOneThatWaitsForNoneLikeThem)
{
    // Counts the decoders whose limit is the one worked out for this many allowed pixels, so the
    // pixel count serves as the name of a spare throughout the test.
    const auto waiting_for = [](uint64_t pixels) {
        return decoders_with_address_space(zev::decoder::memory_limit(pixels)).size();
    };
    // Three spares asked for at once, each for another size limit (the
    // limits lie megabytes apart, as the sanitized build's bound tells them
    // apart): none waits for another to have started.
    for (uint64_t pixels : {3200000u, 3300000u, 3400000u})
    {
        // Lives for one turn of the loop, so each spare is asked for under its own allowed size
        // and the next turn starts from the former one.
        const picture_pixels allowed(pixels);
        zev::decoder::start_spare();
    }
    for (uint64_t pixels : {3200000u, 3300000u, 3400000u})
        ASSERT_TRUE(eventually([&] { return waiting_for(pixels) == 1; })) << pixels;

    // A fourth: the one that waited longest makes room, and no more than
    // three wait.
    {
        const picture_pixels allowed(3500000);
        zev::decoder::start_spare();
    }
    // Both halves are asked in one condition because the new spare may appear before the old one
    // is gone. 3200000 was asked for first, so it is the one that has to go; the next check finds
    // the other two still there.
    EXPECT_TRUE(eventually([&] { return waiting_for(3500000) == 1 && waiting_for(3200000) == 0; }));
    EXPECT_EQ(waiting_for(3300000) + waiting_for(3400000), 2u);
}

// Each file has a width of its own, 30 to 35, so a reply that reached the wrong thread shows as a
// wrong width. Six threads of three rounds make the 18 loads expected. The image is new in each
// round, so a failed load can't be counted on the strength of the one before.
TEST(DecoderProcess, ThreadsEachGetTheirOwnPicture)
{
    QTemporaryDir folder;
    std::vector<QString> paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(write_file(folder, QStringLiteral("photo%1.png").arg(i), png_bytes(test_picture(30 + i, 20))));
    std::atomic<int> loaded{0};
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop changes it while the threads already run. The
    // paths and the counter are shared by reference and outlive the threads, which are joined
    // below.
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round)
            {
                zev::image_freeimage image;
                zev::decoder::load_photo(image, paths[std::size_t(i)], nullptr, {});
                if (image.width() == 30 + i && image.height() == 20)
                    ++loaded;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(loaded.load(), 18);
}
// The memory figures the budget reads, faked while it lives.
class faked_memory
{
public:
    // Each setter installs a source and returns the one it replaced, which is kept for the
    // destructor. Objects can therefore be nested, as the budget test does with 1536 MB outside
    // and 768 MB inside, provided they end in the reverse order of their making. The sources are
    // global, so they hold for the whole process meanwhile.
    faked_memory(uint64_t available, uint64_t physical)
        : previous_available(zev::set_available_memory_source([available] { return available; })),
          previous_physical(zev::set_physical_memory_source([physical] { return physical; }))
    {
    }
    ~faked_memory()
    {
        zev::set_available_memory_source(previous_available);
        zev::set_physical_memory_source(previous_physical);
    }

private:
    zev::available_memory_source previous_available;
    zev::physical_memory_source previous_physical;
};

// A real 8-bit grey TIFF of the size, in deflate-compressed strips of a
// smooth gradient: a few megabytes on disk, every pixel there to decode.
QByteArray deflate_tiff(uint32_t width, uint32_t height)
{
    // A strip is as tall as the gradient's step, so its rows are alike and
    // strips 256 apart are alike: each different strip is made and
    // compressed once (the 400 million pixels of the largest one would take
    // this unoptimised code most of a minute).
    const uint32_t rows_per_strip = 64;
    // Rounded up, so that a last strip shorter than the others is counted: 20000 rows give (20000
    // + 63) / 64 = 313 strips, of which the last begins at row 19968 and has 32 rows.
    const uint32_t strips = (height + rows_per_strip - 1) / rows_per_strip;
    std::vector<QByteArray> compressed;
    std::map<std::pair<uint32_t, uint32_t>, QByteArray> made;  // (shade, rows) -> compressed strip
    for (uint32_t strip = 0; strip < strips; ++strip)
    {
        const uint32_t rows = std::min(rows_per_strip, height - strip * rows_per_strip);
        // The key holds all that a strip's bytes depend on beside the fixed width: its shade,
        // which repeats after 256 strips, and its number of rows. Of the 313 strips of a 20000-row
        // picture, 256 to 311 reuse those made 256 before, and the short last one is made anew. An
        // empty entry means not made yet; the reference stays valid because a map does not move
        // its elements.
        QByteArray& packed = made[{strip & 0xff, rows}];
        if (packed.isEmpty())
        {
            QByteArray row(int(width), Qt::Uninitialized);
            char* row_pixels = row.data();
            // The column's shade grows by one every 64 pixels and starts at the strip's number.
            // The sum is cut to eight bits, so strip 256 has the bytes of strip 0, on which the
            // reuse above rests.
            for (uint32_t x = 0; x < width; ++x)
                row_pixels[x] = char((x / 64 + strip) & 0xff);
            QByteArray raw;
            raw.reserve(int(width * rows));
            for (uint32_t y = 0; y < rows; ++y)
                raw += row;
            // compress2() needs room for the worst case. It takes that room in length and leaves
            // the real size there, to which the array is then shrunk; without that the strip sizes
            // written to the file would be too large.
            uLongf length = compressBound(uLong(raw.size()));
            packed.resize(int(length));
            if (compress2(reinterpret_cast<Bytef*>(packed.data()), &length,
                          reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), 9) != Z_OK)
                return {};
            packed.resize(int(length));
        }
        compressed.push_back(packed);
    }
    // The length is given because the text holds a zero byte. "II" says that numbers follow with
    // the lowest byte first, which is the order put() writes in whatever the machine's own order
    // is.
    QByteArray bytes("II*\0", 4);
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(static_cast<char>(value >> (8 * i)));
    };
    const uint32_t entries = 9;
    // The places are worked out before anything is written: 8 bytes of header, 2 for the count, 9
    // entries of 12 bytes and 4 for the next directory make 122. With 313 strips the sizes begin
    // at 122 + 1252 = 1374 and the pixel data at 2626. The writes below must keep exactly this
    // order and these sizes, or the offsets point elsewhere.
    const uint32_t offsets_at = 8 + 2 + entries * 12 + 4;
    const uint32_t counts_at = offsets_at + 4 * strips;
    uint32_t data_at = counts_at + 4 * strips;
    put(8, 4);
    put(entries, 2);
    // An entry is always 12 bytes. Type 3 is a 16-bit value and type 4 a 32-bit one; with the
    // lowest byte first a small 16-bit value can be written as four bytes and still be read right.
    // TIFF wants the entries in rising order of their tags, which the calls below keep.
    const auto entry = [&put](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put(tag, 2);
        put(type, 2);
        put(count, 4);
        put(value, 4);
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 8);  // deflate
    entry(262, 3, 1, 1);
    entry(273, 4, strips, offsets_at);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, rows_per_strip);
    entry(279, 4, strips, counts_at);
    // No further directory follows. These four bytes are counted in offsets_at, so leaving them
    // out would shift both tables.
    put(0, 4);
    // Three passes over the same list write the offsets, the sizes and then the data. data_at runs
    // ahead by the size of each strip, so an offset is where the third pass will put that strip. A
    // strip that was reused is written out again in full.
    for (const QByteArray& strip : compressed)
    {
        put(data_at, 4);
        data_at += uint32_t(strip.size());
    }
    for (const QByteArray& strip : compressed)
        put(uint32_t(strip.size()), 4);
    for (const QByteArray& strip : compressed)
        bytes += strip;
    return bytes;
}

// Three loads under faked memory figures: a picture too large for what is available, one that
// fits, and that same one again when other decoders leave it a smaller share. The refusals must
// name the size and the memory, and the first must not cost this process the memory it speaks of.
TEST(DecoderProcess, AWholeLoadIsBudgetedAgainstTheMemoryAvailableBeforeDecoding)
{
    QTemporaryDir folder;
    const QString huge = write_file(folder, QStringLiteral("huge.tif"), deflate_tiff(20000, 20000));
    ASSERT_FALSE(huge.isEmpty());
    // The file stays small although its picture has 400 million pixels, so a refusal can't come
    // from the length of the file and has to rest on the size in its header.
    ASSERT_LT(QFileInfo(huge).size(), 16 * 1024 * 1024);
    QImage photo_picture(4000, 3000, QImage::Format_RGB32);
    photo_picture.fill(qRgb(120, 140, 160));
    const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(photo_picture.save(photo, "JPG", 90));

    // An 8 GB laptop with 1.5 GB available.
    const faked_memory laptop(uint64_t(1536) << 20, uint64_t(8) << 30);
    const uint64_t resident_before = zev::get_memory_status().working_set;
    {
        captured_error error;
        zev::image_freeimage image;
        ASSERT_TRUE(zev::decoder::load_photo(image, huge, nullptr, {}));
        EXPECT_FALSE(image.is_valid());
        EXPECT_NE(error.str().find("Its picture of 20000 x 20000 pixels needs about "), std::string::npos)
            << error.str();
        EXPECT_NE(error.str().find(" MB; 1536 MB are available."), std::string::npos) << error.str();
    }
    // Even at one byte a pixel the picture takes about 400 MB. Growth below 100 MiB therefore
    // shows that no buffer for it was filled here before the refusal.
    EXPECT_LT(zev::get_memory_status().working_set, resident_before + (uint64_t(100) << 20));
    {
        captured_error error;
        zev::image_freeimage image;
        ASSERT_TRUE(zev::decoder::load_photo(image, photo, nullptr, {}));
        ASSERT_TRUE(image.is_valid()) << error.str();
        EXPECT_EQ(image.width(), 4000);
        EXPECT_EQ(image.height(), 3000);
    }
    // With decoders at work, the next load plans with its share only.
    {
        // Lies over the outer figures until the end of this block. With the two decoder_at_work
        // objects counted as loads already running, the next load is the third, and 768 MB shared
        // by three is the 256 MB expected and named in the message.
        const faked_memory less(uint64_t(768) << 20, uint64_t(8) << 30);
        const zev::decoder_at_work first;
        const zev::decoder_at_work second;
        EXPECT_EQ(zev::memory_for_next_load(), uint64_t(256) << 20);
        captured_error error;
        zev::image_freeimage image;
        ASSERT_TRUE(zev::decoder::load_photo(image, photo, nullptr, {}));
        EXPECT_FALSE(image.is_valid());
        EXPECT_NE(error.str().find("Its picture of 4000 x 3000 pixels needs about "), std::string::npos)
            << error.str();
        EXPECT_NE(error.str().find(" MB; 256 MB are available."), std::string::npos) << error.str();
    }
}

TEST(DecoderProcess, ADecodersAddressSpaceFollowsPhysicalMemoryAndTheKernelEndsItFirst)
{
    // Sized by the allowed pixels alone, a decoder could reserve about 48 GiB.
    {
        const faked_memory unknown(0, 0);
        // Zero stands for figures that could not be read. Nothing is cut then, and the allowed
        // pixels alone set the limit.
        EXPECT_GT(zev::decoder::memory_limit(uint64_t(1) << 30), uint64_t(48) << 30);
    }
    const faked_memory laptop(uint64_t(5) << 30, uint64_t(8) << 30);
    const uint64_t limit = zev::decoder::memory_limit(uint64_t(1) << 30);
    // 7 GiB in all, where the pixels alone would ask for more than 48. It is more than the 5 GiB
    // given as available, so it follows the physical memory and not what happens to be free at the
    // moment.
    EXPECT_EQ(limit, (uint64_t(1) << 30) + (uint64_t(6) << 30));
    // Small allowed sizes keep their own, smaller limit.
    EXPECT_EQ(zev::decoder::memory_limit(4000000), [] {
        const faked_memory unknown(0, 0);
        return zev::decoder::memory_limit(4000000);
    }());

    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("photo.png"), png_bytes(test_picture(8, 8)));
    const picture_pixels default_size(uint64_t(1) << 30);
    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    ASSERT_TRUE(image.is_valid());
    EXPECT_TRUE(a_decoder_runs_with_address_space(limit));
    for (pid_t decoder : running_decoders())
    {
        // 1000 is the highest value Linux takes. When memory runs out the kernel then chooses a
        // decoder before the program itself, and the cost is one picture.
        QFile score(QStringLiteral("/proc/%1/oom_score_adj").arg(decoder));
        ASSERT_TRUE(score.open(QIODevice::ReadOnly));
        EXPECT_EQ(score.readAll().trimmed(), "1000");
    }
}

// The decoders' folder of arrivals (the stand-in's "hold").
int arrivals(const QTemporaryDir& folder)
{
    // Each decoder that holds a picture leaves one file here, named with its pid after "arrived-",
    // so the number of files is the number of decoders that took the picture.
    return QDir(folder.path()).entryList({QStringLiteral("arrived-*")}, QDir::Files).size();
}

TEST(DecoderProcess, ThreadsDecodeAtTheSameTime)
{
    const decoder_program stand_in(QStringLiteral(VELTRIM_FAKE_DECODER));
    QTemporaryDir folder;
    const QString held = write_file(folder, QStringLiteral("held.txt"), ("hold " + folder.path()).toUtf8());
    std::atomic<int> loaded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            zev::image_freeimage image;
            zev::decoder::load_photo(image, held, nullptr, {});
            if (image.width() == 1)
                ++loaded;
        });
    // Each decoder waits until it is released: both are at work at once, or
    // the second never arrives while the first waits.
    const bool together = eventually([&] { return arrivals(folder) >= 2; }, 25);
    // Written whether or not both arrived, and before the joins: a decoder that is holding goes on
    // when this file appears, and the threads can't end before that. The checks come after the
    // joins because leaving the test with a thread not joined would end the whole program.
    write_file(folder, QStringLiteral("release"), QByteArray());
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(together) << arrivals(folder) << " decoder(s) at work at once";
    EXPECT_EQ(loaded.load(), 2);
}

// A decoder stopped in the middle of a picture would hold its load for the
// whole wall-clock limit (twelve seconds here) and fail it: it is found
// stopped, ended, and a fresh one decodes the picture.
TEST(DecoderProcess, ADecoderStoppedInTheMiddleOfAPictureIsReplacedByAFreshOne)
{
    const decoder_program stand_in(QStringLiteral(VELTRIM_FAKE_DECODER));
    const cpu_seconds short_limit(1);
    QTemporaryDir folder;
    const QString held = write_file(folder, QStringLiteral("held.txt"), ("hold " + folder.path()).toUtf8());
    // Atomic because the thread writes them while the test runs. The duration below is a plain
    // value and is read only after the join, which orders the two.
    std::atomic<bool> loaded{false};
    std::atomic<bool> done{false};
    std::chrono::steady_clock::duration took{};
    std::thread loading([&] {
        const auto started = std::chrono::steady_clock::now();
        zev::image_freeimage image;
        loaded = zev::decoder::load_photo(image, held, nullptr, {}) && image.width() == 1;
        took = std::chrono::steady_clock::now() - started;
        done = true;
    });
    const bool arrived = eventually([&] { return arrivals(folder) >= 1; }, 25);
    pid_t first = -1;
    // Skips the eight characters of "arrived-", so "arrived-1234" gives 1234. A name without a
    // number would give 0, which the tests for a positive pid below turn away.
    if (arrived)
        first = QDir(folder.path()).entryList({QStringLiteral("arrived-*")}, QDir::Files).first().mid(8).toInt();
    const bool stopped = first > 0 && test_support::stop_process(first);
    // Comes after the stop. Released earlier, the first decoder could have answered before it was
    // stopped, and nothing would need replacing. The fresh decoder finds the file already there
    // and does not hold the picture.
    write_file(folder, QStringLiteral("release"), QByteArray());
    loading.join();
    // The test for a positive pid matters: kill() with -1 signals every process the user may
    // signal, and with 0 the caller's own group.
    if (first > 0)
        ::kill(first, SIGCONT);
    ASSERT_TRUE(arrived) << "no decoder took the picture";
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(loaded.load());
    // Eight seconds lies between a quick replacement and the twelve the load would last if it
    // waited for the stopped decoder to the end.
    EXPECT_LT(took, std::chrono::seconds(8)) << "the load waited on the stopped decoder";
    // One arrival from the decoder that was stopped and one from the decoder that took over.
    EXPECT_EQ(arrivals(folder), 2) << "no fresh decoder was handed the picture";
    EXPECT_TRUE(eventually([first] { return ::kill(first, 0) != 0; })) << "the stopped decoder was not ended";
}

TEST(DecoderProcess, TheGuiThreadGetsADecoderWhileOtherThreadsHoldAllTheirs)
{
    const decoder_program stand_in(QStringLiteral(VELTRIM_FAKE_DECODER));
    QTemporaryDir folder;
    const QString held = write_file(folder, QStringLiteral("held.txt"), ("hold " + folder.path()).toUtf8());
    const QString quick =
        write_file(folder, QStringLiteral("quick.txt"), "reply 1 1 32 " + QByteArray::number(int(FIT_BITMAP)) + " 4 4");
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    // One more thread than the decoders left to them, so that one has to wait. Its waiting is what
    // shows that the free decoder is kept back for the GUI thread.
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            zev::image_freeimage image;
            zev::decoder::load_photo(image, held, nullptr, {});
            ++finished;
        });
    const bool held_two = eventually([&] { return arrivals(folder) >= 2; }, 25);
    zev::image_freeimage image;
    zev::decoder::load_photo(image, quick, nullptr, {});
    // Both figures are read before the release. No thread having finished shows that the quick
    // picture did not get a decoder another thread had given up, and exactly two arrivals show
    // that the third thread is still waiting for one. It gets its turn after the release, hence
    // three finished at the end.
    const int finished_meanwhile = finished.load();
    const int arrived_meanwhile = arrivals(folder);
    write_file(folder, QStringLiteral("release"), QByteArray());
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(held_two) << arrivals(folder) << " decoder(s) at work for other threads";
    EXPECT_EQ(image.width(), 1);
    EXPECT_EQ(finished_meanwhile, 0) << "the GUI thread waited for another thread's decoder";
    EXPECT_EQ(arrived_meanwhile, 2) << "other threads share all decoders but the GUI thread's";
    EXPECT_EQ(finished.load(), 3);
}

struct replied_layout
{
    const char* what;
    // Chooses the function under test: load_qimage() when set, load_photo() otherwise. Both have
    // to check the reply, each against its own kinds of format.
    bool qt_road;
    QByteArray line;  // the stand-in's answer
    bool taken;
};

TEST(DecoderProcess, PixelsThatDoNotFitTheRepliedLayoutAreRefused)
{
    const QByteArray argb = QByteArray::number(int(QImage::Format_ARGB32));
    const QByteArray bitmap = QByteArray::number(int(FIT_BITMAP));
    // The numbers are width, height, bits per pixel, type, bytes per row and bytes of pixels. Ten
    // pixels of 32 bits take 40 bytes and ten rows 400, which fits; eleven rows would need 440,
    // and 20 bytes can't hold a row. The 24-bit photo does fit, 30 bytes padded to 32 and 320 in
    // all, so it is refused for its layout and not for its size.
    const std::vector<replied_layout> rows = {
        {"a photo that fits", false, "reply 10 10 32 " + bitmap + " 40 400", true},
        {"a pitch shorter than a row", false, "reply 10 10 32 " + bitmap + " 20 400", false},
        {"one row more than the bytes copied", false, "reply 10 11 32 " + bitmap + " 40 400", false},
        {"far more rows than the bytes copied", false, "reply 10 100000 32 " + bitmap + " 40 400", false},
        {"a negative pitch", false, "reply 10 10 32 " + bitmap + " -40 400", false},
        {"a photo layout that is no working layout", false, "reply 10 10 24 " + bitmap + " 32 320", false},
        {"colour words of the wrong depth", false, "reply 10 10 32 " + QByteArray::number(int(FIT_RGBA16)) + " 40 400",
         false},
        {"an unknown pixel type", false, "reply 10 10 32 99 40 400", false},
        {"a Qt picture that fits", true, "reply 10 10 32 " + argb + " 40 400", true},
        {"a Qt picture one row past its bytes", true, "reply 10 11 32 " + argb + " 40 400", false},
        {"a Qt format of another depth", true, "reply 10 10 24 " + argb + " 40 400", false},
    };
    const decoder_program stand_in(QStringLiteral(VELTRIM_FAKE_DECODER));
    QTemporaryDir folder;
    for (const replied_layout& row : rows)
    {
        const QString path = write_file(folder, QStringLiteral("answer.txt"), row.line);
        captured_error error;
        // Taken means an image of the width replied. The call returns true for refused rows as
        // well, so its result can't tell them apart.
        bool taken = false;
        if (row.qt_road)
        {
            QImage image;
            ASSERT_TRUE(zev::decoder::load_qimage(image, path, nullptr, path));
            taken = !image.isNull() && image.width() == 10;
        }
        else
        {
            zev::image_freeimage image;
            ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
            taken = image.is_valid() && image.width() == 10;
        }
        EXPECT_EQ(taken, row.taken) << row.what;
        // A refusal has to be said too: an empty image without the sentence in the log does not
        // pass.
        if (!row.taken)
        {
            EXPECT_NE(error.str().find("Can't load " + path.toStdString() + ". Its decoder gave pixels"),
                      std::string::npos)
                << row.what << ": " << error.str();
        }
    }
}

struct asked_memory
{
    const char* what;
    QByteArray sizes;  // the memory files asked for in turn, the last holding the pixels
    bool taken;
};

TEST(DecoderProcess, APictureMayAskForItsMemoryOnceMoreAndTheLastHoldsItsPixels)
{
    const QByteArray bitmap = QByteArray::number(int(FIT_BITMAP));
    // All rows reply ten rows of 40 bytes, so the pixels need the 400 given first. As the names of
    // the rows say, a second number is the size asked for before decoding, which may be smaller
    // (100) or larger (4000) than what is needed in the end. A third request breaks the exchange
    // and counts as a reply that can't be read.
    const std::vector<asked_memory> rows = {
        {"asked once", "400", true},
        {"asked for less before decoding, then for the whole", "400 100", true},
        {"asked for the same twice", "400 400", true},
        {"asked for more before decoding, then for the whole", "400 4000", true},
        {"asked three times", "400 100 200", false},
    };
    const decoder_program stand_in(QStringLiteral(VELTRIM_FAKE_DECODER));
    QTemporaryDir folder;
    for (const asked_memory& row : rows)
    {
        const QString path =
            write_file(folder, QStringLiteral("answer.txt"), "reply 10 10 32 " + bitmap + " 40 " + row.sizes);
        captured_error error;
        zev::image_freeimage image;
        ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
        // An ASSERT and not an EXPECT, because the branch below reads 400 bytes of the image,
        // which it may do only if there is one.
        ASSERT_EQ(image.is_valid(), row.taken) << row.what << ": " << error.str();
        if (row.taken)
        {
            // All 400 bytes are looked at, so a picture taken from other memory, or filled in
            // part, shows as a byte that is not 0x5a.
            const unsigned char* pixels = image.bits();
            EXPECT_TRUE(std::all_of(pixels, pixels + 400, [](unsigned char byte) { return byte == 0x5a; }))
                << row.what << ": the pixels are those of the last memory file";
        }
        else
        {
            EXPECT_NE(error.str().find("Its decoder gave a reply that could not be read, and was ended."),
                      std::string::npos)
                << row.what << ": " << error.str();
        }
    }
}

TEST(DecoderProcess, EveryFailureIsLoggedWithItsReason)
{
    QTemporaryDir folder;
    const QString silent = write_file(folder, QStringLiteral("silent.txt"), "silent");
    {
        const decoder_program stand_in(QStringLiteral(VELTRIM_FAKE_DECODER));
        captured_error error;
        zev::image_freeimage image;
        ASSERT_TRUE(zev::decoder::load_photo(image, silent, nullptr, {}));
        EXPECT_FALSE(image.is_valid());
        EXPECT_NE(error.str().find("Can't load " + silent.toStdString() + ". Its decoder could not decode it"),
                  std::string::npos)
            << error.str();
    }
    {
        const QString missing = folder.filePath(QStringLiteral("missing-decoder"));
        // Names a program that does not exist, so the failure happens at the start and the
        // sentence must name the program as well as the picture.
        const decoder_program nowhere(missing);
        captured_error error;
        QImage image;
        ASSERT_TRUE(zev::decoder::load_qimage(image, silent, nullptr, silent));
        EXPECT_TRUE(image.isNull());
        EXPECT_NE(error.str().find("Can't load " + silent.toStdString() + ". The picture decoder " +
                                   missing.toStdString() + " could not be started."),
                  std::string::npos)
            << error.str();
    }
}

// Each road to a failed picture comes back with its kind beside its
// sentence, and the machine-learning task's text is worded by the kind.
TEST(DecoderProcess, EachFailureComesBackWithItsKind)
{
    QTemporaryDir folder;
    // A 24-bit BMP header claiming 30000 x 30000 pixels, in 200 bytes.
    const QByteArray hollow = hostile::hollow_bmp();
    const QByteArray png = png_bytes(test_picture(64, 64));
    const QString link = folder.filePath(QStringLiteral("pagemap.jpg"));
    // A file under /proc reports a size of zero although reading it yields data, so here the size
    // says nothing and the content has to decide. The link gives it the name of a picture.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/pagemap"), link));
    const QString no_decoder = folder.filePath(QStringLiteral("no-decoder"));
    const QString cannot_read = QStringLiteral("the file cannot be read or its format is unknown");

    struct row
    {
        const char* what;
        QString path;
        zev::load_error kind;
        // The task's whole text begins with this; "%1" is the path.
        QString text;
        // The decoder to use for this row; empty leaves the usual one in place.
        QString program;
    };
    const std::vector<row> rows = {
        {"missing", folder.filePath(QStringLiteral("nothing.png")), zev::load_error::missing,
         QStringLiteral("Failed to load image '%1': '") + cannot_read + QStringLiteral("'."), QString()},
        {"empty", write_file(folder, QStringLiteral("empty.png"), QByteArray()), zev::load_error::missing,
         QStringLiteral("Failed to load image '%1': '") + cannot_read + QStringLiteral("'."), QString()},
        {"no picture", write_file(folder, QStringLiteral("words.png"), "not a picture at all, only words"),
         zev::load_error::unknown_format,
         QStringLiteral("Failed to load image '%1': '") + cannot_read + QStringLiteral("'."), QString()},
        {"claims more than its bytes hold", write_file(folder, QStringLiteral("hollow.bmp"), hollow),
         zev::load_error::too_large,
         QStringLiteral("Can't load %1. Its header claims a picture of 30000 x 30000 pixels, more than its 200 bytes "
                        "can hold."),
         QString()},
        {"no size and no picture", link, zev::load_error::not_a_picture,
         QStringLiteral("Can't load %1. It claims no size and does not start like a picture."), QString()},
        {"cut short", write_file(folder, QStringLiteral("cut.png"), png.left(png.size() / 2)),
         zev::load_error::undecodable, QStringLiteral("Failed to load image '%1': '"), QString()},
        {"a decoder that cannot start", write_file(folder, QStringLiteral("fine.png"), png),
         zev::load_error::decoder_failed,
         QStringLiteral("Can't load %1. The picture decoder ") + no_decoder + QStringLiteral(" could not be started."),
         no_decoder},
        {"a decoder that says nothing", write_file(folder, QStringLiteral("silent.txt"), "silent"),
         zev::load_error::decoder_failed,
         QStringLiteral("Can't load %1. Its decoder could not decode it and gave no reason."),
         QStringLiteral(VELTRIM_FAKE_DECODER)},
        {"a decoder that crashes", write_file(folder, QStringLiteral("crash.psd"), hostile::named("crash.psd").bytes),
         zev::load_error::decoder_failed, QStringLiteral("Can't load %1. Its decoder "), QString()},
    };
    // Each file is decoded twice: by run(), which gives the kind and the sentence, and by
    // load_bitmap32(), which gives the finished text. The two checks together tie the wording to
    // the kind.
    for (const row& r : rows)
    {
        // Optional, so that the decoder program is replaced only for rows that name one; the
        // replacement ends with the turn of the loop and can't reach the next row.
        std::optional<decoder_program> program;
        if (!r.program.isEmpty())
            program.emplace(r.program);
        const captured_error error;
        // Built by hand because run() is called directly here. The allowed size has to be filled
        // in too, from the value now in force, since the decoder learns it from the message.
        zev::decoder::request message;
        message.kind = zev::decoder::product::bitmap32;
        message.path = r.path;
        message.name = r.path;
        message.max_picture_pixels = zev::max_picture_pixels.load();
        zev::load_refusal refusal;
        EXPECT_FALSE(zev::decoder::run(message, nullptr, refusal)) << r.what;
        EXPECT_EQ(refusal.kind, r.kind) << r.what << ": " << refusal.sentence.toStdString();

        QString text;
        FIBITMAP* bitmap = zev::decoder::load_bitmap32(r.path, text);
        EXPECT_EQ(bitmap, nullptr) << r.what;
        // Reached only if a picture came after all; the bitmap is then the caller's and has to be
        // unloaded.
        if (bitmap != nullptr)
            FreeImage_Unload(bitmap);
        EXPECT_TRUE(text.startsWith(r.text.arg(r.path))) << r.what << ": " << text.toStdString();
    }
}

// Where Qt's readers decode (in the decoder process), a file that cannot be
// read gives a null picture without a word, one longer than allowed is
// refused aloud.
TEST(DecoderProcess, QtReadersPassOverAnUnreadableFileButRefuseATooLongOneAloud)
{
    QTemporaryDir folder;
    const uint64_t allowed_pixels = 1;
    // One byte longer than the longest file allowed for a single pixel, so it lies just beyond the
    // bound. The content is no picture, but the refusal wanted is the one about its length.
    const QByteArray too_long(int(zev::max_picture_file_bytes(allowed_pixels)) + 1, 'x');
    const picture_pixels allowed(allowed_pixels);
    const decoding_here scope;
    struct row
    {
        const char* what;
        QString path;
        std::string said;
    };
    const std::vector<row> rows = {
        {"empty", write_file(folder, QStringLiteral("empty.png"), QByteArray()), std::string()},
        {"too long", write_file(folder, QStringLiteral("long.png"), too_long), "Its "},
    };
    for (const row& r : rows)
    {
        captured_error error;
        EXPECT_TRUE(zev::read_qimage(r.path).isNull()) << r.what;
        // For the empty file the log has to be empty altogether, not merely free of one sentence,
        // so any message at all fails the row.
        if (r.said.empty())
            EXPECT_EQ(error.str(), std::string()) << r.what;
        else
            EXPECT_NE(error.str().find("Can't load " + r.path.toStdString() + ". " + r.said), std::string::npos)
                << r.what << ": " << error.str();
    }
}

TEST(DecoderProcess, DecodersRunInAProcessGroupOfTheirOwn)
{
    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("photo.png"), png_bytes(test_picture(8, 8)));
    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    const std::vector<pid_t> decoders = running_decoders();
    ASSERT_FALSE(decoders.empty());
    for (pid_t decoder : decoders)
    {
        // A group whose number is the decoder's own pid is one the decoder leads, so it is neither
        // the program's group nor that of another decoder.
        const pid_t group = ::getpgid(decoder);
        EXPECT_EQ(group, decoder) << "a terminal's Ctrl+C would reach decoder " << decoder;
        EXPECT_NE(group, ::getpgrp());
    }
}


// A decoder starts beside the window's own start: it loads Qt's core and
// pictures, not its widgets and what they bring, and it decodes.
TEST(DecoderProcess, ItsStartLoadsNoQtWidgets)
{
    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("photo.png"), png_bytes(test_picture(8, 8)));
    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    EXPECT_EQ(image.width(), 8);
    const std::vector<pid_t> decoders = running_decoders();
    ASSERT_FALSE(decoders.empty());
    for (pid_t decoder : decoders)
    {
        const QStringList mapped = libraries_mapped(decoder);
        // Comes first to show that the list of libraries works. An empty or unreadable list would
        // otherwise pass the check for the widgets without proving anything.
        ASSERT_FALSE(mapped.filter(QStringLiteral("libQt5Core")).isEmpty()) << mapped.join(' ').toStdString();
        EXPECT_TRUE(mapped.filter(QStringLiteral("libQt5Widgets")).isEmpty()) << mapped.join(' ').toStdString();
    }
}

// Starting a decoder costs the program's memory nothing: a fork would mark
// every page of the program copy-on-write, and the program's next write to
// each would fault.
TEST(DecoderProcess, StartingADecoderLeavesTheProgramsPagesAsTheyAre)
{
    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("photo.png"), png_bytes(test_picture(8, 8)));
    // 256 MiB is 65536 pages of 4096 bytes, enough that the few faults from other causes do not
    // count against the bound at the end.
    const std::size_t bytes = std::size_t(256) << 20;
    const long page = ::sysconf(_SC_PAGESIZE);
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    // Small pages, one fault each.
    ::madvise(mapped, bytes, MADV_NOHUGEPAGE);
    auto* held = static_cast<unsigned char*>(mapped);
    // Touches each page once so that all are present and writable before a decoder starts. Without
    // this the writes at the end would fault for being the first ones, however the decoder was
    // started.
    std::memset(held, 1, bytes);
    // A limit no waiting decoder was made for: a fresh one starts.
    const picture_pixels allowed(3000001);
    const std::vector<pid_t> before = running_decoders();
    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    ASSERT_TRUE(image.is_valid());
    const std::vector<pid_t> after = running_decoders();
    // A pid that was not there before proves that a start really happened between the two writes;
    // had a waiting decoder been reused, the fault count would say nothing.
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](pid_t decoder) {
        return std::find(before.begin(), before.end(), decoder) == before.end();
    })) << "no decoder was started";

    rusage start{};
    ::getrusage(RUSAGE_SELF, &start);
    // The same pages are written again. Had they been marked copy-on-write, each would cost one
    // minor fault, 65536 with pages of 4096 bytes, while the bound of a quarter is 16384.
    std::memset(held, 2, bytes);
    rusage end{};
    ::getrusage(RUSAGE_SELF, &end);
    ::munmap(mapped, bytes);
    const long pages = long(bytes / std::size_t(page));
    EXPECT_LT(end.ru_minflt - start.ru_minflt, pages / 4) << "of " << pages << " pages written";
}

// A decoder holds its standard streams and its socket, nothing else the
// program has open: a pipe another thread opened without close-on-exec (as
// the D-Bus library's to a bus daemon it launches) must not reach it.
TEST(DecoderProcess, DecodersHoldNoDescriptorOpenedElsewhere)
{
    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("photo.png"), png_bytes(test_picture(8, 8)));
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);  // no close-on-exec
    // readlink() does not end the text with a zero and returns its length, which is used instead;
    // a failure gives an empty string. For a pipe the text is "pipe:[number]", the same in any
    // process and under any descriptor number, so it can be compared across processes.
    auto link_of = [](const QString& link) {
        char target[256];
        const ssize_t length = ::readlink(QFile::encodeName(link).constData(), target, sizeof target - 1);
        return length > 0 ? QString::fromLocal8Bit(target, int(length)) : QString();
    };
    const QStringList foreign = {link_of(QStringLiteral("/proc/self/fd/%1").arg(ends[0])),
                                 link_of(QStringLiteral("/proc/self/fd/%1").arg(ends[1]))};
    // Decoders started before the pipe (spares) are replaced by new ones,
    // once the killed ones are seen to be gone.
    const std::vector<pid_t> earlier = running_decoders();
    for (pid_t decoder : earlier)
        ::kill(decoder, SIGKILL);
    for (pid_t decoder : earlier)
        ASSERT_TRUE(eventually([decoder] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(decoder));
            return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        }));
    zev::image_freeimage image;
    // Kept in a variable and not asserted here, because an ASSERT would leave the test before both
    // ends of the pipe are closed. The decoder's descriptors are looked at afterwards; it holds
    // its own copies if it got any.
    const bool loaded = zev::decoder::load_photo(image, path, nullptr, {});
    const std::vector<pid_t> decoders = running_decoders();
    ::close(ends[0]);
    ::close(ends[1]);
    ASSERT_TRUE(loaded);
    ASSERT_FALSE(decoders.empty());
    // Makes sure that the two texts are real names of pipes. Empty ones would also match any
    // descriptor whose link could not be read.
    for (const QString& link : foreign)
        ASSERT_TRUE(link.startsWith(QStringLiteral("pipe:["))) << link.toStdString();
    for (pid_t decoder : decoders)
    {
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(decoder));
        // QDir::System is needed because the links under fd lead to pipes and sockets, not to
        // files, and QDir leaves such entries out without it.
        for (const QString& name : descriptors.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
            EXPECT_FALSE(foreign.contains(link_of(descriptors.filePath(name))))
                << "decoder " << decoder << " holds the program's pipe as descriptor " << name.toStdString();
    }
}

TEST(DecoderProcess, TheDecodersQtWarningsGoToTheLog)
{
    QImage picture = test_picture(64, 64);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    }
    // The first half keeps the header, so the reader begins to decode and complains when the data
    // ends. The test asks for that complaint in this process's log, marked as coming from the
    // decoder, and not for any certain picture.
    const QByteArray cut = jpeg.left(jpeg.size() / 2);
    captured_error error;
    QImage image;
    ASSERT_TRUE(zev::decoder::load_qimage(image, QString(), &cut, QStringLiteral("cut.jpg")));
    EXPECT_NE(error.str().find("Picture decoder: "), std::string::npos) << error.str();
}

// The resident kB of the largest mapping of the decoders' pixel memory files
// (of at least at_least_kb) that the process holds.
uint64_t resident_pixel_memory_kb(pid_t process, uint64_t at_least_kb)
{
    // Reads smaps line by line and remembers which mapping the fields belong to. A process that is
    // gone or can't be read counts as holding nothing.
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(process));
    if (!smaps.open(QIODevice::ReadOnly))
        return 0;
    uint64_t largest = 0;
    // These two flags carry the state from line to line: whether the mapping is one of the pixel
    // files, and whether its Size was large enough. Both are set anew at each mapping, and Size
    // stands before Rss, so the Rss is judged by the Size of its own mapping.
    bool in_pixels = false;
    bool large_enough = false;
    for (const QByteArray& line : smaps.readAll().split('\n'))
    {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2)
            continue;
        // A mapping's first line starts with its addresses; its fields follow.
        if (!words[0].endsWith(':'))
        {
            in_pixels = line.contains("memfd:veltrim-decoded-pixels");
            large_enough = false;
        }
        else if (in_pixels && words[0] == "Size:")
            large_enough = words[1].toULongLong() >= at_least_kb;
        else if (in_pixels && large_enough && words[0] == "Rss:")
            largest = std::max<uint64_t>(largest, words[1].toULongLong());
    }
    return largest;
}

// The memory of the next picture readied ahead: a decoder allocates its
// pages (the memory file's blocks) without mapping it, this process maps it
// with its pages in, the block pool keeps it, and the next photo of that size
// is decoded into it.
TEST(DecoderProcess, MemoryReadiedAheadHasItsPagesAndIsTakenByTheNextPicture)
{
    QTemporaryDir folder;
    const QImage picture = test_picture(1200, 900);
    const QString path = write_file(folder, QStringLiteral("photo.png"), png_bytes(picture));
    // Empties the pool first, so that the count of one further down is the block readied here and
    // not one kept from an earlier test.
    zev::block_pool::release_cached();
    const std::size_t bytes = std::size_t(1200) * 900 * 4;
    // Rounded down: 4320000 bytes give 4218 kB, while the mapping, in whole pages of 4 kB, is
    // 4220. Comparisons with "at least" therefore hold when all the pages are in.
    const uint64_t kb = bytes / 1024;
    // Not on the window's thread: it may wait for a decoder.
    bool readied = false;
    std::thread([&readied, bytes] { readied = zev::decoder::ready_destination(bytes); }).join();
    EXPECT_FALSE(zev::decoder::ready_destination(bytes)) << "readied on the window's thread";
    ASSERT_TRUE(readied);
    EXPECT_EQ(zev::block_pool::kept_fitting(bytes), 1);
    // Resident and not merely mapped: the later decoding into this memory then does not have to
    // wait for the pages one by one.
    EXPECT_GE(resident_pixel_memory_kb(::getpid(), kb), kb);
    {
        int descriptor = -1;
        std::size_t length = 0;
        unsigned char* block = zev::block_pool::take_shared(bytes, descriptor, length);
        ASSERT_NE(block, nullptr);
        struct stat status
        {
        };
        ASSERT_EQ(::fstat(descriptor, &status), 0);
        // st_blocks counts units of 512 bytes. A memory file that was only given its length would
        // have few or none, so this tells pages allocated from pages promised.
        EXPECT_GE(uint64_t(status.st_blocks) * 512, bytes) << "the memory file's pages are not all allocated";
        // Returned so that the photo below can take it; the count that follows shows that the pool
        // has it again.
        zev::block_pool::give_back(block);
    }
    EXPECT_EQ(zev::block_pool::kept_fitting(bytes), 1);
    for (pid_t decoder : running_decoders())
        EXPECT_EQ(resident_pixel_memory_kb(decoder, 0), 0u) << "a decoder maps the memory";
    EXPECT_EQ(program_memory_mapped_in_decoders(), std::vector<std::string>());

    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    ASSERT_TRUE(image.is_valid());
    // The photo of 1200 x 900 at four bytes a pixel needs just the size readied, so the pool has
    // none left that fits. The image still lives at this point, which keeps the block from coming
    // back before it is counted.
    EXPECT_EQ(zev::block_pool::kept_fitting(bytes), 0) << "the photo did not take the memory readied";
    zev::image_freeimage here;
    {
        const decoding_here local;
        here.load(path, {});
    }
    EXPECT_TRUE(same_pixels(image, here));
}

// Every kind of picture a decoder gives comes as this process decodes it,
// and the decoder maps none of the program's memory files once it answered.
TEST(DecoderProcess, AfterEveryKindOfPictureTheDecoderMapsNoneOfTheProgramsMemory)
{
    QTemporaryDir folder;
    const QImage picture = test_picture(1500, 700);
    const QString png_path = write_file(folder, QStringLiteral("photo.png"), png_bytes(picture));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "JPEG", 92));
    }
    const QString jpeg_path = write_file(folder, QStringLiteral("photo.jpg"), jpeg);
    QByteArray colour_planes;
    QByteArray grey_planes;
    {
        QBuffer colour(&colour_planes);
        colour.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.convertToFormat(QImage::Format_RGB888).save(&colour, "PNG"));
        QBuffer grey(&grey_planes);
        grey.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.convertToFormat(QImage::Format_Grayscale8).save(&grey, "PNG"));
    }
    // The two planes cases below rest on this: the first file has to take the road of three planes
    // and the second that of one.
    ASSERT_EQ(zev::png_plane_count(colour_planes), 3);
    ASSERT_EQ(zev::png_plane_count(grey_planes), 1);

    struct kind
    {
        const char* name;
        std::function<void()> load_and_compare;
    };
    // An ASSERT that fails in here leaves this function alone, so the loop goes on with its check
    // of the mappings and with the next kind.
    const auto photo = [](const QString& path) {
        zev::image_freeimage routed;
        ASSERT_TRUE(zev::decoder::load_photo(routed, path, nullptr, {}));
        zev::image_freeimage here;
        {
            const decoding_here local;
            here.load(path, {});
        }
        EXPECT_TRUE(same_pixels(routed, here));
    };
    const auto planes = [](const QByteArray& png) {
        std::vector<std::vector<unsigned char>> routed(3), here(3);
        // Makes the function that the plane reader calls once it knows the size: it makes room for
        // each plane and hands back the addresses. The vectors are held by reference, so they must
        // outlive the call that decodes into them.
        const auto places_in = [](std::vector<std::vector<unsigned char>>& into) {
            return [&into](int width, int height, int count, unsigned char** planes) {
                for (int i = 0; i < count; ++i)
                {
                    into[std::size_t(i)].assign(std::size_t(width) * std::size_t(height), 0);
                    planes[i] = into[std::size_t(i)].data();
                }
                return true;
            };
        };
        // Apart from the return value: that one says whether the decoder process took the request,
        // this one whether planes came of it.
        bool decoded = false;
        ASSERT_TRUE(zev::decoder::load_png_planes(png, QStringLiteral("planes.png"), places_in(routed), decoded));
        ASSERT_TRUE(decoded);
        ASSERT_TRUE(zev::read_png_planes(png, places_in(here)));
        // Compares all three vectors. For the grey picture the second and third stay empty on both
        // sides, so a plane too many would show as well.
        EXPECT_TRUE(routed == here);
    };
    const kind kinds[] = {
        {"a JPEG photo", [&] { photo(jpeg_path); }},
        {"a PNG photo (FreeImage's reader)", [&] { photo(png_path); }},
        {"a Qt picture",
         [&] {
             QImage routed;
             ASSERT_TRUE(zev::decoder::load_qimage(routed, png_path, nullptr, png_path));
             EXPECT_EQ(routed.convertToFormat(QImage::Format_ARGB32), picture);
         }},
        {"a side file's colour planes", [&] { planes(colour_planes); }},
        {"a side file's grey plane", [&] { planes(grey_planes); }},
        {"a 32-bit bitmap",
         [&] {
             QString failure;
             FIBITMAP* routed = zev::decoder::load_bitmap32(png_path, failure);
             ASSERT_NE(routed, nullptr) << failure.toStdString();
             // FreeImage keeps the bottom row first, so its row 0 is row 699 of the picture of 700
             // rows. The bytes of a pixel are checked in the order blue, green, red.
             const unsigned char* bottom = FreeImage_GetScanLine(routed, 0);
             EXPECT_EQ(bottom[0], qBlue(picture.pixel(0, 699)));
             EXPECT_EQ(bottom[1], qGreen(picture.pixel(0, 699)));
             EXPECT_EQ(bottom[2], qRed(picture.pixel(0, 699)));
             FreeImage_Unload(routed);
         }},
        {"the next picture's memory",
         [&] {
             bool readied = false;
             // On a thread of its own because ready_destination() refuses the thread this test
             // runs on, as the test before shows.
             std::thread([&readied] { readied = zev::decoder::ready_destination(std::size_t(1500) * 700 * 4); })
                 .join();
             EXPECT_TRUE(readied);
         }},
    };
    for (const kind& tried : kinds)
    {
        SCOPED_TRACE(tried.name);
        captured_error quiet;
        tried.load_and_compare();
        // Asked after each kind and not once at the end, so that a mapping left behind is reported
        // under the kind that left it.
        EXPECT_EQ(program_memory_mapped_in_decoders(), std::vector<std::string>());
    }
    zev::block_pool::release_cached();
}

// Memory ahead that is no longer wanted (the picture itself is) when a
// decoder would be asked: no decoder is asked, and the block goes back to the
// pool for the picture to take.
TEST(DecoderProcess, MemoryAheadStoppedBeforeADecoderIsAskedGoesBackToThePoolUnmapped)
{
    zev::block_pool::release_cached();
    // Larger than the memory the other tests ready, which a decoder may keep mapped.
    const std::size_t bytes = std::size_t(1600) * 1100 * 4;
    const uint64_t kb = bytes / 1024;
    // Set before the call, so the stop is already there when the call looks at it. The result
    // below starts as true so that the false expected must have been written by the call.
    const std::atomic<bool> stop{true};
    bool readied = true;
    std::thread([&readied, &stop, bytes] { readied = zev::decoder::ready_destination(bytes, 10, &stop); }).join();
    EXPECT_FALSE(readied);
    // The block was made before the stop was noticed and is kept, so the work is not lost: the
    // picture can still take it.
    EXPECT_EQ(zev::block_pool::kept_fitting(bytes), 1);
    for (pid_t decoder : running_decoders())
        EXPECT_LT(resident_pixel_memory_kb(decoder, kb), kb) << "a decoder was asked to map the memory";
    zev::block_pool::release_cached();
}

// A readying of the next picture's memory told to stop while its decoder
// has not answered yet: the run of the picture it was readied for (a thread
// marked takes_readied_memory) waits for that answer and then goes on; any
// other run (a thumbnail, say) takes a decoder of its own and ends while the
// readying still waits.
TEST(DecoderProcess, OnlyThePictureTheMemoryWasReadiedForWaitsForAStoppedReadying)
{
    const decoder_program stand_in(QStringLiteral(VELTRIM_FAKE_DECODER));
    for (const bool readied_for : {false, true})
    {
        SCOPED_TRACE(readied_for ? "the picture readied for" : "another picture");
        QTemporaryDir folder;
        const QString quick = write_file(folder, QStringLiteral("quick.txt"),
                                         "reply 1 1 32 " + QByteArray::number(int(FIT_BITMAP)) + " 4 4");
        // The stand-in holds a request for memory ahead until the folder's
        // "release" is written, while the file of this process names it.
        const QString hold = QDir::temp().filePath(QStringLiteral("fake-decoder-hold-%1").arg(::getpid()));
        {
            QFile named(hold);
            ASSERT_TRUE(named.open(QIODevice::WriteOnly));
            named.write(folder.path().toUtf8());
        }
        std::atomic<bool> stop{false};
        std::atomic<bool> asked{false};
        std::atomic<bool> readying_ended{false};
        // The picture comes as soon as the decoder has been asked.
        std::thread readying([&] {
            // The last argument is called once the decoder has been asked. Raising the stop there,
            // and not earlier, makes sure that the readying is past the point where it could give
            // up without a decoder. The stop is set before asked, so whoever sees asked also finds
            // the stop raised.
            zev::decoder::ready_destination(std::size_t(1) << 20, 10, &stop, [&] {
                stop = true;
                asked = true;
            });
            readying_ended = true;
        });
        // Asked for is not enough: the decoder must also have arrived, or the run below might
        // start before anything is held.
        const bool holding = eventually([&] { return asked.load() && arrivals(folder) >= 1; }, 25);
        // Removed as soon as the one request is held, so that no later request for memory ahead is
        // held by it.
        QFile::remove(hold);
        std::atomic<bool> run_ended{false};
        bool readying_ended_first = false;
        int width = 0;
        std::thread run([&] {
            // Made on the thread that loads, since the mark belongs to a thread, and kept until
            // that thread has its picture.
            std::optional<zev::decoder::takes_readied_memory> mark;
            if (readied_for)
                mark.emplace();
            zev::image_freeimage image;
            zev::decoder::load_photo(image, quick, nullptr, {});
            width = image.width();
            // Read before run_ended is set, so it tells how things stood when the picture was
            // ready.
            readying_ended_first = readying_ended.load();
            run_ended = true;
        });
        // The readying waits ten seconds for its decoder's answer: a run
        // that waits for it ends after that, or after the release.
        const bool ended_while_held = holding && eventually([&] { return run_ended.load(); }, readied_for ? 1 : 8);
        write_file(folder, QStringLiteral("release"), QByteArray());
        readying.join();
        run.join();
        ASSERT_TRUE(holding) << "the readying's decoder never held the request";
        EXPECT_EQ(width, 1);
        if (readied_for)
            EXPECT_FALSE(ended_while_held) << "the picture readied for did not wait for the readying";
        else
        {
            EXPECT_TRUE(ended_while_held) << "another picture waited for the readying";
            EXPECT_FALSE(readying_ended_first);
        }
    }
}

// A request for memory ahead that comes without its memory file, or with one
// larger than any allowed picture needs, is refused in words, and the
// decoder serves the next picture.
TEST(DecoderProcess, MemoryAheadWithoutAFileOfAPicturesSizeIsRefused)
{
    using namespace zev::decoder;
    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("photo.png"), png_bytes(test_picture(8, 8)));
    const picture_pixels allowed(1000);
    // 20096 bytes, which is 4096 more than 16 bytes for each of the 1000 pixels allowed, so the
    // file is larger than such a picture can need.
    const int too_large = create_memory_file("veltrim-decoded-pixels", 16 * 1000 + 4096);
    ASSERT_GE(too_large, 0);
    // -1 sends the request without a descriptor. Both cases must end in a reply that gives a
    // reason, not in a decoder that ends.
    for (const int attached : {-1, too_large})
    {
        bool cancelled = false;
        // Takes a decoder from the pool directly and speaks to it by hand, because the usual road
        // would not send such a request. The decoder is then owned by the lease below, which gives
        // it back after the answer.
        std::optional<client_impl::process> taken = client_impl::the_pool().take(
            1000, program(), nullptr, std::chrono::steady_clock::now() + std::chrono::seconds(20), cancelled);
        ASSERT_TRUE(taken && taken->pid > 0);
        client_impl::lease decoder(std::move(*taken));
        request message;
        message.kind = product::destination;
        message.max_picture_pixels = 1000;
        ASSERT_TRUE(send_message(decoder.socket(), encode(message), attached));
        // The decoder may first say that it has taken the request, so messages are read until the
        // reply itself comes. The ASSERT at the end of the loop ends the test on a message that is
        // neither; without it the loop would go on reading.
        std::optional<reply> answer;
        while (!answer)
        {
            int received = -1;
            const std::optional<QByteArray> payload = receive_message(decoder.socket(), received, 1 << 20);
            ASSERT_TRUE(payload) << "the decoder ended on the request";
            if (!is_taken(*payload))
                answer = decode_reply(*payload);
            ASSERT_TRUE(is_taken(*payload) || answer);
        }
        EXPECT_FALSE(answer->decoded) << attached;
        EXPECT_FALSE(answer->reason.isEmpty()) << attached;
        decoder.give_back();
    }
    ::close(too_large);
    zev::image_freeimage image;
    ASSERT_TRUE(load_photo(image, path, nullptr, {}));
    EXPECT_TRUE(image.is_valid());
}

TEST(DecoderWire, AMessageOfAnotherVersionIsRefused)
{
    zev::decoder::request message;
    message.path = QStringLiteral("/tmp/photo.png");
    QByteArray request = zev::decoder::encode(message);
    // The untouched message has to be readable first, here and for the reply. The refusals below
    // can then come from nothing but the four bytes exchanged.
    ASSERT_TRUE(zev::decoder::decode_request(request));
    zev::decoder::reply answer;
    answer.width = 3;
    QByteArray reply = zev::decoder::encode(answer);
    ASSERT_TRUE(zev::decoder::decode_reply(reply));
    // The mark leads each message (four bytes, most significant first). A
    // build of the wire before it carried a version marked its messages
    // "VDRQ" and "VDRP"; the layout after the mark is the same.
    request.replace(0, 4, "VDRQ");
    reply.replace(0, 4, "VDRP");
    EXPECT_FALSE(zev::decoder::decode_request(request));
    EXPECT_FALSE(zev::decoder::decode_reply(reply));
    // Nor does a request pass for a reply.
    EXPECT_FALSE(zev::decoder::decode_reply(zev::decoder::encode(message)));
    // Nor a request for a product this build does not know.
    message.kind = zev::decoder::product::destination;
    EXPECT_TRUE(zev::decoder::decode_request(zev::decoder::encode(message)));
    message.kind = zev::decoder::product(int(zev::decoder::product::destination) + 1);
    EXPECT_FALSE(zev::decoder::decode_request(zev::decoder::encode(message)));
}

TEST(DecoderWire, AReplyCarriesTheKindOfItsFailure)
{
    // Goes through all the kinds from 0 to the last one, so a kind added at the end is covered
    // without a change here, as long as last_load_error moves with it.
    for (int kind = 0; kind <= int(zev::last_load_error); ++kind)
    {
        zev::decoder::reply answer;
        answer.reason_kind = zev::load_error(kind);
        answer.reason = QStringLiteral("Its reason.");
        const std::optional<zev::decoder::reply> read = zev::decoder::decode_reply(zev::decoder::encode(answer));
        ASSERT_TRUE(read) << kind;
        EXPECT_EQ(read->reason_kind, zev::load_error(kind));
        EXPECT_EQ(read->reason, QStringLiteral("Its reason."));
    }
    // A kind this build does not know makes the reply unreadable.
    zev::decoder::reply unknown;
    unknown.reason_kind = zev::load_error(int(zev::last_load_error) + 1);
    EXPECT_FALSE(zev::decoder::decode_reply(zev::decoder::encode(unknown)));
    // The other side of the range: a negative number must not pass by being below the last kind.
    unknown.reason_kind = zev::load_error(-1);
    EXPECT_FALSE(zev::decoder::decode_reply(zev::decoder::encode(unknown)));
}
}  // namespace
