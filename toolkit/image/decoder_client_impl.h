// Internals of the decoder client (decoder_client.h), shared by its files:
// the keeper, which starts and ends decoder processes
// (decoder_client_keeper.cpp); the pool of running decoders and the lease of
// one to a caller (decoder_client_pool.cpp); the GUI thread's wait with its
// display (decoder_client_wait.cpp); the runs, which send a request and take
// the picture back (decoder_client.cpp); and the products the loaders ask
// for (decoder_client_products.cpp).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "toolkit/core/address_sanitizer.h"
#include "toolkit/image/decoder_client.h"

namespace zev::decoder::client_impl
{
// How often the GUI thread looks at its events while it waits.
constexpr int gui_slice_milliseconds = 10;

struct process
{
    pid_t pid = -1;
    int socket = -1;
    uint64_t limit = 0;  // its address-space limit
    QString program;
    bool for_gui = false;  // counted among the GUI thread's decoders while at work
    bool kept = false;     // taken from those waiting for the next picture
};

// Decoders are started from one long-lived thread: a decoder is told to end
// when the thread that started it ends (PR_SET_PDEATHSIG follows the
// thread), and callers may be pool threads that come and go.
class keeper
{
public:
    keeper();

    // Where the keeper's thread cannot start (an address-space limit), the
    // calling thread starts the decoder itself.
    process spawn(uint64_t pixels, const QString& program);

    // Runs work on the keeper's thread and returns at once; runs it here
    // where the keeper's thread cannot start.
    void start(std::function<void()> work);

    // Starts a decoder; pid -1 when it could not be started. On the
    // keeper's thread only.
    static process start_process(uint64_t pixels, const QString& program);

private:
    void work();
    // Whether the keeper's thread runs, started now when it did not yet.
    bool thread_runs();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<process()>> jobs;
    bool running = false;  // guarded by mutex
};

keeper& the_keeper();

using zev::address_sanitizer;

// A decoder's environment ("NAME=value" texts): this process's. Under
// AddressSanitizer (sanitized) its shadow memory takes terabytes of address
// space, so no address-space limit can be set: the limit (bytes) bounds its
// resident memory and each allocation instead, through the sanitizer's
// options (added to those this process has), and an allocation past it fails
// as it would under the address-space limit.
std::vector<std::string> decoder_environment(uint64_t limit, bool sanitized);

// How a decoder ended, as the end of a sentence.
QString ending(int status);

// Kills the decoder; it is reaped here when it goes within a short time,
// else by a thread of its own once it has gone, so that no caller waits
// on a stalled disk. Its status is known only when it was reaped here.
void end_process(process& ended, int* status = nullptr);

// Whether a decoder that waits in the pool can be handed a picture: a kept
// decoder is only a saving. One that ended is reaped here, so that ending it
// later kills no process of the same number. One that is ending is not
// there either: once killed, its main thread is gone at once while its
// other threads still end, and until the last has ended the process cannot
// be reaped (nor does its socket close). One that is stopped would answer
// nothing: a fresh one serves.
bool still_running(process& waiting);

bool on_gui_thread();

// The GUI thread's side of a wait: its events go on meanwhile (user input
// held, unless the wait display takes it), and after about a second the wait
// display shows.
class gui_wait
{
public:
    explicit gui_wait(QString name, wait_purpose purpose = wait_purpose::reading,
                      wait_events events = wait_events::after_a_moment);

    // Processes the events that came; false once the user has cancelled.
    bool tick();

private:
    const QString name;
    const wait_purpose purpose;
    const wait_events events;
    const std::chrono::steady_clock::time_point started;
    // The count of cancel_gui_waits calls when the wait began.
    const unsigned cancel_count;
    std::unique_ptr<wait_display> display;
    bool asked = false;
};

// The decoders that are running and free.
class pool
{
public:
    // A decoder for the calling thread; nothing when none became free before
    // the deadline or the GUI thread's wait was cancelled (`cancelled`).
    // A decoder that could not be started comes back with pid -1.
    std::optional<process> take(uint64_t pixels, const QString& program, gui_wait* waiting,
                                std::chrono::steady_clock::time_point deadline, bool& cancelled);

    void give_back(process& kept);

    // Starts a decoder on the keeper's thread and keeps it waiting, unless
    // one for these pixels and this program waits or starts already; the
    // one that waited longest makes room when too many wait. Returns at once.
    void add_spare(uint64_t pixels, const QString& program);

    // A decoder that failed or was never made: the next call starts a fresh one.
    void give_up(process& ended, int* status = nullptr);

private:
    std::mutex mutex;
    std::condition_variable available;
    std::vector<process> idle;
    std::vector<process> starting;  // spares on their way: their limit and program
    int busy_workers = 0;
    int busy_gui = 0;
};

pool& the_pool();

// A decoder taken from the pool: given back when the picture came, given up
// (ended) on every other way out, an exception's included.
class lease
{
public:
    explicit lease(process taken) : held(std::move(taken)) {}
    lease(const lease&) = delete;
    lease& operator=(const lease&) = delete;
    ~lease()
    {
        if (!settled)
            the_pool().give_up(held);
    }
    int socket() const { return held.socket; }
    pid_t pid() const { return held.pid; }
    void give_back()
    {
        settled = true;
        the_pool().give_back(held);
    }
    void give_up(int* status)
    {
        settled = true;
        the_pool().give_up(held, status);
    }

private:
    process held;
    bool settled = false;
};
}  // namespace zev::decoder::client_impl
