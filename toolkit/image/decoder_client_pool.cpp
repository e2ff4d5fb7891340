// The pool of running decoders: each call takes one of its own, within the
// counts of the GUI thread's and the other threads' decoders, and gives it
// back to wait for the next picture or ends it.
#include "toolkit/image/decoder_client_impl.h"

#include <algorithm>

#include "toolkit/image/picture_header.h"

namespace zev::decoder
{
using namespace client_impl;

namespace
{
// Decoders at work at once for threads other than the GUI thread; a further
// call waits for one to be free. One more is kept for the GUI thread, and
// one besides for a picture the events processed during its wait ask for.
constexpr int most_worker_decoders = 2;
constexpr int most_gui_decoders = 2;
// Decoders kept waiting for the next picture.
constexpr std::size_t most_idle_decoders = 3;
}  // namespace

namespace client_impl
{
std::optional<process> pool::take(uint64_t pixels, const QString& program, gui_wait* waiting,
                                  std::chrono::steady_clock::time_point deadline, bool& cancelled)
{
    const bool gui = waiting != nullptr;
    std::unique_lock<std::mutex> lock(mutex);
    const auto may_take = [&] {
        return gui ? busy_gui < most_gui_decoders : busy_workers < most_worker_decoders;
    };
    while (!may_take())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        if (gui)
        {
            available.wait_for(lock, std::chrono::milliseconds(gui_slice_milliseconds));
            if (may_take())
                break;
            lock.unlock();
            if (!waiting->tick())
            {
                cancelled = true;
                return std::nullopt;
            }
            lock.lock();
        }
        else
            available.wait_until(lock, deadline);
    }
    ++(gui ? busy_gui : busy_workers);
    while (!idle.empty())
    {
        process found = idle.back();
        idle.pop_back();
        if (found.limit == memory_limit(pixels) && found.program == program && still_running(found))
        {
            found.for_gui = gui;
            found.kept = true;
            return found;
        }
        // Ended while it waited (killed from outside, say), or made for
        // another size limit or program: replaced.
        lock.unlock();
        end_process(found);
        lock.lock();
    }
    lock.unlock();
    process made = the_keeper().spawn(pixels, program);
    made.for_gui = gui;
    if (made.pid < 0)
        give_up(made);
    return made;
}

void pool::give_back(process& kept)
{
    process surplus;
    {
        std::lock_guard<std::mutex> lock(mutex);
        --(kept.for_gui ? busy_gui : busy_workers);
        if (idle.size() < most_idle_decoders)
            idle.push_back(kept);
        else
            surplus = kept;
    }
    kept = process();
    end_process(surplus);
    available.notify_all();
}

void pool::add_spare(uint64_t pixels, const QString& program)
{
    const uint64_t limit = memory_limit(pixels);
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto fits = [&](const process& waiting) {
            return waiting.limit == limit && waiting.program == program;
        };
        if (std::any_of(idle.begin(), idle.end(), fits) || std::any_of(starting.begin(), starting.end(), fits))
            return;
        process promised;
        promised.limit = limit;
        promised.program = program;
        starting.push_back(promised);
    }
    the_keeper().start([this, pixels, limit, program] {
        process made = keeper::start_process(pixels, program);
        process to_end = made;  // a decoder that failed to start, or the one that makes room
        {
            std::lock_guard<std::mutex> lock(mutex);
            starting.erase(std::find_if(starting.begin(), starting.end(), [&](const process& promised) {
                return promised.limit == limit && promised.program == program;
            }));
            if (made.pid > 0)
            {
                // The newest asked for is the likeliest to be taken next:
                // the one that waited longest makes room for it.
                to_end = process();
                if (idle.size() >= most_idle_decoders)
                {
                    to_end = idle.front();
                    idle.erase(idle.begin());
                }
                idle.push_back(made);
            }
        }
        end_process(to_end);
        available.notify_all();
    });
}

void pool::give_up(process& ended, int* status)
{
    end_process(ended, status);
    {
        std::lock_guard<std::mutex> lock(mutex);
        --(ended.for_gui ? busy_gui : busy_workers);
    }
    available.notify_all();
}

pool& the_pool()
{
    static pool* made = new pool;
    return *made;
}
}  // namespace client_impl

void start_spare()
{
    const QString path = program();
    if (!path.isEmpty())
        the_pool().add_spare(max_picture_pixels.load(), path);
}
}  // namespace zev::decoder
