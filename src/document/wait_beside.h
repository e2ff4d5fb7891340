// A job that reads from outside (a photo on a card or a share that may
// stall), run beside the GUI thread: the GUI thread waits on an event loop
// (user input held) and, after about a second, shows a box with Cancel.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QString>

namespace vel
{
// Starts the job on a thread of its own at once. Whatever the job writes
// must be owned by the job (shared state), never by the caller's stack: a
// cancelled wait, or this object's end, leaves the job to end on its own
// time, unwaited for.
class job_beside
{
public:
    explicit job_beside(std::function<void()> job);
    // Waits for the job; what names it in the box. False when the user
    // cancelled.
    bool wait(const QString& what);

private:
    std::shared_ptr<std::atomic<bool>> done;
};

// Starts the job and waits for it.
bool wait_beside(const QString& what, std::function<void()> job);
}  // namespace vel
