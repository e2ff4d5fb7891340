/*
 * Exercises zev::image_threaded_process, which cuts an area into bands, or an image into iterator
 * runs, and hands each to a callback that may run on another thread. The callbacks record what
 * they receive under a mutex or in atomics, and the checks then compare the records with
 * hand-worked tables. The number of bands comes from the "custom_core_count" parameter, held by a
 * core_count object, or from a template argument. Bands can finish in any order, so records are
 * sorted before they are compared.
 */
#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/address_space_limit.h"
#include "tests/support/sanitizer_time.h"
#include "toolkit/core/exception.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/image/image_threaded_process.h"

namespace
{
using simple1 = zev::image_unified<zev::image_simple<1>>;

// Sets "custom_core_count" for one test and removes it afterwards.
class core_count
{
public:
    explicit core_count(int count) { zev::named_parameter<int>::set("custom_core_count", count); }
    // Erases the value instead of putting an earlier one back, so two of these must not be alive
    // at once.
    ~core_count() { zev::named_parameter<int>::erase("custom_core_count"); }
};

// Gathers bands from concurrent callbacks. add and sorted take the same mutex, and sorted works on
// a copy, so the log itself keeps its order of arrival.
class band_log
{
public:
    void add(QRect band)
    {
        std::lock_guard<std::mutex> lock(mutex);
        bands.push_back(band);
    }
    std::vector<QRect> sorted()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<QRect> result = bands;
        // Row bands differ in top. Column bands share one top, so left decides: (5, 2) comes
        // before (10, 2).
        std::sort(result.begin(), result.end(), [](QRect a, QRect b) {
            return std::make_pair(a.top(), a.left()) < std::make_pair(b.top(), b.left());
        });
        return result;
    }

private:
    std::mutex mutex;
    std::vector<QRect> bands;
};

// Right and bottom are inclusive here, unlike the width and height of QRect's constructor:
// corners(0, 0, 6, 1) equals QRect(0, 0, 7, 2).
QRect corners(int left, int top, int right, int bottom)
{
    QRect rect;
    rect.setCoords(left, top, right, bottom);
    return rect;
}

// One row of the table: the area to cut, the direction, the count to store, and the bands in the
// order band_log::sorted gives.
struct band_case
{
    const char* name;
    QRect area;
    bool by_columns;
    int count;
    std::vector<QRect> expected;
};

TEST(ImageThreadedProcess, CutsTheAreaIntoTheBandTable)
{
    // The last band takes the remainder: 10 rows by 4 give 2 rows each, and the last has rows 6 to
    // 9. With 3 rows for 8 bands the share is 0 rows, and only the band holding the whole area is
    // handed out. An empty area gives no call at all, and a count of 0 acts as 1.
    const std::vector<band_case> cases = {
        {"rows by four", QRect(0, 0, 7, 10), false, 4,
         {corners(0, 0, 6, 1), corners(0, 2, 6, 3), corners(0, 4, 6, 5), corners(0, 6, 6, 9)}},
        {"columns by two", corners(5, 2, 14, 11), true, 2, {corners(5, 2, 9, 11), corners(10, 2, 14, 11)}},
        {"one band", QRect(0, 0, 7, 10), false, 1, {QRect(0, 0, 7, 10)}},
        {"more bands than rows", QRect(0, 0, 7, 3), false, 8, {QRect(0, 0, 7, 3)}},
        {"empty area", QRect(0, 0, 0, 5), false, 3, {}},
        {"stored count of 0", QRect(0, 0, 4, 4), false, 0, {QRect(0, 0, 4, 4)}},
    };
    simple1 image(16, 16, true);
    for (const band_case& test : cases)
    {
        // Made inside the loop, so each case's count is erased before the next one is set.
        core_count count(test.count);
        band_log log;
        zev::image_threaded_process(
            image, test.area, [&](simple1& target, QRect band) {
                // The callback must get the caller's own image, not a copy, or its writes would be
                // lost.
                EXPECT_EQ(&target, &image);
                log.add(band);
            },
            test.by_columns);
        EXPECT_EQ(log.sorted(), test.expected) << test.name;
    }
}

TEST(ImageThreadedProcess, RectangleOnlyAndImageLessFormsHandOutBands)
{
    core_count count(3);
    band_log only_rectangles;
    zev::image_threaded_process<zev::image_crossbreed>(QRect(0, 0, 2, 6),
                                                       [&](QRect band) { only_rectangles.add(band); });
    EXPECT_EQ(only_rectangles.sorted(),
              (std::vector<QRect>{QRect(0, 0, 2, 2), QRect(0, 2, 2, 2), QRect(0, 4, 2, 2)}));

    band_log image_less;
    // The area is one row high, so cutting it by rows could not give three bands. A count of 3
    // shows that the flag chose columns, 9 / 3 = 3 wide.
    zev::image_threaded_process(QRect(0, 0, 9, 1), [&](QRect band) { image_less.add(band); }, true);
    EXPECT_EQ(image_less.sorted().size(), 3u);
}

TEST(ImageThreadedProcess, BandsWriteTheirOwnRowsOfTheImage)
{
    core_count count(4);
    // 9 rows by 4 bands give 2, 2, 2 and 3 rows, so the uneven last band is covered too.
    simple1 mask(37, 9, true);
    zev::image_threaded_process(mask, mask.rect(), [](simple1& image, QRect band) { zev::fill_band(image, band, 0xA5); });
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            ASSERT_EQ(mask.scan_line(y)[x], 0xA5) << x << "," << y;
    // Row 8 is the last one, so these bytes lie beyond the image. The check relies on the buffer
    // having at least 16 spare bytes there, and they stay 0 only if no band writes past its end.
    const unsigned char* after = mask.scan_line(8) + 37;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(after[i], 0) << "spare byte " << i;
}

// Work too small to be worth waking the workers runs on the calling thread,
// in the same bands; larger work runs on the workers only.
TEST(ImageThreadedProcess, SmallAreasRunOnTheCallerLargeOnesOnWorkers)
{
    core_count count(4);
    const std::thread::id caller = std::this_thread::get_id();
    struct size_case
    {
        int width;
        int height;
        bool on_caller;
    };
    // 1 x 9000 has more rows than 256 x 256 but far fewer pixels, 9000 against 65536. It would
    // land on the wrong side if rows alone decided.
    for (const size_case& test : {size_case{16, 16, true}, size_case{1, 9000, true}, size_case{256, 256, false}})
    {
        simple1 image(test.width, test.height, true);
        std::mutex mutex;
        std::vector<std::thread::id> threads;
        band_log log;
        // Shared by the three rectangle forms. log.add releases its own mutex before the local one
        // is taken, so the two are not held together.
        const auto record = [&](QRect band) {
            log.add(band);
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(std::this_thread::get_id());
        };
        zev::image_threaded_process(image, image.rect(), [&](simple1&, QRect band) { record(band); });
        zev::image_threaded_process<zev::image_simple<1>>(image.rect(), record);
        zev::image_threaded_process(image.rect(), record);
        zev::image_threaded_process(image, [&](simple1&, auto begin, auto, std::size_t) {
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(std::this_thread::get_id());
        });
        // Four forms with 4 bands each make 16 calls. The iterator form does not log a rectangle,
        // which leaves 12 in the log.
        ASSERT_EQ(threads.size(), 16u) << test.width << "x" << test.height;
        for (const std::thread::id& id : threads)
            EXPECT_EQ(id == caller, test.on_caller) << test.width << "x" << test.height;
        EXPECT_EQ(log.sorted().size(), 12u);
    }
}

TEST(ImageThreadedProcess, QtImagesAreDetachedBeforeTheBandsStart)
{
    core_count count(2);
    zev::image_unified<zev::image_crossbreed> shown(4, 4, true);
    QImage other = shown.impl;  // shares the pixels
    // constScanLine does not detach a shared QImage, so the writes below go to whatever pixels the
    // image holds when the bands start. Without a detach before that, they would show up in the
    // other image as well.
    zev::image_threaded_process(shown, shown.rect(), [](zev::image_unified<zev::image_crossbreed>& image, QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                reinterpret_cast<zev::pixel_argb*>(const_cast<uchar*>(image.impl.constScanLine(y)))[x] =
                    zev::pixel_argb(0xFFFFFFFFu);
    });
    EXPECT_EQ(shown.impl.pixel(3, 3), 0xFFFFFFFFu);
    // Still the opaque black that the constructor's fill wrote.
    EXPECT_EQ(other.pixel(3, 3), 0xFF000000u);
}

TEST(ImageThreadedProcess, ABandsExceptionReachesTheCallerAfterEveryBand)
{
    core_count count(4);
    simple1 image(4, 8, true);
    std::atomic<int> ran{0};
    EXPECT_THROW(zev::image_threaded_process(image, image.rect(),
                                             [&](simple1&, QRect band) {
                                                 ++ran;
                                                 // 8 rows by 4 bands start at rows 0, 2, 4 and 6, so
                                                 // exactly one band throws. The counter is raised
                                                 // first, so that band counts too.
                                                 if (band.top() == 2)
                                                     throw std::runtime_error("band failed");
                                             }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 4);
}

// Two threads call one instance at once: each call returns when its own bands
// are done, neither earlier nor later.
TEST(ImageThreadedProcess, OverlappingCallsEachWaitForTheirOwnBands)
{
    using simple3 = zev::image_unified<zev::image_simple<3>>;
    simple3 first_image(1, 2, true);
    simple3 second_image(1, 2, true);
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> first_returned{false};
    std::atomic<int> first_bands{0};

    std::thread first([&] {
        // The template argument 2 sets the band count, so no core_count is needed: two rows give
        // one row per band.
        zev::image_threaded_process<zev::image_simple<3>, 2>(first_image, first_image.rect(), [&](simple3&, QRect band) {
            if (band.top() == 0)
            {
                entered = true;
                while (!release)
                    std::this_thread::yield();
            }
            ++first_bands;
        });
        first_returned = true;
    });
    // Waits until the first call is inside its band 0, so that the second call surely overlaps it.
    while (!entered)
        std::this_thread::yield();

    std::atomic<int> second_bands{0};
    zev::image_threaded_process<zev::image_simple<3>, 2>(second_image, second_image.rect(),
                                                         [&](simple3&, QRect) { ++second_bands; });
    // EXPECT rather than ASSERT: leaving the test here would destroy a joinable std::thread, which
    // ends the program.
    EXPECT_EQ(second_bands.load(), 2);
    EXPECT_FALSE(first_returned.load());  // its first band is still held

    // Must come before the join, which would otherwise wait forever for a band that is still
    // spinning.
    release = true;
    first.join();
    EXPECT_EQ(first_bands.load(), 2);
}

// What one iterator callback received: the row of its first pixel, or -1 if its iterator points
// nowhere, the pixels counted, and the offset passed in.
struct run
{
    int first_row;
    int64_t pixels;
    std::size_t offset;
};

// Walks every run, writing each pixel's row number into it, and returns the runs by offset. Runs
// with equal offsets are ordered by pixel count, so empty ones come before a filled one.
std::vector<run> runs_of(simple1& image)
{
    std::mutex mutex;
    std::vector<run> runs;
    zev::image_threaded_process(image, [&](simple1&, zev::unified_pixel_iterator<zev::image_simple<1>> begin,
                                           zev::unified_pixel_iterator<zev::image_simple<1>> end, std::size_t offset) {
        int64_t pixels = 0;
        for (auto at = begin; at != end; ++at, ++pixels)
            (*at)[0] = static_cast<unsigned char>(at.y());
        std::lock_guard<std::mutex> lock(mutex);
        // An empty run may have a null iterator, which has no row to ask for.
        runs.push_back({begin.current ? begin.y() : -1, pixels, offset});
    });
    std::sort(runs.begin(), runs.end(), [](const run& a, const run& b) {
        return std::make_pair(a.offset, a.pixels) < std::make_pair(b.offset, b.pixels);
    });
    return runs;
}

// 10 rows by 3 give 3, 3 and 4 rows. At 7 one-byte pixels a row, that is 21, 21 and 28 pixels at
// offsets 0, 21 and 42.
TEST(ImageThreadedProcessIterators, CutWholeRowsWithByteOffsets)
{
    core_count count(3);
    simple1 image(7, 10, true);
    const std::vector<run> runs = runs_of(image);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first_row, 0);
    EXPECT_EQ(runs[0].pixels, 21);
    EXPECT_EQ(runs[0].offset, 0u);
    EXPECT_EQ(runs[1].first_row, 3);
    EXPECT_EQ(runs[1].offset, 21u);
    EXPECT_EQ(runs[2].first_row, 6);
    EXPECT_EQ(runs[2].pixels, 28);
    EXPECT_EQ(runs[2].offset, 42u);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(image.scan_line(y)[6], y);
}

// Unlike the rectangle forms, the iterator form calls back for empty runs too. 3 rows by 5 give 0
// rows each, and the last run takes all 6 pixels.
TEST(ImageThreadedProcessIterators, RunsMayBeEmpty)
{
    core_count count(5);
    simple1 three_rows(2, 3, true);
    std::vector<run> runs = runs_of(three_rows);
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [](const run& r) { return r.pixels == 0; }), 4);
    EXPECT_EQ(runs.back().pixels, 6);

    simple1 no_rows(4, 0);
    runs = runs_of(no_rows);
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const run& r) { return r.pixels == 0; }));
}

TEST(ImageThreadedProcessIterators, FreeImageValuesMustHoldFourBytesPerPixel)
{
    core_count count(2);
    zev::image_unified<zev::image_freeimage> grey(zev::image_freeimage(8, 4, static_cast<unsigned char>(0)));
    std::atomic<int> calls{0};
    const auto count_calls = [&](zev::image_unified<zev::image_freeimage>&, auto, auto, std::size_t) { ++calls; };
    // The depth is checked before any run starts, hence the count of 0 below.
    EXPECT_THROW(zev::image_threaded_process(grey, count_calls), zev::exception);
    EXPECT_EQ(calls.load(), 0);

    zev::image_unified<zev::image_freeimage> colour(8, 4);
    std::atomic<int64_t> pixels{0};
    zev::image_threaded_process(colour, [&](auto&, auto begin, auto end, std::size_t) {
        for (auto at = begin; at != end; ++at)
        {
            *at = zev::pixel_argb(0xFF010203u);
            ++pixels;
        }
    });
    EXPECT_EQ(pixels.load(), 32);
    EXPECT_EQ(colour.impl.get(7, 3).argb(), 0xFF010203u);
}

// Under an address-space limit (a shell's "ulimit -v") that leaves no room
// for a thread's stack, the passes still cover every pixel: the rectangle
// form's pool, made now, has no workers and the caller runs the bands; the
// iterator form runs each run whose thread cannot start itself. Neither
// throws for the threads.
TEST(ImageThreadedProcess, UnderAnAddressSpaceLimitEveryBandRunsOnWhatStarts)
{
    if (test_support::address_sanitized())
        GTEST_SKIP() << "the address sanitizer maps its shadow memory outside any address-space limit";
    core_count count(6);
    simple1 image(256, 256, true);
    simple1 again(256, 256, true);
    {
        // The block ends the limit before the pixels are checked. Locals go in reverse order, so
        // the limit is lifted before the holders are destroyed.
        const test_support::stack_holders holders(16);
        const test_support::address_space_limit limit(test_support::thread_stack_bytes() / 2);
        ASSERT_TRUE(limit.in_force());
        try
        {
            // A kind and band count of this test's own: its pool is made here.
            zev::image_threaded_process<zev::image_simple<1>, 5>(image, image.rect(), [](simple1& target, QRect band) {
                // Adding 1 instead of storing it exposes both faults: a skipped pixel stays 0 and
                // one visited twice becomes 2.
                for (int y = band.top(); y <= band.bottom(); ++y)
                    for (int x = band.left(); x <= band.right(); ++x)
                        target.scan_line(y)[x] += 1;
            });
            zev::image_threaded_process(again, [](simple1&, zev::unified_pixel_iterator<zev::image_simple<1>> begin,
                                                   zev::unified_pixel_iterator<zev::image_simple<1>> end, std::size_t) {
                for (auto at = begin; at != end; ++at)
                    (*at)[0] += 1;
            });
        }
        catch (const std::exception& error)
        {
            FAIL() << "a pass threw under the limit: " << error.what();
        }
    }
    for (const simple1* done : {&image, &again})
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(done->scan_line(y)[x], 1) << x << ", " << y;
}
}  // namespace
