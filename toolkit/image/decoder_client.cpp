// Runs: a request sent to a decoder from the pool and its picture taken
// back in shared memory; and the client's settings.
#include "toolkit/image/decoder_client.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <utility>

#include <QStringList>
#include <QtGlobal>

#include "toolkit/core/console_lines.h"
#include "toolkit/core/process_state.h"
#include "toolkit/image/block_pool.h"
#include "toolkit/image/decoder_client_impl.h"
#include "toolkit/image/decoder_idle.h"
#include "toolkit/image/load.h"
#include "toolkit/image/memory_budget.h"
#include "toolkit/image/picture_header.h"

namespace zev::decoder
{
using namespace client_impl;

namespace
{
std::atomic<bool> here{false};
std::atomic<int> configured_cpu_seconds{0};
constexpr int default_cpu_seconds = 20;

std::mutex settings_mutex;
// Never destroyed: a load beside the caller, which nothing joins, may start
// a decoder while the program's static objects are being destroyed.
QString& configured_program = *new QString;

// Replies carry texts and a profile, never pixels.
constexpr std::size_t largest_reply = std::size_t(64) << 20;

// How long a readying of the next picture's memory waits for the decoder's
// answer once its own part is done: the decoder maps the memory and writes
// each of its pages, which on two busy cores of a virtual machine takes
// seconds.
constexpr std::chrono::seconds destination_answer_wait{10};

// The readying of the next picture's memory under way (ready_destination),
// and whether it was told to stop: the picture it readies for has come.
struct readying_state
{
    std::mutex mutex;
    std::condition_variable ended;
    const std::atomic<bool>* stop = nullptr;
    bool under_way = false;

    bool stopped_under_way() const { return under_way && stop != nullptr && stop->load(); }
};

readying_state& readying()
{
    static readying_state state;
    return state;
}

// Marks a readying under way for its whole call, the block and the decoder
// given back before it ends.
class readying_mark
{
public:
    explicit readying_mark(const std::atomic<bool>* stop)
    {
        std::lock_guard<std::mutex> lock(readying().mutex);
        readying().stop = stop;
        readying().under_way = true;
    }
    ~readying_mark()
    {
        {
            std::lock_guard<std::mutex> lock(readying().mutex);
            readying().stop = nullptr;
            readying().under_way = false;
        }
        readying().ended.notify_all();
    }
    readying_mark(const readying_mark&) = delete;
    readying_mark& operator=(const readying_mark&) = delete;
};

// Whether this thread's runs read the picture the memory ahead was
// readied for (takes_readied_memory).
thread_local bool reads_readied_picture = false;

// A run of the picture the memory was readied for that comes while a
// readying told to stop still waits for its decoder's answer waits for it
// to end, so that the run takes the decoder
// and the block it readied (the decoder's mapping and both processes' pages
// in place) instead of a decoder and memory of its own, whose pages would all
// be touched afresh. The readying's decoder answers within its own deadline;
// false when the GUI thread's wait was cancelled meanwhile.
bool wait_for_stopped_readying(gui_wait* waiting, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(readying().mutex);
    while (readying().stopped_under_way() && std::chrono::steady_clock::now() < deadline)
    {
        if (waiting == nullptr)
        {
            readying().ended.wait_until(lock, deadline);
            continue;
        }
        readying().ended.wait_for(lock, std::chrono::milliseconds(gui_slice_milliseconds));
        if (!readying().stopped_under_way())
            break;
        lock.unlock();
        if (!waiting->tick())
            return false;
        lock.lock();
    }
    return true;
}

enum class waited
{
    readable,
    timed_out,
    cancelled,
    stopped,  // the decoder was found stopped: it answers nothing
};

// How often a wait on a decoder looks whether it was stopped.
constexpr long long stopped_look_milliseconds = 100;

// Waits for the socket to be readable until the deadline, on the GUI thread
// with its events going on. Given the decoder's id, it ends as soon as that
// decoder is found stopped, in the middle of a picture as much as before it.
waited wait_readable(int socket, std::chrono::steady_clock::time_point deadline, gui_wait* waiting,
                     pid_t decoder = -1)
{
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return waited::timed_out;
        pollfd watched{socket, POLLIN, 0};
        long long slice = waiting != nullptr ? gui_slice_milliseconds : 60000;
        if (decoder > 0)
            slice = std::min(slice, stopped_look_milliseconds);
        const int ready = ::poll(&watched, 1, int(std::min<long long>(left, slice)));
        if (ready > 0)
            return waited::readable;
        if (ready < 0 && errno != EINTR)
            return waited::readable;  // the read that follows reports it
        if (ready == 0 && decoder > 0 && process_stopped(decoder))
            return waited::stopped;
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

// Reads a byte of every page of the block, 8 MiB at a time; false when stop
// was set first.
bool read_pages(const unsigned char* block, std::size_t length, const std::atomic<bool>* stop)
{
    constexpr std::size_t slice = std::size_t(8) << 20;
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t step = std::size_t(page > 0 ? page : 4096);
    unsigned char seen = 0;
    for (std::size_t start = 0; start < length; start += slice)
    {
        if (stop != nullptr && stop->load(std::memory_order_relaxed))
            return false;
        const std::size_t end = std::min(length, start + slice);
        for (std::size_t at = start; at < end; at += step)
            seen |= static_cast<const volatile unsigned char*>(block)[at];
    }
    static_cast<void>(seen);
    return true;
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

namespace
{
// What came of handing a request to one decoder.
struct exchange
{
    std::optional<reply> answer;  // the final reply, when one came
    waited outcome = waited::readable;
    bool unreadable = false;
    // Whether the decoder took the request: it said so, or it answered.
    bool taken = false;
};

// Sends the request to the decoder and takes its messages until the final
// reply: the decoder's word that it took the request, and its asks for
// memory for the pixels, mapped at mapping (length bytes, `delivered` of them
// the pixels').
exchange hand_over(const lease& decoder, const request& message, int sent_bytes,
                   std::chrono::steady_clock::time_point deadline, gui_wait* waiting, unsigned char*& mapping,
                   std::size_t& length, uint64_t& delivered)
{
    exchange made;
    bool broken = !send_message(decoder.socket(), encode(message), sent_bytes);
    int destinations = 0;
    while (!broken)
    {
        made.outcome = wait_readable(decoder.socket(), deadline, waiting, decoder.pid());
        if (made.outcome != waited::readable)
            break;
        int attached = -1;
        const std::optional<QByteArray> payload = receive_message(decoder.socket(), attached, largest_reply);
        if (attached >= 0)
            ::close(attached);  // the decoder sends no descriptors
        if (!payload)
            break;
        made.taken = true;
        if (is_taken(*payload))
            continue;
        made.answer = decode_reply(*payload);
        made.unreadable = !made.answer;
        if (!made.answer || !made.answer->needs_destination)
            break;
        // The decoder knows the size of the pixels: it decodes or copies them
        // into shared memory of ours. It may ask once more when they turn
        // out larger than it asked for before decoding.
        if (++destinations > most_pixel_memory_asks || made.answer->pixel_bytes == 0 ||
            made.answer->pixel_bytes > uint64_t(16) * std::max<uint64_t>(message.max_picture_pixels, 1))
        {
            made.answer.reset();
            made.unreadable = true;
            break;
        }
        if (mapping != nullptr)
            block_pool::give_back(std::exchange(mapping, nullptr));
        int descriptor = -1;
        delivered = made.answer->pixel_bytes;
        mapping = destination_block(std::size_t(made.answer->pixel_bytes), descriptor, length);
        made.answer.reset();
        if (mapping == nullptr || !send_message(decoder.socket(), QByteArray("pixels"), descriptor))
            break;
    }
    return made;
}

// Closes the memory file of a picture's bytes however the run ends.
struct closed_at_end
{
    int descriptor = -1;
    ~closed_at_end()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
};
}  // namespace

takes_readied_memory::takes_readied_memory() : before(reads_readied_picture)
{
    reads_readied_picture = true;
}

takes_readied_memory::~takes_readied_memory()
{
    reads_readied_picture = before;
}

bool ready_destination(std::size_t bytes, int seconds, const std::atomic<bool>* stop,
                       const std::function<void()>& meanwhile)
{
    // meanwhile runs once: while the decoder works, or on the way out. What
    // it readies is an aid: a failure of it ends nothing here.
    struct run_once
    {
        const std::function<void()>& work;
        bool done = false;
        void operator()() noexcept
        {
            if (std::exchange(done, true) || !work)
                return;
            try
            {
                work();
            }
            catch (...)
            {
            }
        }
        ~run_once() { (*this)(); }
    } others{meanwhile};
    // Its one caller (the readying of a step's memory) runs it on a pool
    // thread. On the window's thread it would hold the window: it waits for
    // a decoder and for its answer without letting the events go on, which
    // no wait of the window's thread may do. The memory is an aid the step
    // makes for itself when it is not readied, so the call gives false
    // there, and says so: a caller that comes here is a fault to be seen.
    if (on_gui_thread())
    {
        qWarning("The next picture's memory is not readied on the window's thread: it would hold the window.");
        return false;
    }
    const QString path = program();
    if (path.isEmpty() || bytes == 0)
        return false;
    const uint64_t pixels = max_picture_pixels.load();
    if (bytes > uint64_t(16) * std::max<uint64_t>(pixels, 1) || available_memory_for_images() / 2 < bytes)
        return false;
    // Declared before the block: the mark ends once the block is back.
    const readying_mark under_way(stop);
    int descriptor = -1;
    std::size_t length = 0;
    unsigned char* block = destination_block(bytes, descriptor, length);
    if (block == nullptr)
        return false;
    // The block goes back to the pool on every way out, readied or not.
    struct given_back
    {
        unsigned char* block;
        ~given_back() { block_pool::give_back(block); }
    } kept{block};
    if (stop != nullptr && stop->load())
        return false;
    bool cancelled = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::optional<process> taken = the_pool().take(pixels, path, nullptr, deadline, cancelled);
    if (!taken)
        return false;
    if (taken->pid < 0)
        return false;
    lease decoder(std::move(*taken));
    request message;
    message.kind = product::destination;
    message.name = QStringLiteral("the next picture's memory");
    message.max_picture_pixels = pixels;
    message.cpu_seconds = cpu_seconds_per_picture();
    bool answered = send_message(decoder.socket(), encode(message), descriptor);
    // The decoder works meanwhile. Its answer is waited for longer than a
    // decoder is: a decoder given up now would leave the step to map and
    // write fresh memory in a decoder of its own, the same work over again.
    auto answer_deadline = deadline;
    if (answered)
    {
        others();
        answer_deadline = std::max(deadline, std::chrono::steady_clock::now() + destination_answer_wait);
    }
    std::optional<reply> answer;
    while (answered && !answer)
    {
        answered = wait_readable(decoder.socket(), answer_deadline, nullptr) == waited::readable;
        int attached = -1;
        const std::optional<QByteArray> payload =
            answered ? receive_message(decoder.socket(), attached, largest_reply) : std::nullopt;
        if (attached >= 0)
            ::close(attached);
        answered = payload.has_value();
        if (answered && !is_taken(*payload))
        {
            answer = decode_reply(*payload);
            answered = answer && !answer->needs_destination;
        }
    }
    if (!answered || !answer->decoded)
    {
        // A decoder that did not answer as asked serves no picture.
        if (answered)
            decoder.give_back();
        else
            decoder.give_up(nullptr);
        return false;
    }
    decoder.give_back();
    // This process reads the pixels where the decoder put them: its pages are
    // mapped here and each is read once, since on a virtual machine whose host
    // keeps page tables of its own the first read of every page through a new
    // mapping costs tens of microseconds even when the page is mapped.
    ::madvise(block, length, MADV_POPULATE_READ);
    return read_pages(block, length, stop);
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

    // A bound on the whole load (waits_bound) ends this wait too, and says why.
    const auto bounded_by_load = [&message](std::chrono::steady_clock::time_point deadline) {
        return waits_bound::note_timed_out(message.name, deadline);
    };
    const auto take_deadline =
        waits_bound::bounded(std::chrono::steady_clock::now() + std::chrono::seconds(wall_seconds));
    closed_at_end sent_bytes;
    picture result;
    uint64_t delivered = 0;
    bool replaced_stopped = false;
    if (reads_readied_picture && !wait_for_stopped_readying(waiting, take_deadline))
    {
        failure = {load_error::cancelled, QStringLiteral("Cancelled.")};
        return std::nullopt;
    }
    for (;;)
    {
        bool cancelled = false;
        std::optional<process> taken =
            the_pool().take(message.max_picture_pixels, path, waiting, take_deadline, cancelled);
        if (!taken && !cancelled && bounded_by_load(take_deadline))
        {
            failure = {load_error::decoder_failed, waits_bound::current()->why()};
            return std::nullopt;
        }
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
        const bool kept = taken->kept;
        lease decoder(std::move(*taken));
        if (bytes != nullptr && sent_bytes.descriptor < 0)
        {
            sent_bytes.descriptor = bytes_file(*bytes);
            if (sent_bytes.descriptor < 0)
            {
                decoder.give_back();
                failure = {load_error::decoder_failed,
                           QStringLiteral("Its bytes could not be handed to the picture decoder.")};
                return std::nullopt;
            }
        }
        const auto deadline =
            waits_bound::bounded(std::chrono::steady_clock::now() + std::chrono::seconds(wall_seconds));
        const exchange done = hand_over(decoder, message, sent_bytes.descriptor, deadline, waiting, result.mapping,
                                        result.length, delivered);
        if (done.answer)
        {
            decoder.give_back();
            program_picture_done();
            result.header = *done.answer;
            break;
        }
        int status = 0;
        decoder.give_up(&status);
        // A decoder kept waiting that ended before it took the request (killed
        // from outside, say, after the pool saw it alive) never saw the
        // picture: the next one, a fresh one at the latest, is handed it.
        if (kept && !done.taken && done.outcome == waited::readable)
            continue;
        // One stopped at work (in the middle of the picture) answers nothing:
        // the picture goes to a fresh one, once, as a stopped kept one's does.
        if (done.outcome == waited::stopped && !replaced_stopped)
        {
            replaced_stopped = true;
            if (result.mapping != nullptr)
                block_pool::give_back(std::exchange(result.mapping, nullptr));
            delivered = 0;
            continue;
        }
        if (done.outcome == waited::cancelled)
            failure = {load_error::cancelled, QStringLiteral("Cancelled.")};
        else if (done.outcome == waited::timed_out && bounded_by_load(deadline))
            failure = {load_error::decoder_failed, waits_bound::current()->why()};
        else if (done.outcome == waited::timed_out)
            failure = {load_error::decoder_failed,
                       QStringLiteral("Its decoder took longer than %1 seconds and was ended.").arg(wall_seconds)};
        else if (done.outcome == waited::stopped)
            failure = {load_error::decoder_failed,
                       QStringLiteral("Its decoder was stopped before the picture was decoded, and was ended.")};
        else if (done.unreadable)
            failure = {load_error::decoder_failed,
                       QStringLiteral("Its decoder gave a reply that could not be read, and was ended.")};
        else
            failure = {load_error::decoder_failed,
                       QStringLiteral("Its decoder %1 before the picture was decoded.").arg(ending(status))};
        return std::nullopt;
    }
    const reply& answer = result.header;

    // What the decoder printed (the photo's colour profile, say) is its
    // debug lines; its errors always go on.
    if (debug_lines_printed())
    {
        std::cout.write(answer.out_text.constData(), answer.out_text.size());
        std::cout.flush();
    }
    std::cerr.write(answer.error_text.constData(), answer.error_text.size());
    std::cerr.flush();
    if (!answer.decoded)
    {
        // Empty when the decoder has written why; it always says something.
        failure = {answer.reason_kind == load_error::none ? load_error::decoder_failed : answer.reason_kind,
                   answer.reason};
        if (failure.sentence.isEmpty() && answer.error_text.trimmed().isEmpty())
            failure.sentence = QStringLiteral("Its decoder could not decode it and gave no reason.");
        // Its own words are the failure a caller tells (a run's summary, a
        // box): whole where it kept them, else as it printed them.
        if (failure.sentence.isEmpty() && !answer.printed_failure.isEmpty())
            keep_load_failure(answer.printed_failure);
        const QStringList lines = QString::fromUtf8(answer.error_text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (auto line = lines.crbegin();
             failure.sentence.isEmpty() && answer.printed_failure.isEmpty() && line != lines.crend(); ++line)
            if (line->startsWith(QLatin1String("Can't load ")))
            {
                keep_load_failure(*line);
                break;
            }
        return std::nullopt;
    }
    if (result.mapping == nullptr ||
        !plausible(answer, std::min<uint64_t>(delivered, result.length), message.max_picture_pixels))
    {
        failure = {load_error::decoder_failed,
                   QStringLiteral("Its decoder gave pixels that do not fit the picture it described.")};
        return std::nullopt;
    }
    return result;
}
}  // namespace zev::decoder
