// Reads of a user's file waited for beside the window: a read that stalls
// ends the wait at its deadline, with no box left waiting for a person, and
// what it would have told is unknown.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "src/document/wait_beside.h"
#include "toolkit/widgets/message_box_responder.h"

namespace
{
// A job that stalls until released, as a read from a share that hangs.
// It gives up on its own after a while, so that a wait without a deadline
// ends too, and fails.
struct stalled_read
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool read = false;

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [this] { return released; });
        read = true;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

class WaitBeside : public ::testing::Test
{
protected:
    void TearDown() override { vel::set_outside_read_seconds(earlier_seconds); }
    const int earlier_seconds = vel::set_outside_read_seconds(0);
};

TEST_F(WaitBeside, AStalledReadEndsAtTheDeadlineAsUnknownWithoutAskingAnyone)
{
    const auto read = std::make_shared<stalled_read>();
    zev::message_box_recorder boxes;
    bool cancelled = true;
    const bool done = vel::wait_beside("Reading \"stalled.jpg\".", [read] { read->run(); }, &cancelled);
    read->release();
    EXPECT_FALSE(done);
    EXPECT_FALSE(cancelled) << "a deadline is no Cancel";
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(WaitBeside, AReadThatEndsInTimeIsWaitedForAndTellsWhatItFound)
{
    vel::set_outside_read_seconds(earlier_seconds);
    const auto found = std::make_shared<int>(0);
    vel::job_beside job([found] { *found = 42; });
    bool cancelled = true;
    EXPECT_TRUE(job.wait("Reading \"quick.jpg\".", &cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(*found, 42);
}
}  // namespace
