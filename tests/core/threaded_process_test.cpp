/*
 * Checks how a rectangle is cut into bands, how many bands are chosen, and how a function runs
 * over them on pool threads. Expected bands are built from inclusive edges by small helpers. Tests
 * that need an exact number of workers make their own pool and hand it to run_bands, as the pool
 * behind threaded_process is shared by the process. What the workers did is gathered in a recorder
 * and read after the call has returned. The tests that store custom_core_count erase it again,
 * except for the death tests, whose child process exits.
 */
#include "toolkit/core/threaded_process.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include <gtest/gtest.h>

#include "toolkit/core/assert.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/usable_cores.h"

namespace
{
// The edges are inclusive: coords(0, 0, 99, 9) is 100 wide and 10 high, and a right edge one below
// the left gives width 0.
QRect coords(int left, int top, int right, int bottom)
{
    QRect rect;
    rect.setCoords(left, top, right, bottom);
    return rect;
}

// Each pair is an inclusive top and bottom, so {5, 4} makes a band of height 0. The order of the
// pairs is kept, because comparisons with it check the queue order too.
std::vector<QRect> rows(std::initializer_list<std::pair<int, int>> ranges, int left, int right)
{
    std::vector<QRect> bands;
    for (const auto& range : ranges)
        bands.push_back(coords(left, range.first, right, range.second));
    return bands;
}

std::vector<QRect> columns(std::initializer_list<std::pair<int, int>> ranges, int top, int bottom)
{
    std::vector<QRect> bands;
    for (const auto& range : ranges)
        bands.push_back(coords(range.first, top, range.second, bottom));
    return bands;
}

// With inclusive edges a band one pixel wide has right equal to left, so only a smaller right
// means empty.
bool is_empty_band(const QRect& band)
{
    return band.right() < band.left() || band.bottom() < band.top();
}

// The band table: area, count and axis to the bands, in queue order.
struct band_case
{
    const char* name;
    QRect area;
    bool by_columns;
    // May be zero or negative; both are expected to act as 1.
    int n;
    std::vector<QRect> expected;
};

TEST(BandTable, Cases)
{
    // Each band gets extent / n and the last one also takes the remainder. Height 10 with n 4
    // gives 10 / 4 = 2 rows to the first three bands and rows 6 to 9 to the last. Height 2 with n
    // 4 gives 2 / 4 = 0, so three bands are empty at row 5 and the last holds rows 5 and 6.
    const std::vector<band_case> cases = {
        {"rows, n 4", coords(0, 0, 99, 9), false, 4,
         rows({{0, 1}, {2, 3}, {4, 5}, {6, 9}}, 0, 99)},
        {"rows, n 3", coords(0, 0, 99, 9), false, 3, rows({{0, 2}, {3, 5}, {6, 9}}, 0, 99)},
        {"columns from (10, 20), n 2", coords(10, 20, 19, 29), true, 2, columns({{10, 14}, {15, 19}}, 20, 29)},
        {"n 1: the whole area", coords(3, 4, 50, 60), false, 1, {coords(3, 4, 50, 60)}},
        {"n 0 counts as 1", coords(3, 4, 50, 60), true, 0, {coords(3, 4, 50, 60)}},
        {"n -2 counts as 1", coords(3, 4, 50, 60), false, -2, {coords(3, 4, 50, 60)}},
        {"height below n: empty bands, the last takes all", coords(0, 5, 7, 6), false, 4,
         rows({{5, 4}, {5, 4}, {5, 4}, {5, 6}}, 0, 7)},
        {"columns, remainder to the last", coords(-5, 0, 5, 0), true, 3, columns({{-5, -3}, {-2, 0}, {1, 5}}, 0, 0)},
        {"rows exactly divisible", coords(0, 0, 0, 7), false, 4, rows({{0, 1}, {2, 3}, {4, 5}, {6, 7}}, 0, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zev::band_table(c.area, c.by_columns, c.n), c.expected);
    }
}

TEST(BandTable, EmptyAreasGiveOnlyEmptyBands)
{
    // The areas have zero width, zero height, and negative extents on both axes (0 to -20 is -19).
    // The table must still hold n entries.
    for (const QRect& area : {coords(10, 0, 9, 5), coords(0, 10, 5, 9), coords(0, 0, -20, -20)})
        for (bool by_columns : {false, true})
            for (int n : {1, 2, 3, 7})
            {
                const auto bands = zev::band_table(area, by_columns, n);
                EXPECT_EQ(bands.size(), static_cast<size_t>(n));
                for (const QRect& band : bands)
                {
                    EXPECT_TRUE(is_empty_band(band)) << n;
                }
            }
}

TEST(BandTable, BandsAreDisjointInsideTheAreaAndCoverIt)
{
    // The ranges include extents below n, where extent / n is 0 and only the last band has pixels.
    // The origin (-2, 7) catches arithmetic that assumes an area starting at zero.
    for (int height = 1; height <= 13; ++height)
        for (int width = 1; width <= 5; ++width)
            for (bool by_columns : {false, true})
                for (int n = 1; n <= 9; ++n)
                {
                    const QRect area = coords(-2, 7, -2 + width - 1, 7 + height - 1);
                    // One counter per pixel of the area, stored row by row.
                    std::vector<int> hits(static_cast<size_t>(width * height), 0);
                    const auto bands = zev::band_table(area, by_columns, n);
                    ASSERT_EQ(bands.size(), static_cast<size_t>(n));
                    const int extent = by_columns ? width : height;
                    for (size_t i = 0; i < bands.size(); ++i)
                    {
                        const QRect& band = bands[i];
                        // The last band is left out because it also takes the remainder: height 13
                        // with n 4 gives 3, 3, 3 and 4.
                        if (i + 1 < bands.size())
                        {
                            EXPECT_EQ(by_columns ? band.right() - band.left() + 1 : band.bottom() - band.top() + 1,
                                      extent / n);
                        }
                        if (is_empty_band(band))
                            continue;
                        // Must stop the test on failure, since a band outside the area would index
                        // past the end of hits.
                        ASSERT_TRUE(area.contains(band));
                        for (int y = band.top(); y <= band.bottom(); ++y)
                            for (int x = band.left(); x <= band.right(); ++x)
                                ++hits[static_cast<size_t>((y - area.top()) * width + (x - area.left()))];
                    }
                    // Exactly one hit per pixel proves both properties: 0 would be a gap and 2 an
                    // overlap.
                    EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](int h) { return h == 1; }))
                        << width << "x" << height << " n " << n << " columns " << by_columns;
                }
}

TEST(BandCount, ThreadsAboveZeroWin)
{
    // A value of 5 differs from the arguments below, so a result of 5 shows that the stored count
    // was used.
    zev::named_parameter<int>::set("custom_core_count", 5);
    EXPECT_EQ(zev::band_count(3), 3);
    EXPECT_EQ(zev::band_count(1), 1);
    EXPECT_EQ(zev::band_count(0), 5);
    EXPECT_EQ(zev::band_count(-1), 5);
    zev::named_parameter<int>::erase("custom_core_count");
}

TEST(BandCount, AStoredZeroOrLessGivesOne)
{
    // A stored value of zero or less is raised to one band; it does not fall back to the cores of
    // the machine.
    zev::named_parameter<int>::set("custom_core_count", 0);
    EXPECT_EQ(zev::band_count(0), 1);
    zev::named_parameter<int>::set("custom_core_count", -4);
    EXPECT_EQ(zev::band_count(0), 1);
    zev::named_parameter<int>::erase("custom_core_count");
}

// Without the parameter: the cores this process may run on (taskset, a
// container's set), not all the machine's.
TEST(BandCount, WithoutTheParameterTheCoresTheProcessMayUse)
{
    zev::named_parameter<int>::erase("custom_core_count");
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(zev::band_count(0), CPU_COUNT(&allowed));
    EXPECT_EQ(zev::usable_core_count(), CPU_COUNT(&allowed));

    // The lowest allowed core need not be core 0, and a mask holding only forbidden cores would be
    // refused.
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // Both counts are taken under the narrowed mask and compared after the old one is back.
    // Threads inherit the mask of the thread that starts them, so a mask left narrow would also
    // bind pools created later.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int bands_on_one = zev::band_count(0);
    const int usable_on_one = zev::usable_core_count();
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(bands_on_one, 1);
    EXPECT_EQ(usable_on_one, 1);
}

// Records every call of fn: its band and its system thread.
struct recorder
{
    std::mutex mutex;
    std::vector<QRect> bands;
    std::set<std::thread::id> threads;

    // The returned function holds a pointer to this recorder, so the recorder must outlive the
    // call that runs it.
    std::function<void(QRect)> fn()
    {
        return [this](QRect band) {
            // Workers call this at the same time, and neither container may be changed by two
            // threads at once.
            std::lock_guard<std::mutex> lock(mutex);
            bands.push_back(band);
            threads.insert(std::this_thread::get_id());
        };
    }
};

TEST(ThreadedProcess, EveryNonEmptyBandRunsOnceOnAWorker)
{
    recorder seen;
    zev::threaded_process(coords(0, 0, 99, 9), seen.fn(), false, 4);
    // Four bands may finish in any order, so a copy is sorted by top edge before the comparison.
    auto bands = seen.bands;
    std::sort(bands.begin(), bands.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    EXPECT_EQ(bands, rows({{0, 1}, {2, 3}, {4, 5}, {6, 9}}, 0, 99));
    EXPECT_EQ(seen.threads.count(std::this_thread::get_id()), 0u);
    // Only a lower bound can be checked, because an earlier test in the same process may have
    // created the pool with another count.
    EXPECT_GE(zev::threaded_process_worker_count(), 1);
}

TEST(ThreadedProcess, OneBandRunsTheWholeAreaOnAWorker)
{
    recorder seen;
    // Even a single band must go to a worker and not run directly on the calling thread.
    zev::threaded_process(coords(10, 20, 19, 29), seen.fn(), true, 1);
    EXPECT_EQ(seen.bands, (std::vector<QRect>{coords(10, 20, 19, 29)}));
    EXPECT_EQ(seen.threads.count(std::this_thread::get_id()), 0u);
}

TEST(ThreadedProcess, EmptyBandsSkipFnButStillCount)
{
    recorder seen;
    // 2 / 6 is 0, so five bands are empty and the sixth takes both rows. The call returns only if
    // the skipped bands are counted as done.
    zev::threaded_process(coords(0, 0, 9, 1), seen.fn(), false, 6);  // height 2 < 6
    EXPECT_EQ(seen.bands, (std::vector<QRect>{coords(0, 0, 9, 1)}));

    recorder none;
    zev::threaded_process(coords(5, 5, 4, 9), none.fn(), false, 3);  // empty area
    EXPECT_TRUE(none.bands.empty());
}

TEST(ThreadedProcess, AFailedAssertInABandReachesTheCaller)
{
    std::atomic<int> bands_run{0};
    try
    {
        zev::threaded_process(
            coords(0, 0, 9, 7), [&](QRect band) {
                // Counted before the assertion, so the failing band, the third with top 4, is
                // included in the total of 4.
                bands_run.fetch_add(1);
                ZEV_ASSERT(band.top() != 4);
            },
            false, 4);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::string& text)
    {
        // The assertion throws a std::string that contains the failed expression, and it arrives
        // here from the worker with its type unchanged.
        EXPECT_NE(text.find("band.top() != 4"), std::string::npos) << text;
    }
    EXPECT_EQ(bands_run.load(), 4);  // the other bands ran and counted

    // The pool is unharmed: the next call works.
    recorder seen;
    zev::threaded_process(coords(0, 0, 3, 3), seen.fn(), true, 2);
    EXPECT_EQ(seen.bands.size(), 2u);
}

TEST(ThreadedProcess, TheFirstOfSeveralExceptionsIsRethrown)
{
    zev::thread_pool<void> pool(1);  // one worker: bands run in queue order
    // The bands have tops 0, 1 and 2, and each throws its own top as text, so the message tells
    // which exception was kept.
    try
    {
        zev::run_bands(
            pool, coords(0, 0, 0, 2), [](QRect band) { throw std::runtime_error(std::to_string(band.top())); }, false,
            3);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "0");
    }
    EXPECT_TRUE(pool.idle());
    EXPECT_FALSE(pool.take_error());  // the band caught it; the pool saw none
}

TEST(RunBands, MoreBandsThanWorkersRunInQueueOrder)
{
    zev::thread_pool<void> pool(1);
    recorder seen;
    zev::run_bands(pool, coords(0, 0, 15, 0), seen.fn(), true, 8);
    // Compared unsorted, because a single worker records the bands in the order they were queued.
    // Width 16 over 8 bands gives 2 columns each.
    EXPECT_EQ(seen.bands, columns({{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}, {14, 15}}, 0, 0));
    EXPECT_EQ(seen.threads.size(), 1u);
}

TEST(RunBands, TwoWorkersProcessEightBands)
{
    zev::thread_pool<void> pool(2);
    recorder seen;
    zev::run_bands(pool, coords(0, 0, 7, 7), seen.fn(), false, 8);
    EXPECT_EQ(seen.bands.size(), 8u);
    // An upper bound, as one quick worker may take all eight bands before the other gets one.
    EXPECT_LE(seen.threads.size(), 2u);
}

// A band function whose copies made on the calling thread run out, as if
// memory ran out while the bands are queued.
struct copies_run_out
{
    // Shared by all copies, so that copies of copies draw on the same allowance.
    std::shared_ptr<std::atomic<int>> copies_left;
    // The thread that built the object. Copies made on other threads neither spend the allowance
    // nor throw.
    std::thread::id caller;
    std::function<void(QRect)> body;

    copies_run_out(std::shared_ptr<std::atomic<int>> left, std::function<void(QRect)> band)
        : copies_left(std::move(left)), caller(std::this_thread::get_id()), body(std::move(band))
    {
    }
    // Declared because the copy constructor below suppresses the implicit move; without it a move
    // would turn into a copy and spend the allowance.
    copies_run_out(copies_run_out&&) = default;
    copies_run_out(const copies_run_out& other)
        : copies_left(other.copies_left), caller(other.caller), body(other.body)
    {
        // fetch_sub returns the value before the subtraction: with 3 left, three copies see 3, 2
        // and 1 and pass, and the fourth sees 0 and throws.
        if (std::this_thread::get_id() == caller && copies_left->fetch_sub(1) <= 0)
            throw std::bad_alloc();
    }
    void operator()(QRect band) const { body(band); }
};

TEST(RunBands, AFailedQueueWaitsForTheBandsAlreadyQueued)
{
    // The bands may point into the caller's frame, so the failure must not
    // leave run_bands while a queued band can still run.
    zev::thread_pool<void> pool(8);
    std::atomic<int> started{0};
    // Bands that have started spin until this is set, which keeps them running for as long as the
    // test needs.
    std::atomic<bool> gate_open{false};
    std::atomic<bool> returned{false};
    // Needs no atomic: it is written by the caller thread and read after the join.
    bool threw = false;
    std::thread caller(
        [&]
        {
            // Built inside the caller thread so that its id is the one recorded. Copying a
            // std::function copies its target, so each copy made here while queueing uses up one
            // of the three.
            const std::function<void(QRect)> fn = copies_run_out(std::make_shared<std::atomic<int>>(3),
                                                                 [&](QRect)
                                                                 {
                                                                     started.fetch_add(1);
                                                                     while (!gate_open.load())
                                                                         std::this_thread::yield();
                                                                 });
            try
            {
                zev::run_bands(pool, coords(0, 0, 7, 7), fn, false, 8);
            }
            catch (const std::bad_alloc&)
            {
                threw = true;
            }
            returned = true;
        });
    // Goes on only when a band is held at the gate; before that, an early return would prove
    // nothing.
    while (started.load() == 0)
        std::this_thread::yield();
    // Give a wrong implementation ample time to return early; a right one
    // cannot return while the gate is shut.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    // Must come before the join, since run_bands waits for bands that are themselves waiting for
    // the gate.
    gate_open = true;
    caller.join();
    EXPECT_TRUE(threw);
    // The allowance ends before the eighth band is queued, so not all of them can have started.
    EXPECT_LT(started.load(), 8);
}

TEST(RunBands, OverlappingCallsEachWaitForTheirOwnBands)
{
    zev::thread_pool<void> pool(4);
    std::mutex mutex;
    std::condition_variable condition;
    // This flag and the next are guarded by the mutex; slow_call_returned is atomic because it is
    // read without it.
    bool release = false;
    bool blocked_started = false;
    std::atomic<bool> slow_call_returned{false};

    std::thread slow([&] {
        zev::run_bands(
            pool, coords(0, 0, 0, 1), [&](QRect band) {
                // Only the upper band blocks. The other finishes at once, leaving the slow call
                // with one band done and one open.
                if (band.top() != 0)
                    return;
                std::unique_lock<std::mutex> lock(mutex);
                blocked_started = true;
                condition.notify_all();
                // The wait gives up the mutex while it sleeps, so the test thread can take it to
                // read one flag and set the other.
                condition.wait(lock, [&] { return release; });
            },
            false, 2);
        slow_call_returned = true;
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Makes the overlap certain: the second call starts only once the first one's band holds a
        // worker.
        condition.wait(lock, [&] { return blocked_started; });
    }
    // A second call while the first one's band is still running: it returns
    // when its own bands are done, with all of them done.
    std::atomic<int> fast_bands{0};
    zev::run_bands(pool, coords(0, 0, 9, 9), [&](QRect) { fast_bands.fetch_add(1); }, true, 3);
    EXPECT_EQ(fast_bands.load(), 3);
    // Release is still false here, so the first call cannot have finished its own bands.
    EXPECT_FALSE(slow_call_returned.load());
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Must happen before the join, or the slow thread would never end.
        release = true;
        condition.notify_all();
    }
    slow.join();
    EXPECT_TRUE(slow_call_returned.load());
}

// The pool is created on the first call with that call's band count, or the
// cores' when the call asks for fewer, and never resized. The statement runs in a fresh process (death tests of the
// "threadsafe" style re-run the test program), so its first call is the first.
TEST(ThreadedProcessDeathTest, ThePoolKeepsTheWorkerCountOfTheFirstCall)
{
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // The child reports through its exit code, 0 when both conditions hold and 1 otherwise,
    // because a failed expectation inside it would not be counted in the parent.
    EXPECT_EXIT(
        {
            zev::named_parameter<int>::set("custom_core_count", 2);
            recorder first;
            zev::threaded_process(coords(0, 0, 99, 9), first.fn());
            const bool two_bands = first.bands.size() == 2 && zev::threaded_process_worker_count() == 2;

            zev::named_parameter<int>::set("custom_core_count", 8);
            recorder later;
            zev::threaded_process(coords(0, 0, 99, 9), later.fn());
            const bool eight_bands_two_workers =
                later.bands.size() == 8 && later.threads.size() <= 2 && zev::threaded_process_worker_count() == 2;
            std::exit(two_bands && eight_bands_two_workers ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// With 4 cores stored and 2 bands asked for, the function runs twice but the pool gets 4 workers,
// so a small first call does not limit later ones.
TEST(ThreadedProcessDeathTest, AFirstCallOfFewBandsLeavesThePoolTheCores)
{
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(
        {
            zev::named_parameter<int>::set("custom_core_count", 4);
            recorder first;
            zev::threaded_process(coords(0, 0, 99, 9), first.fn(), false, 2);
            std::exit(first.bands.size() == 2 && zev::threaded_process_worker_count() == 4 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
}  // namespace
