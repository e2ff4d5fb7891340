// A job that reads from outside (a photo on a card or a share that may
// stall), run beside the GUI thread and waited for as the decoder's
// pictures are (zev::decoder::wait_for_work): the GUI thread's events go on
// (user input held), after about a second the wait display with Cancel
// shows, and the wait ends at a deadline of its own; so a run nobody watches
// never stays at it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QString>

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
    bool wait(const QString& what, bool* cancelled = nullptr, std::chrono::milliseconds quiet = {});
    // Waits only that long, without the GUI thread's events and without the
    // wait display: for a look whose answer is only nice to have.
    bool wait_quietly(std::chrono::milliseconds quiet);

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

// Starts a write and waits for it so, quiet at first for that long.
bool write_beside(const QString& what, std::function<void()> job, std::chrono::milliseconds quiet = write_quiet);
}  // namespace vel
