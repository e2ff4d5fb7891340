// The GUI thread's waits: for a decoder's picture, and for work on another
// thread, with its events going on and, after about a second, the wait
// display with Cancel.
#include "toolkit/image/decoder_client_impl.h"

#include <algorithm>
#include <thread>

#include <QCoreApplication>
#include <QThread>

#include "toolkit/core/detached_thread.h"

namespace zev::decoder
{
using namespace client_impl;

namespace
{
std::mutex display_mutex;
// GUI thread only, as the waits are.
unsigned gui_waits_cancelled = 0;
wait_display_maker configured_display;
// The purpose of the wait whose display is being made (on the GUI thread).
wait_purpose display_purpose = wait_purpose::reading;

// How long the GUI thread waits before it processes its events (an ordinary
// picture comes sooner, and no event runs inside its load), and before it
// shows the wait display.
constexpr auto events_after = std::chrono::milliseconds(100);
constexpr auto display_after = std::chrono::seconds(1);
}  // namespace

namespace client_impl
{
bool on_gui_thread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

gui_wait::gui_wait(QString name, wait_purpose purpose, wait_events events)
    : name(std::move(name)), purpose(purpose), events(events), started(std::chrono::steady_clock::now()),
      cancel_count(gui_waits_cancelled)
{
}

bool gui_wait::tick()
{
    if (cancel_count != gui_waits_cancelled)
        return false;
    const auto waited = std::chrono::steady_clock::now() - started;
    if (display == nullptr && !asked && waited >= display_after)
    {
        asked = true;
        wait_display_maker maker;
        {
            std::lock_guard<std::mutex> lock(display_mutex);
            maker = configured_display;
        }
        if (maker)
        {
            const wait_purpose before = display_purpose;
            display_purpose = purpose;
            display = maker(name);
            display_purpose = before;
        }
    }
    if (display != nullptr &&
        !display->update(int(std::chrono::duration_cast<std::chrono::seconds>(waited).count())))
        return false;
    if (events == wait_events::after_a_moment && waited < events_after)
        return true;
    // The display's box takes the user's input while it shows, even while
    // input is held: it is modal, so the user's input reaches the box (its
    // Cancel, a close of it) and no other window. Without it, none does.
    QCoreApplication::processEvents(display != nullptr && display->takes_input() ? QEventLoop::AllEvents
                                                                                   : QEventLoop::ExcludeUserInputEvents,
                                    10);
    return true;
}
}  // namespace client_impl

namespace
{
thread_local waits_bound* innermost_bound = nullptr;
}  // namespace

waits_bound::waits_bound(std::chrono::steady_clock::time_point deadline, QString why)
    : deadline(deadline), reason(std::move(why)), outer(innermost_bound)
{
    if (outer != nullptr && outer->deadline < this->deadline)
    {
        this->deadline = outer->deadline;
        reason = outer->reason;
    }
    innermost_bound = this;
}

waits_bound::~waits_bound()
{
    innermost_bound = outer;
    // What went unanswered within this bound is so for the one around it.
    if (outer == nullptr)
        return;
    outer->unanswered.insert(outer->unanswered.end(), unanswered.begin(), unanswered.end());
    if (was_reached && deadline >= outer->deadline)
        outer->was_reached = true;
}

waits_bound* waits_bound::current()
{
    return innermost_bound;
}

std::chrono::steady_clock::time_point waits_bound::bounded(std::chrono::steady_clock::time_point deadline)
{
    return innermost_bound != nullptr ? std::min(deadline, innermost_bound->deadline) : deadline;
}

bool waits_bound::note_timed_out(const QString& name, std::chrono::steady_clock::time_point deadline)
{
    if (innermost_bound == nullptr)
        return false;
    innermost_bound->unanswered.push_back(name);
    if (deadline < innermost_bound->deadline)
        return false;
    innermost_bound->was_reached = true;
    return true;
}

bool waits_bound::went_unanswered(const QString& name)
{
    if (innermost_bound == nullptr)
        return false;
    const std::vector<QString>& names = innermost_bound->unanswered;
    if (std::find(names.begin(), names.end(), name) == names.end())
        return false;
    innermost_bound->was_reached = true;
    return true;
}

wait_purpose current_wait_purpose()
{
    return display_purpose;
}

work_wait wait_for_work(const QString& name, std::chrono::steady_clock::time_point deadline,
                        const std::function<bool(std::chrono::milliseconds slice)>& ready, unanswered_wait counted,
                        wait_purpose purpose, wait_events events)
{
    // What did not answer within this bound is not waited for again.
    if (counted == unanswered_wait::remembered && waits_bound::went_unanswered(name))
        return ready(std::chrono::milliseconds(0)) ? work_wait::done : work_wait::timed_out;
    deadline = waits_bound::bounded(deadline);
    std::optional<gui_wait> gui;
    if (on_gui_thread())
        gui.emplace(name, purpose, events);
    for (;;)
    {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
        {
            if (ready(std::chrono::milliseconds(0)))
                return work_wait::done;
            waits_bound::note_timed_out(name, deadline);
            return work_wait::timed_out;
        }
        auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1);
        if (gui)
            slice = std::min(slice, std::chrono::milliseconds(gui_slice_milliseconds));
        if (ready(slice))
            return work_wait::done;
        if (gui && !gui->tick())
            return work_wait::cancelled;
    }
}

struct started_beside::state
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

started_beside::started_beside(std::function<void()> work) : shared(std::make_shared<state>())
{
    const auto run = [shared = shared, work = std::move(work)] {
        work();
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->done = true;
        shared->changed.notify_all();
    };
    // Where no thread can start (an address-space limit), the work runs here.
    if (!zev::start_detached(run))
        run();
}

bool started_beside::wait(const QString& name, int seconds, bool* cancelled)
{
    return wait_until(name, std::chrono::steady_clock::now() + std::chrono::seconds(std::max(seconds, 0)),
                      cancelled);
}

bool started_beside::wait_until(const QString& name, std::chrono::steady_clock::time_point deadline,
                                bool* cancelled)
{
    const work_wait outcome = wait_for_work(name, deadline, [this](std::chrono::milliseconds slice) {
        std::unique_lock<std::mutex> lock(shared->mutex);
        return shared->changed.wait_for(lock, slice, [this] { return shared->done; });
    });
    if (cancelled != nullptr)
        *cancelled = outcome == work_wait::cancelled;
    return outcome == work_wait::done;
}

bool wait_beside(const QString& name, std::function<void()> work, int seconds, bool* cancelled)
{
    if (cancelled != nullptr)
        *cancelled = false;
    if (!on_gui_thread())
    {
        work();
        return true;
    }
    return started_beside(std::move(work)).wait(name, seconds, cancelled);
}

void cancel_gui_waits()
{
    ++gui_waits_cancelled;
}

unsigned gui_waits_cancelled_count()
{
    return gui_waits_cancelled;
}

wait_display_maker set_wait_display(wait_display_maker maker)
{
    std::lock_guard<std::mutex> lock(display_mutex);
    std::swap(configured_display, maker);
    return maker;
}
}  // namespace zev::decoder
