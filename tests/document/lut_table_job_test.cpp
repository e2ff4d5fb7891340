// The full lookup table expanded on a worker thread.
#include <atomic>
#include <cstring>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "src/document/lut_table_job.h"

namespace
{
using zev::lut_rgba_variable;

// Compares tables expanded in the background by a job with the same tables expanded directly, byte
// for byte; the entries are seeded random numbers, so a mix-up of two tables shows. A job goes
// from start, perhaps through a held state, to take, which hands the table over once, or to stop,
// which drops it. The done callback can run while the test goes on, so its calls are counted in an
// atomic.
lut_rgba_variable random_table(unsigned seed)
{
    lut_rgba_variable table;
    table.reset(1.0f);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (zev::lut_node& node : table.nodes)
        node = {unit(random), unit(random), unit(random), unit(random)};
    return table;
}

bool same_entries(const std::vector<zev::pixel_argb>& table, const zev::aligned_buffer& expected)
{
    // The sizes are compared first, so memcmp does not read past a shorter table, and an empty
    // result fails against a filled one.
    return table.size() == expected.count &&
           std::memcmp(table.data(), expected.data, expected.count * sizeof(uint32_t)) == 0;
}

TEST(LutTableJob, GivesTheTableTheWholeExpansionGivesAndSaysWhenReady)
{
    const lut_rgba_variable table = random_table(1);
    vel::lut_table_job job;
    EXPECT_FALSE(job.pending());
    std::atomic<int> done_calls{0};
    job.start(table, [&done_calls] { ++done_calls; });
    EXPECT_TRUE(job.pending());
    const std::vector<zev::pixel_argb> taken = job.take();
    // Read after take(), so the callback must have finished by the time the table is handed over.
    EXPECT_EQ(done_calls.load(), 1);
    EXPECT_TRUE(same_entries(taken, table.expand()));
    // Taken once.
    EXPECT_FALSE(job.pending());
    EXPECT_TRUE(job.take().empty());
}

TEST(LutTableJob, ExpandsTheTableAsItWasWhenStarted)
{
    lut_rgba_variable table = random_table(2);
    const zev::aligned_buffer expected = table.expand();
    vel::lut_table_job job;
    job.start(table, {});
    // Overwrites the caller's table while the job may still be expanding it: the job has to work
    // from a copy of its own.
    table.reset(0.5f);
    EXPECT_TRUE(same_entries(job.take(), expected));
}

TEST(LutTableJob, StoppedJobGivesNothingAndCallsNoOne)
{
    vel::lut_table_job job;
    std::atomic<int> done_calls{0};
    job.start(random_table(3), [&done_calls] { ++done_calls; });
    job.stop();
    EXPECT_FALSE(job.pending());
    EXPECT_TRUE(job.take().empty());
    // Stopped before or after it finished: either way nothing is kept.
    EXPECT_LE(done_calls.load(), 1);
}

TEST(LutTableJob, NewStartReplacesTheRunningJob)
{
    const lut_rgba_variable first = random_table(4);
    const lut_rgba_variable second = random_table(5);
    vel::lut_table_job job;
    job.start(first, {});
    job.start(second, {});
    EXPECT_TRUE(same_entries(job.take(), second.expand()));
}

TEST(LutTableJob, HeldJobWaitsForItsReleaseAndEndsHeldOrNot)
{
    const lut_rgba_variable table = random_table(7);
    const zev::aligned_buffer expected = table.expand();
    struct hold_case
    {
        const char* what;
        std::function<std::vector<zev::pixel_argb>(vel::lut_table_job&)> end;
        bool gives_table;
        int done_calls;
    };
    const hold_case cases[] = {
        {"released, then taken",
         [](vel::lut_table_job& job) {
             job.release();
             EXPECT_FALSE(job.held());
             return job.take();
         },
         true, 1},
        // Taking waits for the table: it lets the job go rather than wait forever.
        {"taken while held", [](vel::lut_table_job& job) { return job.take(); }, true, 1},
        {"stopped while held",
         [](vel::lut_table_job& job) {
             job.stop();
             return job.take();
         },
         false, 0},
        {"started again unheld",
         [&table](vel::lut_table_job& job) {
             // Started without the third argument, so not held. The first callback was still
             // waiting and must be dropped with its job, hence 0 calls.
             job.start(table, {});
             EXPECT_FALSE(job.held());
             return job.take();
         },
         true, 0},
    };
    for (const hold_case& c : cases)
    {
        // Declared before the job, so it is destroyed after it and a late callback still finds it.
        std::atomic<int> done_calls{0};
        vel::lut_table_job job;
        job.start(table, [&done_calls] { ++done_calls; }, true);
        EXPECT_TRUE(job.held()) << c.what;
        EXPECT_TRUE(job.pending()) << c.what;
        const std::vector<zev::pixel_argb> taken = c.end(job);
        EXPECT_EQ(same_entries(taken, expected), c.gives_table) << c.what;
        // A wrong table would also fail same_entries, so a case that gives none must return an
        // empty one.
        EXPECT_EQ(taken.empty(), !c.gives_table) << c.what;
        EXPECT_FALSE(job.pending()) << c.what;
        EXPECT_EQ(done_calls.load(), c.done_calls) << c.what;
    }
    // A held job ends with its owner.
    vel::lut_table_job job;
    // Neither released nor taken: a destructor that waited for the release would hang here.
    job.start(table, {}, true);
}

TEST(LutTableJob, EndsWithItsOwnerWhileRunning)
{
    std::atomic<int> done_calls{0};
    {
        vel::lut_table_job job;
        job.start(random_table(6), [&done_calls] { ++done_calls; });
    }
    EXPECT_LE(done_calls.load(), 1);
}
}  // namespace
