// A write of a side file held at its end (the file placed, the write's
// thread not yet back to the window) until the test lets it go: a write
// that takes as long as the test wants, on any drive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <QString>

#include "src/document/placed_side_files.h"

namespace test_support
{
class held_side_file_write
{
public:
    // Holds the writes whose placed file `which` picks.
    explicit held_side_file_write(std::function<bool(const QString& placed)> which)
    {
        vel::set_side_file_placed_observer([state = state, which = std::move(which)](const QString& placed) {
            if (!which(placed))
                return;
            std::unique_lock<std::mutex> lock(state->mutex);
            state->reached = true;
            // A bound of its own, so that a test that never lets go fails
            // instead of hanging.
            state->changed.wait_for(lock, std::chrono::seconds(60), [&] { return state->let_go; });
        });
    }
    ~held_side_file_write()
    {
        let_go();
        vel::set_side_file_placed_observer({});
    }
    held_side_file_write(const held_side_file_write&) = delete;
    held_side_file_write& operator=(const held_side_file_write&) = delete;

    // A held write has reached its end and waits.
    bool reached() const
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->reached;
    }
    void let_go()
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->let_go = true;
        state->changed.notify_all();
    }

private:
    struct shared
    {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool let_go = false;
    };
    std::shared_ptr<shared> state = std::make_shared<shared>();
};
}  // namespace test_support
