#include "toolkit/image/decoder_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <FreeImage.h>

#include "toolkit/image/block_pool.h"
#include "toolkit/image/decoder_idle.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/load.h"
#include "toolkit/image/picture_file.h"
#include "toolkit/image/memory_budget.h"
#include "toolkit/image/picture_header.h"

namespace zev::decoder
{
namespace
{
std::atomic<bool> here{false};
std::atomic<int> configured_cpu_seconds{0};
constexpr int default_cpu_seconds = 20;

std::mutex settings_mutex;
QString configured_program;
wait_display_maker configured_display;

// Replies carry texts and a profile, never pixels.
constexpr std::size_t largest_reply = std::size_t(64) << 20;
// Decoders at work at once for threads other than the GUI thread; a further
// call waits for one to be free. One more is kept for the GUI thread, and
// one besides for a picture the events processed during its wait ask for.
constexpr int most_worker_decoders = 2;
constexpr int most_gui_decoders = 2;
// Decoders kept waiting for the next picture.
constexpr std::size_t most_idle_decoders = 3;
// How long the GUI thread waits before it processes its events (an ordinary
// picture comes sooner, and no event runs inside its load), and before it
// shows the wait display.
constexpr auto events_after = std::chrono::milliseconds(100);
constexpr auto display_after = std::chrono::seconds(1);
// Address space of the decoder itself: its libraries, stacks and heaps.
constexpr uint64_t own_address_space = uint64_t(1) << 30;
// Bytes per allowed pixel a decode may hold at its peak: the decoded bitmap
// (up to four float samples), the working copy and the shared pixels, and a
// decoder's own buffers besides.
constexpr uint64_t bytes_per_pixel_at_peak = 48;

struct process
{
    pid_t pid = -1;
    int socket = -1;
    uint64_t limit = 0;  // its address-space limit
    QString program;
    bool for_gui = false;  // counted among the GUI thread's decoders while at work
};

// Forks are made from one long-lived thread: a decoder is told to end when
// the thread that started it ends (PR_SET_PDEATHSIG follows the thread), and
// callers may be pool threads that come and go.
class keeper
{
public:
    keeper()
    {
        std::thread([this] { work(); }).detach();
    }

    process spawn(uint64_t pixels, const QString& program)
    {
        std::packaged_task<process()> task([pixels, program] { return start_process(pixels, program); });
        std::future<process> result = task.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::move(task));
        }
        wake.notify_one();
        return result.get();
    }

    // Runs work on the keeper's thread; returns at once.
    void start(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.emplace_back([work = std::move(work)] {
                work();
                return process();
            });
        }
        wake.notify_one();
    }

private:
    void work()
    {
        for (;;)
        {
            std::packaged_task<process()> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return !jobs.empty(); });
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

public:
    // Starts a decoder; pid -1 when it could not be started. On the
    // keeper's thread only.
    static process start_process(uint64_t pixels, const QString& program)
    {
        process made;
        const QByteArray path = QFile::encodeName(program);
        const QFileInfo file(program);
        int pair[2];
        if (path.isEmpty() || !file.isFile() || !file.isExecutable() ||
            ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return made;
        const pid_t parent = ::getpid();
        const std::string parent_text = std::to_string(parent);
        const std::string socket_text = "3";
        std::vector<char*> arguments = {const_cast<char*>(path.constData()), const_cast<char*>("--socket"),
                                        const_cast<char*>(socket_text.c_str()), const_cast<char*>("--parent"),
                                        const_cast<char*>(parent_text.c_str()), nullptr};
        const uint64_t limit = memory_limit(pixels);
        rlimit address_space{};
        address_space.rlim_cur = address_space.rlim_max =
            limit >= uint64_t(RLIM_INFINITY) ? RLIM_INFINITY : rlim_t(limit);
        const rlimit no_core{0, 0};

        const pid_t child = ::fork();
        if (child == 0)
        {
            // Only calls that are safe between fork and exec in a threaded program.
            sigset_t none;
            sigemptyset(&none);
            ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            // A group of its own: a terminal's Ctrl+C reaches only the program.
            ::setpgid(0, 0);
            ::setrlimit(RLIMIT_AS, &address_space);
            ::setrlimit(RLIMIT_CORE, &no_core);
            if (pair[1] == 3)
                ::fcntl(3, F_SETFD, 0);
            else if (::dup2(pair[1], 3) != 3)
                ::_exit(127);
            ::execv(arguments[0], arguments.data());
            ::_exit(127);
        }
        ::close(pair[1]);
        if (child < 0)
        {
            ::close(pair[0]);
            return made;
        }
        made.pid = child;
        made.socket = pair[0];
        made.limit = limit;
        made.program = program;
        return made;
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<process()>> jobs;
};

keeper& the_keeper()
{
    static keeper* made = new keeper;  // never destroyed: its thread outlives static objects
    return *made;
}

// How a decoder ended, as the end of a sentence.
QString ending(int status)
{
    if (WIFSIGNALED(status))
    {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU)
            return QStringLiteral("took more than %1 seconds of processor time").arg(cpu_seconds_per_picture());
        return QStringLiteral("ended with signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(::strsignal(signal)));
    }
    if (WIFEXITED(status))
        return QStringLiteral("ended with code %1").arg(WEXITSTATUS(status));
    return QStringLiteral("ended");
}

// How long ending a decoder waits for it to go: one that ended by itself
// or was killed while it computed is gone at once; one caught in a read
// from a stalled disk lives on until that read returns.
constexpr int reaping_milliseconds = 250;

// Whether the process has ended within the time, reaped with its status.
bool reaped_within(pid_t pid, int& status, int milliseconds)
{
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR)
    {
    }
    if (ended != 0)
        return true;  // reaped, or not ours to reap (nothing is left to wait for)
    // A descriptor of the process becomes readable when it has ended.
    const int descriptor = int(::syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0)
        return false;
    pollfd watched{descriptor, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int ready = 0;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        ready = ::poll(&watched, 1, int(std::max<long long>(left, 0)));
        if (ready >= 0 || errno != EINTR)
            break;
    }
    ::close(descriptor);
    if (ready <= 0)
        return false;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR)
    {
    }
    return ended != 0;
}

// Kills the decoder; it is reaped here when it goes within a short time,
// else by a thread of its own once it has gone, so that no caller waits
// on a stalled disk. Its status is known only when it was reaped here.
void end_process(process& ended, int* status = nullptr)
{
    if (ended.socket >= 0)
        ::close(ended.socket);
    ended.socket = -1;
    if (ended.pid > 0)
    {
        ::kill(ended.pid, SIGKILL);
        int result = 0;
        if (!reaped_within(ended.pid, result, reaping_milliseconds))
        {
            std::cerr << "The picture decoder " << ended.pid
                      << " did not end within a moment of being killed (a read from a stalled disk, say); "
                         "it is left to end on its own."
                      << std::endl;
            std::thread([pid = ended.pid] {
                int ignored = 0;
                while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR)
                {
                }
            }).detach();
            result = -1;  // told as "ended"
        }
        if (status != nullptr)
            *status = result;
    }
    ended.pid = -1;
}

// Whether a decoder that waits in the pool is still there. One that ended is
// reaped here, so that ending it later kills no process of the same number.
bool still_running(process& waiting)
{
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(waiting.pid, &status, WNOHANG)) < 0 && errno == EINTR)
    {
    }
    if (ended == 0)
        return true;
    waiting.pid = -1;
    return false;
}

bool on_gui_thread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

// The GUI thread's side of a wait: its events go on meanwhile (user input
// held, unless the wait display takes it), and after about a second the wait
// display shows.
class gui_wait
{
public:
    explicit gui_wait(QString name) : name(std::move(name)), started(std::chrono::steady_clock::now()) {}

    // Processes the events that came; false once the user has cancelled.
    bool tick()
    {
        const auto waited = std::chrono::steady_clock::now() - started;
        if (display == nullptr && !asked && waited >= display_after)
        {
            asked = true;
            wait_display_maker maker;
            {
                std::lock_guard<std::mutex> lock(settings_mutex);
                maker = configured_display;
            }
            if (maker)
                display = maker(name);
        }
        if (display != nullptr &&
            !display->update(int(std::chrono::duration_cast<std::chrono::seconds>(waited).count())))
            return false;
        if (waited < events_after)
            return true;
        QCoreApplication::processEvents(display != nullptr && display->takes_input()
                                            ? QEventLoop::AllEvents
                                            : QEventLoop::ExcludeUserInputEvents,
                                        10);
        return true;
    }

private:
    const QString name;
    const std::chrono::steady_clock::time_point started;
    std::unique_ptr<wait_display> display;
    bool asked = false;
};

// How often the GUI thread looks at its events while it waits.
constexpr int gui_slice_milliseconds = 10;

// The decoders that are running and free.
class pool
{
public:
    // A decoder for the calling thread; nothing when none became free before
    // the deadline or the GUI thread's wait was cancelled (`cancelled`).
    // A decoder that could not be started comes back with pid -1.
    std::optional<process> take(uint64_t pixels, const QString& program, gui_wait* waiting,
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

    void give_back(process& kept)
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

    // Starts a decoder on the keeper's thread and keeps it waiting, unless
    // one for these pixels and this program waits or starts already; one
    // made for others makes room when too many wait. Returns at once.
    void add_spare(uint64_t pixels, const QString& program)
    {
        process replaced;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const uint64_t limit = memory_limit(pixels);
            const auto fits = [&](const process& waiting) {
                return waiting.limit == limit && waiting.program == program;
            };
            if (spares_starting > 0 || std::any_of(idle.begin(), idle.end(), fits))
                return;
            if (idle.size() >= most_idle_decoders)
            {
                replaced = idle.front();
                idle.erase(idle.begin());
            }
            ++spares_starting;
        }
        end_process(replaced);
        the_keeper().start([this, pixels, program] {
            process made = keeper::start_process(pixels, program);
            process surplus;
            {
                std::lock_guard<std::mutex> lock(mutex);
                --spares_starting;
                if (made.pid > 0 && idle.size() < most_idle_decoders)
                    idle.push_back(made);
                else
                    surplus = made;
            }
            end_process(surplus);
            available.notify_all();
        });
    }

    // A decoder that failed or was never made: the next call starts a fresh one.
    void give_up(process& ended, int* status = nullptr)
    {
        end_process(ended, status);
        {
            std::lock_guard<std::mutex> lock(mutex);
            --(ended.for_gui ? busy_gui : busy_workers);
        }
        available.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable available;
    std::vector<process> idle;
    std::size_t spares_starting = 0;
    int busy_workers = 0;
    int busy_gui = 0;
};

pool& the_pool()
{
    static pool* made = new pool;
    return *made;
}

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

enum class waited
{
    readable,
    timed_out,
    cancelled,
};

// Waits for the socket to be readable until the deadline, on the GUI thread
// with its events going on.
waited wait_readable(int socket, std::chrono::steady_clock::time_point deadline, gui_wait* waiting)
{
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return waited::timed_out;
        pollfd watched{socket, POLLIN, 0};
        const long long slice = waiting != nullptr ? gui_slice_milliseconds : 60000;
        const int ready = ::poll(&watched, 1, int(std::min<long long>(left, slice)));
        if (ready > 0)
            return waited::readable;
        if (ready < 0 && errno != EINTR)
            return waited::readable;  // the read that follows reports it
        if (waiting != nullptr && !waiting->tick())
            return waited::cancelled;
    }
}

int bytes_file(const QByteArray& bytes)
{
    const int descriptor = create_memory_file("veltrim-picture-bytes", std::size_t(bytes.size()));
    if (descriptor < 0)
        return -1;
    const char* data = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0)
    {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            ::close(descriptor);
            return -1;
        }
        data += written;
        left -= std::size_t(written);
    }
    return descriptor;
}

// A shared block of at least `bytes` for the decoder to copy pixels into: a
// kept one when the pool has one (its pages exist already), else a new
// memory file, adopted by the pool. Null on failure.
unsigned char* destination_block(std::size_t bytes, int& descriptor, std::size_t& length)
{
    unsigned char* block = block_pool::take_shared(bytes, descriptor, length);
    if (block != nullptr)
        return block;
    const long page = ::sysconf(_SC_PAGESIZE);
    length = (bytes + std::size_t(page) - 1) / std::size_t(page) * std::size_t(page);
    descriptor = create_memory_file("veltrim-decoded-pixels", length);
    if (descriptor < 0)
        return nullptr;
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (mapped == MAP_FAILED || !block_pool::adopt_mapping(static_cast<unsigned char*>(mapped), length, descriptor))
    {
        if (mapped != MAP_FAILED)
            ::munmap(mapped, length);
        ::close(descriptor);
        return nullptr;
    }
    return static_cast<unsigned char*>(mapped);
}

// Whether the reply describes pixels that the `bytes` the decoder copied
// hold: rows of the width fit the pitch, and pitch times height the bytes.
bool plausible(const reply& header, uint64_t bytes, uint64_t allowed_pixels)
{
    if (header.width <= 0 || header.height <= 0 || header.bits_per_pixel <= 0 || header.bits_per_pixel > 128 ||
        header.pitch <= 0)
        return false;
    if (uint64_t(header.width) * uint64_t(header.height) > allowed_pixels)
        return false;
    if (uint64_t(header.width) * uint64_t(header.bits_per_pixel) > uint64_t(header.pitch) * 8)
        return false;
    return uint64_t(header.pitch) * uint64_t(header.height) <= bytes;
}

// The working layouts a photo comes in (load_freeimage.cpp): 32-bit colour,
// 64-bit colour words, and signed or complex samples kept as they are.
bool photo_layout(const reply& header)
{
    switch (header.pixel_type)
    {
    case FIT_BITMAP: return header.bits_per_pixel == 32;
    case FIT_RGBA16: return header.bits_per_pixel == 64;
    case FIT_INT16: return header.bits_per_pixel == 16;
    case FIT_INT32: return header.bits_per_pixel == 32;
    case FIT_COMPLEX: return header.bits_per_pixel == 128;
    default: return false;
    }
}

void print_failure(const QString& name, const QString& failure)
{
    report_load_failure(QStringLiteral("Can't load %1. %2").arg(name, failure));
}

// The machine-learning task has always told a file that its decoder library
// could not read in the library's words; every other failure follows
// "Can't load <path>. ".
QString bitmap32_failure(const QString& path, const load_refusal& refusal)
{
    switch (refusal.kind)
    {
    case load_error::missing:
    case load_error::unknown_format:
    case load_error::undecodable:
        return QStringLiteral("Failed to load image '%1': '%2'.").arg(path, refusal.sentence);
    default:
        return QStringLiteral("Can't load %1. %2")
            .arg(path, refusal.sentence.isEmpty() ? QStringLiteral("Its decoder could not decode it.")
                                                  : refusal.sentence);
    }
}

bool is_resource(const QString& path)
{
    return path.startsWith(QLatin1Char(':'));
}
}  // namespace

bool decodes_here()
{
    return here.load();
}

void set_decodes_here(bool value)
{
    here = value;
}

void set_program(const QString& path)
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    configured_program = path;
}

QString program()
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    return configured_program;
}

void start_spare()
{
    const QString path = program();
    if (!path.isEmpty())
        the_pool().add_spare(max_picture_pixels.load(), path);
}

work_wait wait_for_work(const QString& name, std::chrono::steady_clock::time_point deadline,
                        const std::function<bool(std::chrono::milliseconds slice)>& ready)
{
    std::optional<gui_wait> gui;
    if (on_gui_thread())
        gui.emplace(name);
    for (;;)
    {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return ready(std::chrono::milliseconds(0)) ? work_wait::done : work_wait::timed_out;
        auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1);
        if (gui)
            slice = std::min(slice, std::chrono::milliseconds(gui_slice_milliseconds));
        if (ready(slice))
            return work_wait::done;
        if (gui && !gui->tick())
            return work_wait::cancelled;
    }
}

int set_cpu_seconds_per_picture(int seconds)
{
    configured_cpu_seconds = std::clamp(seconds, 0, most_cpu_seconds_per_picture);
    return cpu_seconds_per_picture();
}

int cpu_seconds_per_picture()
{
    const int seconds = configured_cpu_seconds.load();
    return seconds > 0 ? seconds : default_cpu_seconds;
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
    struct shared_state
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    const auto state = std::make_shared<shared_state>();
    std::thread([state, work = std::move(work)] {
        work();
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->changed.notify_all();
    }).detach();
    const work_wait outcome =
        wait_for_work(name, std::chrono::steady_clock::now() + std::chrono::seconds(std::max(seconds, 0)),
                      [&state](std::chrono::milliseconds slice) {
                          std::unique_lock<std::mutex> lock(state->mutex);
                          return state->changed.wait_for(lock, slice, [&] { return state->done; });
                      });
    if (cancelled != nullptr)
        *cancelled = outcome == work_wait::cancelled;
    return outcome == work_wait::done;
}

wait_display_maker set_wait_display(wait_display_maker maker)
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    std::swap(configured_display, maker);
    return maker;
}

uint64_t memory_limit(uint64_t pixels)
{
    // Never more than the machine has: a decoder asking for more would only
    // push the window out of memory.
    const uint64_t physical = physical_memory();
    const uint64_t machine_limit = physical == 0 ? std::numeric_limits<uint64_t>::max()
                                                 : own_address_space + physical / 4 * 3;
    uint64_t limit = 0;
    const uint64_t file_bytes = max_picture_file_bytes(pixels);
    if (__builtin_mul_overflow(pixels, bytes_per_pixel_at_peak, &limit) ||
        __builtin_add_overflow(limit, own_address_space, &limit) || __builtin_add_overflow(limit, file_bytes, &limit))
        return machine_limit;
    return std::min(limit, machine_limit);
}

picture::picture(picture&& other) noexcept
    : header(std::move(other.header)),
      mapping(std::exchange(other.mapping, nullptr)),
      length(std::exchange(other.length, 0))
{
}

picture& picture::operator=(picture&& other) noexcept
{
    if (this != &other)
    {
        if (mapping != nullptr)
            block_pool::give_back(mapping);
        header = std::move(other.header);
        mapping = std::exchange(other.mapping, nullptr);
        length = std::exchange(other.length, 0);
    }
    return *this;
}

picture::~picture()
{
    if (mapping != nullptr)
        block_pool::give_back(mapping);
}

unsigned char* picture::take_pixels()
{
    return std::exchange(mapping, nullptr);
}

std::optional<picture> run(const request& message, const QByteArray* bytes, load_refusal& failure)
{
    // Counted from here, so that loads starting meanwhile plan with less.
    const decoder_at_work at_work;
    const int cpu_seconds = message.cpu_seconds > 0 ? message.cpu_seconds : cpu_seconds_per_picture();
    const int wall_seconds = 2 * cpu_seconds + 10;
    const QString path = program();
    if (path.isEmpty())
    {
        failure = {load_error::decoder_failed, QStringLiteral("No picture decoder was named.")};
        return std::nullopt;
    }
    std::optional<gui_wait> gui;
    if (on_gui_thread())
        gui.emplace(message.name);
    gui_wait* const waiting = gui ? &*gui : nullptr;

    bool cancelled = false;
    std::optional<process> taken =
        the_pool().take(message.max_picture_pixels, path, waiting,
                        std::chrono::steady_clock::now() + std::chrono::seconds(wall_seconds), cancelled);
    if (!taken)
    {
        failure = cancelled ? load_refusal{load_error::cancelled, QStringLiteral("Cancelled.")}
                            : load_refusal{load_error::decoder_failed,
                                           QStringLiteral("The picture decoders stayed busy for %1 seconds.")
                                               .arg(wall_seconds)};
        return std::nullopt;
    }
    if (taken->pid < 0)
    {
        failure = {load_error::decoder_failed,
                   QStringLiteral("The picture decoder %1 could not be started.").arg(path)};
        return std::nullopt;
    }
    lease decoder(std::move(*taken));
    int sent_bytes = -1;
    if (bytes != nullptr)
    {
        sent_bytes = bytes_file(*bytes);
        if (sent_bytes < 0)
        {
            decoder.give_back();
            failure = {load_error::decoder_failed,
                       QStringLiteral("Its bytes could not be handed to the picture decoder.")};
            return std::nullopt;
        }
    }
    const bool sent = send_message(decoder.socket(), encode(message), sent_bytes);
    if (sent_bytes >= 0)
        ::close(sent_bytes);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wall_seconds);
    picture result;
    uint64_t delivered = 0;
    std::optional<reply> answer;
    waited outcome = waited::readable;
    bool unreadable = false;
    bool broken = !sent;
    int destinations = 0;
    while (!broken)
    {
        outcome = wait_readable(decoder.socket(), deadline, waiting);
        if (outcome != waited::readable)
            break;
        int attached = -1;
        const std::optional<QByteArray> payload = receive_message(decoder.socket(), attached, largest_reply);
        if (attached >= 0)
            ::close(attached);  // the decoder sends no descriptors
        answer = payload ? decode_reply(*payload) : std::nullopt;
        unreadable = payload && !answer;
        if (!answer)
            break;
        if (!answer->needs_destination)
            break;
        // The decoder knows the size of the pixels: it decodes or copies them
        // into shared memory of ours. It may ask once more when they turn
        // out larger than it asked for before decoding.
        if (++destinations > most_pixel_memory_asks || answer->pixel_bytes == 0 ||
            answer->pixel_bytes > uint64_t(16) * std::max<uint64_t>(message.max_picture_pixels, 1))
        {
            answer.reset();
            unreadable = true;
            break;
        }
        if (result.mapping != nullptr)
            block_pool::give_back(std::exchange(result.mapping, nullptr));
        int descriptor = -1;
        std::size_t length = 0;
        delivered = answer->pixel_bytes;
        result.mapping = destination_block(std::size_t(answer->pixel_bytes), descriptor, length);
        result.length = length;
        answer.reset();
        if (result.mapping == nullptr || !send_message(decoder.socket(), QByteArray("pixels"), descriptor))
            break;
    }
    if (!answer)
    {
        int status = 0;
        decoder.give_up(&status);
        if (outcome == waited::cancelled)
            failure = {load_error::cancelled, QStringLiteral("Cancelled.")};
        else if (outcome == waited::timed_out)
            failure = {load_error::decoder_failed,
                       QStringLiteral("Its decoder took longer than %1 seconds and was ended.").arg(wall_seconds)};
        else if (unreadable)
            failure = {load_error::decoder_failed,
                       QStringLiteral("Its decoder gave a reply that could not be read, and was ended.")};
        else
            failure = {load_error::decoder_failed,
                       QStringLiteral("Its decoder %1 before the picture was decoded.").arg(ending(status))};
        return std::nullopt;
    }
    decoder.give_back();
    program_picture_done();

    std::cout.write(answer->out_text.constData(), answer->out_text.size());
    std::cout.flush();
    std::cerr.write(answer->error_text.constData(), answer->error_text.size());
    std::cerr.flush();
    if (!answer->decoded)
    {
        // Empty when the decoder has written why; it always says something.
        failure = {answer->reason_kind == load_error::none ? load_error::decoder_failed : answer->reason_kind,
                   answer->reason};
        if (failure.sentence.isEmpty() && answer->error_text.trimmed().isEmpty())
            failure.sentence = QStringLiteral("Its decoder could not decode it and gave no reason.");
        // Its own words are the failure a caller tells (a run's summary).
        const QStringList lines = QString::fromUtf8(answer->error_text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (auto line = lines.crbegin(); failure.sentence.isEmpty() && line != lines.crend(); ++line)
            if (line->startsWith(QLatin1String("Can't load ")))
            {
                keep_load_failure(*line);
                break;
            }
        return std::nullopt;
    }
    result.header = *answer;
    if (result.mapping == nullptr || !plausible(result.header, std::min<uint64_t>(delivered, result.length),
                                                message.max_picture_pixels))
    {
        failure = {load_error::decoder_failed,
                   QStringLiteral("Its decoder gave pixels that do not fit the picture it described.")};
        return std::nullopt;
    }
    return result;
}

namespace
{
request request_for(product kind, const QString& path, const QString& name)
{
    request message;
    message.kind = kind;
    message.path = path;
    message.name = name;
    message.d50_fallback_profile = d50_fallback_profile;
    message.max_picture_pixels = max_picture_pixels.load();
    message.available_memory = memory_for_next_load();
    message.cpu_seconds = cpu_seconds_per_picture();
    return message;
}
}  // namespace

bool load_photo(image_freeimage& image, const QString& path, const QByteArray* bytes, const exif_tag_map& tags)
{
    if (decodes_here() || (bytes == nullptr && is_resource(path)))
        return false;
    image = image_freeimage();
    const QString name = bytes == nullptr ? path : QStringLiteral("image");
    request message = request_for(product::photo, bytes == nullptr ? path : QString(), name);
    message.tags = tags;
    load_refusal failure;
    std::optional<picture> decoded = run(message, bytes, failure);
    if (!decoded)
    {
        if (!failure.sentence.isEmpty())
            print_failure(name, failure.sentence);
        return true;
    }
    const reply& header = decoded->header;
    if (!photo_layout(header))
    {
        print_failure(name, QStringLiteral("Its decoder gave pixels of an unknown layout."));
        return true;
    }
    const bool colour = header.pixel_type == FIT_BITMAP && header.bits_per_pixel == 32;
    unsigned char* pixels = decoded->pixels();
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBitsEx(
        FALSE, pixels, FREE_IMAGE_TYPE(header.pixel_type), header.width, header.height, header.pitch,
        unsigned(header.bits_per_pixel), colour ? FI_RGBA_RED_MASK : 0, colour ? FI_RGBA_GREEN_MASK : 0,
        colour ? FI_RGBA_BLUE_MASK : 0, FALSE);
    if (bitmap == nullptr)
    {
        print_failure(name, QStringLiteral("Its decoded pixels could not be taken over."));
        return true;
    }
    decoded->take_pixels();
    image = image_freeimage::adopt(bitmap, pixels);
    FIICCPROFILE record{};
    record.data = const_cast<char*>(header.icc_profile.constData());
    record.size = DWORD(header.icc_profile.size());
    image.set_icc_profile(header.icc_profile.isEmpty() ? nullptr : &record);
    return true;
}

bool load_qimage(QImage& image, const QString& path, const QByteArray* bytes, const QString& name)
{
    if (decodes_here() || (bytes == nullptr && is_resource(path)))
        return false;
    image = QImage();
    const request message = request_for(product::qimage, bytes == nullptr ? path : QString(), name);
    load_refusal failure;
    std::optional<picture> decoded = run(message, bytes, failure);
    if (!decoded)
    {
        if (!failure.sentence.isEmpty())
            print_failure(name, failure.sentence);
        return true;
    }
    const reply& header = decoded->header;
    const auto format = QImage::Format(header.pixel_type);
    if (format <= QImage::Format_Indexed8 || format >= QImage::NImageFormats ||
        QImage::toPixelFormat(format).bitsPerPixel() != uint(header.bits_per_pixel))
    {
        print_failure(name, QStringLiteral("Its decoder gave pixels of an unknown layout."));
        return true;
    }
    unsigned char* pixels = decoded->take_pixels();
    image = QImage(
        pixels, header.width, header.height, header.pitch, format,
        [](void* block) { block_pool::give_back(block); }, pixels);
    if (image.isNull())
        block_pool::give_back(pixels);
    return true;
}

FIBITMAP* load_bitmap32(const QString& path, QString& failure)
{
    const request message = request_for(product::bitmap32, path, path);
    load_refusal refusal;
    std::optional<picture> decoded = run(message, nullptr, refusal);
    if (!decoded)
    {
        failure = bitmap32_failure(path, refusal);
        return nullptr;
    }
    const reply& header = decoded->header;
    if (header.pixel_type != FIT_BITMAP || header.bits_per_pixel != 32)
    {
        failure = QStringLiteral("Can't load %1. Its decoder gave pixels of an unknown layout.").arg(path);
        return nullptr;
    }
    FIBITMAP* bitmap =
        FreeImage_ConvertFromRawBitsEx(TRUE, decoded->pixels(), FIT_BITMAP, header.width, header.height, header.pitch,
                                       32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
    if (bitmap == nullptr)
    {
        failure = QStringLiteral("Can't load %1. Its pixels could not be allocated.").arg(path);
        return nullptr;
    }
    if (!header.icc_profile.isEmpty())
        FreeImage_CreateICCProfile(bitmap, const_cast<char*>(header.icc_profile.constData()),
                                   long(header.icc_profile.size()));
    return bitmap;
}
}  // namespace zev::decoder
