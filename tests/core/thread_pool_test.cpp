/*
 * Exercises the pool through its public members, using gates instead of timing to bring the
 * workers into a known state. Tasks typically block on a gate while the test looks at the queue
 * and the active count, then the gate opens and the test waits for the pool to become idle before
 * it reads the results. Other tests destroy the pool with work still queued, let tasks throw, or
 * limit the address space so that few workers or none can start. Objects a task refers to must
 * outlive its run.
 */
#include "toolkit/core/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/address_space_limit.h"
#include "tests/support/sanitizer_time.h"
#include "toolkit/core/threaded_process.h"

namespace
{
// Counts arrivals; waiters block until a count is reached or the gate opens.
class meeting
{
public:
    void arrive()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++arrived;
        // All waiters are woken because they share one condition but wait for different things;
        // waking a single one might pick a thread whose own condition is still false.
        condition.notify_all();
    }
    // Counts from the beginning and never resets, so a call made after enough arrivals returns at
    // once.
    void wait_for_arrivals(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [&] { return arrived >= count; });
    }
    int arrivals()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return arrived;
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The gate stays open, so a task that reaches it later passes straight through.
        is_open = true;
        condition.notify_all();
    }
    void wait_open()
    {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [&] { return is_open; });
    }

private:
    // Guards both arrived and is_open.
    std::mutex mutex;
    std::condition_variable condition;
    int arrived = 0;
    bool is_open = false;
};

// Polls until nothing is queued or running. Tests read plain containers filled by tasks right
// after this, so idle() must turn true only once the last task has returned.
void wait_until_idle(zev::thread_pool<void>& pool)
{
    while (!pool.idle())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

TEST(ThreadPool, ConstructionStartsTheWorkersIdle)
{
    zev::thread_pool<void> pool(3);
    EXPECT_EQ(pool.size(), 3);
    EXPECT_EQ(pool.workers.size(), 3u);
    EXPECT_TRUE(pool.idle());
    EXPECT_FALSE(pool.stop.load());
    EXPECT_EQ(pool.active.load(), 0);
    for (const auto& worker : pool.workers)
        EXPECT_FALSE(worker->finished.load());
}

TEST(ThreadPool, OneWorkerRunsTasksInQueueOrder)
{
    // Needs no lock: one worker does all the writing, and the test reads only after the pool is
    // idle. It is declared outside the block so that it outlives the pool.
    std::vector<int> order;
    {
        zev::thread_pool<void> pool(1);
        for (int i = 0; i < 200; ++i)
            pool.push([&order, i](zev::thread&) { order.push_back(i); });
        wait_until_idle(pool);
        ASSERT_EQ(order.size(), 200u);
    }
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(ThreadPool, SeveralWorkersRunEveryQueuedTaskOnce)
{
    constexpr int count = 4;
    zev::thread_pool<void> pool(count);
    meeting started;
    meeting release;
    std::mutex mutex;
    std::vector<int> ran;
    // Hold every worker while the queue fills, then let them all take from it.
    for (int i = 0; i < count; ++i)
        pool.push([&](zev::thread&) {
            started.arrive();
            release.wait_open();
        });
    // Four arrivals from four blocking tasks mean that every worker is held, so none of the 400
    // tasks below can start before the gate opens.
    started.wait_for_arrivals(count);
    for (int i = 0; i < 400; ++i)
        pool.push([&, i](zev::thread&) {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(i);
        });
    release.open();
    // The pool is declared before the gates and the mutex and so is destroyed after them. Waiting
    // here ensures that no task still uses them when the test ends.
    wait_until_idle(pool);
    ASSERT_EQ(ran.size(), 400u);
    // With 400 entries in total, 400 distinct values mean that none ran twice and none was missed.
    EXPECT_EQ(std::set<int>(ran.begin(), ran.end()).size(), 400u);
}

TEST(ThreadPool, NWorkersRunNLongTasksAtOnceAndTheNextWaitsInTheQueue)
{
    constexpr int count = 3;
    zev::thread_pool<void> pool(count);
    meeting running;
    meeting release;
    std::atomic<bool> extra_started{false};
    for (int i = 0; i < count; ++i)
        pool.push([&](zev::thread&) {
            running.arrive();
            release.wait_open();
        });
    pool.push([&](zev::thread&) { extra_started = true; });

    running.wait_for_arrivals(count);  // all n run at the same time
    // Cannot fail by timing: all three workers are blocked at the gate, so nobody is free to take
    // the fourth task.
    EXPECT_FALSE(extra_started.load());
    EXPECT_EQ(pool.active.load(), count);
    {
        // The queue is shared with the workers, so it is read under the pool's own mutex.
        std::lock_guard<std::mutex> lock(pool.mutex);
        EXPECT_EQ(pool.tasks.size(), 1u);
    }
    EXPECT_FALSE(pool.idle());

    release.open();
    wait_until_idle(pool);
    EXPECT_TRUE(extra_started.load());
    EXPECT_EQ(running.arrivals(), count);
}

TEST(ThreadPool, IdleIsFalseFromThePushUntilTheLastTaskHasReturned)
{
    zev::thread_pool<void> pool(2);
    meeting release;
    std::atomic<bool> returned{false};
    pool.push([&](zev::thread&) {
        release.wait_open();
        returned = true;
    });
    // Must hold at once, whether the task is still queued or already taken by a worker.
    EXPECT_FALSE(pool.idle());
    release.open();
    while (!pool.idle())
    {
        std::this_thread::yield();
    }
    EXPECT_TRUE(returned.load());
}

TEST(ThreadPool, DestroyingThePoolRunsEveryQueuedTask)
{
    // The counter and the gate are declared before the pool's block because its destructor still
    // runs tasks that use them.
    std::atomic<int> ran{0};
    meeting release;
    {
        zev::thread_pool<void> pool(2);
        for (int i = 0; i < 2; ++i)
            pool.push([&](zev::thread&) {
                release.wait_open();
                ran.fetch_add(1);
            });
        for (int i = 0; i < 100; ++i)
            pool.push([&](zev::thread&) { ran.fetch_add(1); });
        // Opened just before the pool is destroyed, so that much of the queue may still be waiting
        // when the destructor begins. The total is 2 held tasks plus 100 short ones.
        release.open();
    }
    EXPECT_EQ(ran.load(), 102);
}

TEST(ThreadPool, DestroyingAnIdlePoolReturns)
{
    auto pool = std::make_unique<zev::thread_pool<void>>(4);
    // The workers are asleep waiting for work here. If the destructor did not wake them, joining
    // them would hang.
    pool.reset();
    SUCCEED();
}

TEST(ThreadPool, TasksReceiveTheWorkerThatRunsThem)
{
    zev::thread_pool<void> pool(3);
    std::set<const zev::thread*> workers;
    for (const auto& worker : pool.workers)
        workers.insert(worker.get());
    std::mutex mutex;
    std::set<const zev::thread*> seen;
    std::set<std::thread::id> system_threads;
    for (int i = 0; i < 50; ++i)
        pool.push([&](zev::thread& self) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.insert(&self);
            system_threads.insert(std::this_thread::get_id());
        });
    wait_until_idle(pool);
    // Not every worker need have had a turn, so the check is only that each thread seen belongs to
    // the pool.
    for (const auto* thread : seen)
        EXPECT_EQ(workers.count(thread), 1u);
    EXPECT_EQ(system_threads.count(std::this_thread::get_id()), 0u);
}

TEST(ThreadPool, ATaskThatThrowsIsCountedAsFinishedAndThePoolGoesOn)
{
    zev::thread_pool<void> pool(1);
    // Throws a type not derived from std::exception, so a worker that caught only that base would
    // let it escape and end the process. With one worker this task also runs first, which settles
    // which error is kept.
    pool.push([](zev::thread&) { throw std::string("assert \"false\" failed"); });
    pool.push([](zev::thread&) { throw std::runtime_error("second"); });
    std::atomic<bool> later_ran{false};
    pool.push([&](zev::thread&) { later_ran = true; });
    wait_until_idle(pool);
    EXPECT_TRUE(later_ran.load());
    EXPECT_EQ(pool.active.load(), 0);

    const std::exception_ptr error = pool.take_error();
    ASSERT_TRUE(error);
    try
    {
        std::rethrow_exception(error);
    }
    catch (const std::string& text)
    {
        EXPECT_EQ(text, "assert \"false\" failed");  // the first one is kept
    }
    // Taking the error also clears it, so a second call gives an empty pointer.
    EXPECT_FALSE(pool.take_error());
}

TEST(ThreadPool, WhatATaskCapturedIsDestroyedOnTheWorker)
{
    struct probe
    {
        std::atomic<bool>* on_caller;
        std::thread::id caller;
        // Each destruction overwrites the flag, including that of the temporary passed to
        // make_shared, which dies on the caller. Only the last one, that of the shared object,
        // decides the result.
        ~probe() { *on_caller = std::this_thread::get_id() == caller; }
    };
    std::atomic<bool> on_caller{true};
    {
        zev::thread_pool<void> pool(1);
        // The only worker waits until the caller has dropped its copies, so
        // the queued task holds the last one whatever the scheduling.
        meeting release;
        pool.push([&](zev::thread&) { release.wait_open(); });
        auto captured = std::make_shared<probe>(probe{&on_caller, std::this_thread::get_id()});
        pool.push([captured](zev::thread&) {});
        captured.reset();
        release.open();
    }  // the pool drains before it goes
    EXPECT_FALSE(on_caller.load());
}

// Under an address-space limit (a shell's "ulimit -v") a worker whose thread
// cannot start is left out: the pool is smaller, and without any worker the
// caller runs each task as it pushes it. Every task runs, a throwing one is
// kept as ever, and band work cut for more workers than started is done.
TEST(ThreadPool, UnderAnAddressSpaceLimitTheWorkersThatStartRunEveryTask)
{
    // Skips the test because the limit cannot be applied there.
    if (test_support::address_sanitized())
        GTEST_SKIP() << "the address sanitizer maps its shadow memory outside any address-space limit";
    const uint64_t stack = test_support::thread_stack_bytes();
    struct row
    {
        const char* name;
        uint64_t room;
        int fewest;
        int most;
    };
    // Half a stack lets no worker start. Two and a half stacks allow two at most, and perhaps one,
    // since other allocations draw on the same room. With 8 MiB stacks the rooms would be 4 MiB
    // and 20 MiB.
    for (const row& r : {row{"no room for a stack", stack / 2, 0, 0}, row{"room for two stacks", stack * 5 / 2, 1, 2}})
    {
        SCOPED_TRACE(r.name);
        // The stacks of ended threads the C library keeps for new ones are
        // taken first, so that every new thread needs room of its own.
        const test_support::stack_holders holders(16);
        std::atomic<int> ran{0};
        std::set<std::thread::id> threads;
        std::mutex threads_mutex;
        std::vector<int> rows_done(400, 0);
        std::exception_ptr error;
        int workers = -1;
        {
            // Declared before the pool, so the limit remains in force until the pool has been
            // destroyed, and is lifted before the checks below.
            const test_support::address_space_limit limit(r.room);
            ASSERT_TRUE(limit.in_force());
            // Declared outside the try block so that the pool survives it.
            std::unique_ptr<zev::thread_pool<void>> pool;
            try
            {
                pool = std::make_unique<zev::thread_pool<void>>(16);
            }
            catch (...)
            {
                FAIL() << "the pool threw for the workers that could not start";
            }
            workers = pool->size();
            for (int i = 0; i < 64; ++i)
                pool->push([&](zev::thread&) {
                    ++ran;
                    std::lock_guard<std::mutex> lock(threads_mutex);
                    threads.insert(std::this_thread::get_id());
                });
            pool->push([](zev::thread&) { throw std::runtime_error("a task's failure"); });
            wait_until_idle(*pool);
            error = pool->take_error();
            // The bands do not overlap, so the rows are counted without a lock. QRect's bottom()
            // is inclusive: the full area runs from row 0 to row 399.
            zev::run_bands(*pool, QRect(0, 0, 3, 400), [&](QRect band) {
                for (int y = band.top(); y <= band.bottom(); ++y)
                    ++rows_done[std::size_t(y)];
            }, false, 16);
        }
        EXPECT_GE(workers, r.fewest);
        EXPECT_LE(workers, r.most);
        EXPECT_EQ(ran.load(), 64);
        EXPECT_GE(threads.size(), 1u);
        // With no workers the caller is the one thread that ran tasks, hence the lower limit of 1.
        EXPECT_LE(int(threads.size()), std::max(workers, 1));
        if (workers == 0)
            EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u) << "without workers the caller runs the tasks";
        else
            EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
        EXPECT_TRUE(error != nullptr) << "a task's exception is kept as on a worker";
        // A missed row would hold 0 and a repeated one 2, so 400 ones rule out both.
        EXPECT_EQ(std::count(rows_done.begin(), rows_done.end(), 1), 400) << "every band ran once";
    }
}
}  // namespace
