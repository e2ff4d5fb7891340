/*
 * Follows a thread object through its life: construction, start, the finish hooks, join, restart
 * and destruction. Bodies and hooks mostly write plain variables that the test reads after join(),
 * which orders those accesses; atomics and a gate serve where both sides run at once. The plain
 * type asks its body to stop when destroyed, while thread_wait lets the body end by itself. Hooks
 * are added before the thread starts, while no other thread can be reading the lists.
 */
#include "toolkit/core/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// A one-shot gate: waiters block until open() (no wall-clock dependence).
class gate
{
public:
    // The flag stays set, so a waiter that comes after opening does not block.
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        is_open = true;
        condition.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers both spurious wake-ups and an opening that happened before the wait
        // began.
        condition.wait(lock, [this] { return is_open; });
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool is_open = false;
};

TEST(Thread, IdsIncreaseByOneFromConstructionToConstruction)
{
    zev::thread first;
    zev::thread second;
    zev::thread third;
    EXPECT_GE(first.id, 1);
    // Holds only while nothing else constructs a thread object between these declarations.
    EXPECT_EQ(second.id, first.id + 1);
    EXPECT_EQ(third.id, second.id + 1);
}

TEST(Thread, ConstructedThreadIsFinishedNotStoppedAndHasNoSystemThread)
{
    zev::thread thread;
    // A thread that was never started counts as finished, so destroying it or joining it has
    // nothing to wait for.
    EXPECT_TRUE(thread.finished.load());
    EXPECT_FALSE(thread.stop_requested.load());
    EXPECT_FALSE(thread.handle);
    EXPECT_FALSE(thread.body);
    thread.join();  // nothing to join: does nothing
}

TEST(Thread, NeverStartedThreadRunsItsDestructionHooksInOrder)
{
    std::vector<std::string> calls;
    int hook_id = 0;
    {
        zev::thread thread;
        thread.on_destroy.push_back([&] { calls.push_back("destroy 1"); });
        thread.on_destroy.push_back([&] { calls.push_back("destroy 2"); });
        thread.on_destroy_with_thread.push_back([&](zev::thread& self) {
            calls.push_back("destroy with thread");
            hook_id = self.id;
        });
        thread.on_finish.push_back([&] { calls.push_back("finish"); });
    }
    // The finish hook is missing because no body ever ran. The destruction hooks run in the order
    // they were added, with the plain list ahead of the one that receives the thread.
    EXPECT_EQ(calls, (std::vector<std::string>{"destroy 1", "destroy 2", "destroy with thread"}));
    EXPECT_NE(hook_id, 0);
}

TEST(Thread, BodyReceivesItsThreadAndRunsOnAnotherSystemThread)
{
    zev::thread thread;
    zev::thread* seen = nullptr;
    std::thread::id body_thread;
    // Starts as true so that the check below fails if the body never stores its observation.
    bool finished_during_body = true;
    thread.start([&](zev::thread& self) {
        seen = &self;
        body_thread = std::this_thread::get_id();
        finished_during_body = self.finished.load();
    });
    thread.join();
    EXPECT_EQ(seen, &thread);
    EXPECT_NE(body_thread, std::this_thread::get_id());
    EXPECT_FALSE(finished_during_body);
    EXPECT_TRUE(thread.finished.load());
    // A stop request is set once the body has ended, even though nobody asked for one.
    EXPECT_TRUE(thread.stop_requested.load());
}

TEST(Thread, BodyIsEmptyAndFlagsSetBeforeTheFinishHooksRun)
{
    zev::thread thread;
    std::vector<std::string> calls;
    bool body_empty = false, finished = false, stop_requested = false;
    std::thread::id hook_thread, body_thread;
    thread.on_finish.push_back([&] {
        calls.push_back("finish");
        // Read inside the hook, not after join(), because the point is the state the hooks find:
        // the body already released and both flags set.
        body_empty = !thread.body;
        finished = thread.finished.load();
        stop_requested = thread.stop_requested.load();
        hook_thread = std::this_thread::get_id();
    });
    thread.on_finish_with_thread.push_back([&](zev::thread& self) {
        calls.push_back(self.id == thread.id ? "finish with thread" : "wrong thread");
    });
    thread.start([&](zev::thread&) {
        calls.push_back("body");
        body_thread = std::this_thread::get_id();
    });
    thread.join();
    EXPECT_EQ(calls, (std::vector<std::string>{"body", "finish", "finish with thread"}));
    EXPECT_TRUE(body_empty);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(stop_requested);
    // Hooks run on the thread that ran the body, so they must not assume that they are on the
    // caller's thread.
    EXPECT_EQ(hook_thread, body_thread);
}

TEST(Thread, WhatTheBodyCapturedIsDestroyedOnTheThread)
{
    struct probe
    {
        std::thread::id* destroyed_on;
        // Runs for the temporary given to make_shared as well, on the caller. The shared object
        // goes later and overwrites that value.
        ~probe() { *destroyed_on = std::this_thread::get_id(); }
    };
    std::thread::id destroyed_on, body_thread;
    {
        // Declared before the thread, so it still exists whenever the body waits on it.
        gate copies_released;
        zev::thread thread;
        auto captured = std::make_shared<probe>(probe{&destroyed_on});
        thread.start([captured, &body_thread, &copies_released](zev::thread&) {
            body_thread = std::this_thread::get_id();
            // Holds the body until the caller has let go of its copy. Otherwise the body could end
            // first, and the last copy would be destroyed on the caller.
            copies_released.wait();
        });
        // The caller's copies (captured and the std::function made for start)
        // are gone; the thread's body holds the last one.
        captured.reset();
        copies_released.open();
        thread.join();
    }
    EXPECT_EQ(destroyed_on, body_thread);
}

TEST(Thread, DestroyingAPlainThreadStopsABodyThatPollsTheRequest)
{
    gate running;
    std::atomic<bool> saw_stop{false};
    auto thread = std::make_unique<zev::thread>();
    thread->start([&](zev::thread& self) {
        running.open();
        while (!self.stop_requested.load())
            std::this_thread::yield();
        saw_stop = true;
    });
    // Ensures that the body is already polling, so the destructor meets a running thread and not
    // one that has yet to begin.
    running.wait();
    thread.reset();  // requests the stop and joins: returns once the body noticed
    EXPECT_TRUE(saw_stop.load());
}

TEST(Thread, DestroyingAThreadWaitWaitsForTheBodyToEndByItself)
{
    gate running;
    std::atomic<bool> release{false};
    std::atomic<bool> saw_stop_request{false};
    std::atomic<bool> body_ended{false};
    std::atomic<bool> destroyed{false};
    auto thread = std::make_unique<zev::thread_wait>([&](zev::thread& self) {
        running.open();
        while (!release.load())
        {
            // Sampled on every pass, so that a stop request made while the destructor waits is
            // noticed.
            if (self.stop_requested.load())
                saw_stop_request = true;
            std::this_thread::yield();
        }
        body_ended = true;
    });
    running.wait();
    // The destruction needs a thread of its own: it blocks until the body ends, and the test must
    // stay free to look at it and then release the body.
    std::thread destroyer([&] {
        thread.reset();
        destroyed = true;
    });
    // However long the destroyer has had, it cannot have finished: the body
    // has not been released. (A short pause only gives a wrong destructor the
    // chance to show itself; the test cannot fail by timing.)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(destroyed.load());
    release = true;
    destroyer.join();
    EXPECT_TRUE(body_ended.load());
    EXPECT_TRUE(destroyed.load());
    EXPECT_FALSE(saw_stop_request.load());
}

TEST(Thread, ThreadWaitStartsAtConstruction)
{
    gate ran;
    // No call to start() follows; the constructor alone must set the body going.
    zev::thread_wait thread([&](zev::thread&) { ran.open(); });
    ran.wait();
    SUCCEED();
}

TEST(Thread, AJoinedThreadCanBeStartedAgain)
{
    zev::thread thread;
    const int id = thread.id;
    int runs = 0;
    thread.start([&](zev::thread&) { ++runs; });
    thread.join();
    thread.start([&](zev::thread& self) {
        ++runs;
        // The first run left the request set, so start() has to clear it, or a polling body would
        // quit at once on its second run.
        EXPECT_FALSE(self.stop_requested.load());
    });
    thread.join();
    EXPECT_EQ(runs, 2);
    // A restart reuses the object and keeps its id; only construction hands out a new one.
    EXPECT_EQ(thread.id, id);
    EXPECT_TRUE(thread.finished.load());
}

TEST(Thread, AnExceptionLeavingTheBodyIsKeptAndTheThreadStillFinishes)
{
    zev::thread thread;
    bool finish_hook_ran = false;
    thread.on_finish.push_back([&] { finish_hook_ran = true; });
    thread.start([](zev::thread&) { throw std::runtime_error("band failed"); });
    // join() itself does not throw; the failure is fetched separately through error() or
    // rethrow_error().
    thread.join();
    EXPECT_TRUE(thread.finished.load());
    EXPECT_TRUE(finish_hook_ran);
    ASSERT_TRUE(thread.error());
    EXPECT_THROW(thread.rethrow_error(), std::runtime_error);

    thread.start([](zev::thread&) {});
    thread.join();
    // A new run discards the earlier failure, and with none stored rethrow_error() simply returns.
    EXPECT_FALSE(thread.error());
    EXPECT_NO_THROW(thread.rethrow_error());
}
}  // namespace
