// A job that reads from outside (a photo on a card or a share that may
// stall), run beside the GUI thread and waited for as the decoder's
// pictures are (zev::decoder::wait_for_work): the GUI thread's events go on
// (user input held), after about a second the wait display with Cancel
// shows, and the wait ends at a deadline of its own; so a run nobody watches
// never stays at it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <QString>

#include "toolkit/image/decoder_client.h"

namespace vel
{
// How long a read of a user's file is waited for; the earlier value. Tests
// shorten it.
int set_outside_read_seconds(int seconds);
int outside_read_seconds();
// The same as a duration, as the sentence of a wait that ran out gives it.
inline std::chrono::seconds outside_read_wait()
{
    return std::chrono::seconds(outside_read_seconds());
}

// Starts the job on a thread of its own at once. Whatever the job writes
// must be owned by the job (shared state), never by the caller's stack: a
// cancelled or timed-out wait, or this object's end, leaves the job to end on
// its own time, unwaited for.
class job_beside
{
public:
    explicit job_beside(std::function<void()> job);
    // Waits for the job; what names it in the wait display. False when the
    // user cancelled (*cancelled set) or the deadline passed first: what the
    // job finds is then unknown.
    // With quiet, the job is first waited for that long without the
    // GUI thread's events: a write that ends in that time runs nothing of
    // the window's in the middle of the work that asked for it.
    // A write's wait (purpose) shows a box that says what is written, and
    // handles the GUI thread's events from the end of its quiet on (a read's
    // after a moment more, as a picture's).
    bool wait(const QString& what, bool* cancelled = nullptr, std::chrono::milliseconds quiet = {},
              zev::decoder::wait_purpose purpose = zev::decoder::wait_purpose::reading);
    // Waits only that long, without the GUI thread's events and without the
    // wait display: for a look whose answer is only nice to have.
    bool wait_quietly(std::chrono::milliseconds quiet);
    // Whether the job's thread computes (runs on a processor) in a short
    // look: a write that encodes is busy, not waiting for its drive.
    bool computing() const;

private:
    struct state;
    std::shared_ptr<state> shared;
};

// Starts the job and waits for it so (zev::decoder::wait_beside). A job
// whose wait of the same name went unanswered under the bound of the command
// or load under way (zev::decoder::waits_bound) is not started: false.
bool wait_beside(const QString& what, std::function<void()> job, bool* cancelled = nullptr);

// How long a write of a user's file is waited for without the GUI thread's
// events (job_beside::wait's quiet): a usual write ends sooner.
constexpr std::chrono::milliseconds write_quiet{1000};

// How long a look made only to show something (a name in a field) holds the
// window: a drive that answers does so far sooner.
constexpr std::chrono::milliseconds show_quiet{250};

// How a write waited for beside the window ended.
enum class write_wait
{
    done,
    // The user's Cancel ended the wait: the write is not waited for, and
    // whatever it did is for the job itself to undo (written_after_wait).
    cancelled,
    // Its deadline passed: the drive did not answer.
    unanswered
};

// Between a write beside the window and its wait: the write takes its
// last step (the rename into place) only while its wait still waits, and a
// wait that ends keeps it from taking that step from then on.
class write_commit
{
public:
    // The write's, before its last step: false when its wait has ended
    // (the write then leaves the file as it was).
    bool begin() { return claim(taken); }
    // The wait's, as it ends: false when the write has begun its last step.
    bool give_up() { return claim(abandoned); }

private:
    static constexpr int open = 0, taken = 1, abandoned = 2;
    bool claim(int to)
    {
        int expected = open;
        return state.compare_exchange_strong(expected, to) || expected == to;
    }
    std::atomic<int> state{open};
};

// Starts a write and waits for it so, quiet at first; its box says what is
// written. With commit, a wait that ends first (Cancel, the deadline) keeps
// the write from its last step; one that ends while the write takes that
// step waits on for it.
write_wait write_beside_told(const QString& what, std::function<void()> job,
                             std::shared_ptr<write_commit> commit = nullptr,
                             std::chrono::milliseconds quiet = write_quiet);
// The same, true only when the write was waited for to its end.
bool write_beside(const QString& what, std::function<void()> job, std::chrono::milliseconds quiet = write_quiet);
}  // namespace vel
