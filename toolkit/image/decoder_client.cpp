#include "toolkit/image/decoder_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

#include <FreeImage.h>

#include "toolkit/image/block_pool.h"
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

// Replies carry texts and a profile, never pixels.
constexpr std::size_t largest_reply = std::size_t(64) << 20;
// Decoders running at once; a further call waits for one to be free.
constexpr int most_decoders = 3;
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

    process spawn(uint64_t pixels)
    {
        std::packaged_task<process()> task([pixels] { return start_process(pixels); });
        std::future<process> result = task.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::move(task));
        }
        wake.notify_one();
        return result.get();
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

    static process start_process(uint64_t pixels)
    {
        process made;
        const QByteArray path = QFile::encodeName(program());
        int pair[2];
        if (path.isEmpty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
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
        return made;
    }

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

void end_process(process& ended, int* status = nullptr)
{
    if (ended.socket >= 0)
        ::close(ended.socket);
    ended.socket = -1;
    if (ended.pid > 0)
    {
        ::kill(ended.pid, SIGKILL);
        int result = 0;
        while (::waitpid(ended.pid, &result, 0) < 0 && errno == EINTR)
        {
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

// The decoders that are running and free.
class pool
{
public:
    process take(uint64_t pixels)
    {
        std::unique_lock<std::mutex> lock(mutex);
        available.wait(lock, [this] { return !idle.empty() || running < most_decoders; });
        while (!idle.empty())
        {
            process found = idle.back();
            idle.pop_back();
            if (found.limit == memory_limit(pixels) && still_running(found))
                return found;
            // Ended while it waited (killed from outside, say), or made for
            // another size limit: replaced.
            --running;
            lock.unlock();
            end_process(found);
            lock.lock();
        }
        ++running;
        lock.unlock();
        process made = the_keeper().spawn(pixels);
        if (made.pid < 0)
            give_up(made);
        return made;
    }

    void give_back(process& kept)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            idle.push_back(kept);
        }
        available.notify_one();
    }

    // A decoder that failed or was never made: the next call starts a fresh one.
    void give_up(process& ended, int* status = nullptr)
    {
        end_process(ended, status);
        {
            std::lock_guard<std::mutex> lock(mutex);
            --running;
        }
        available.notify_one();
    }

private:
    std::mutex mutex;
    std::condition_variable available;
    std::vector<process> idle;
    int running = 0;
};

pool& the_pool()
{
    static pool* made = new pool;
    return *made;
}

// Waits for the socket to be readable until the deadline; false on time-out.
bool wait_readable(int socket, std::chrono::steady_clock::time_point deadline)
{
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd watched{socket, POLLIN, 0};
        const int ready = ::poll(&watched, 1, int(std::min<long long>(left, 60000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true;  // the read that follows reports it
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

// Whether the reply describes pixels that the mapping of `bytes` holds.
bool plausible(const reply& header, std::size_t bytes, uint64_t allowed_pixels)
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

void print_failure(const QString& name, const QString& failure)
{
    report_load_failure(QStringLiteral("Can't load %1. %2").arg(name, failure));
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

QString program()
{
    const QString named = qEnvironmentVariable("VELTRIM_DECODER");
    if (!named.isEmpty())
        return named;
    QString folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty())
        folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    const QString beside = folder + QStringLiteral("/veltrim-decoder");
#ifdef VELTRIM_BUILD_DECODER
    if (!QFileInfo::exists(beside))
        return QStringLiteral(VELTRIM_BUILD_DECODER);
#endif
    return beside;
}

int cpu_seconds_per_picture()
{
    bool valid = false;
    const int seconds = qEnvironmentVariableIntValue("VELTRIM_DECODER_CPU_SECONDS", &valid);
    return valid && seconds > 0 ? seconds : 20;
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

std::optional<picture> run(const request& message, const QByteArray* bytes, QString& failure)
{
    // Counted from here, so that loads starting meanwhile plan with less.
    const decoder_at_work at_work;
    pool& decoders = the_pool();
    process decoder = decoders.take(message.max_picture_pixels);
    if (decoder.pid < 0)
    {
        failure = QStringLiteral("The picture decoder %1 could not be started.").arg(program());
        return std::nullopt;
    }
    int sent_bytes = -1;
    if (bytes != nullptr)
    {
        sent_bytes = bytes_file(*bytes);
        if (sent_bytes < 0)
        {
            decoders.give_back(decoder);
            failure = QStringLiteral("Its bytes could not be handed to the picture decoder.");
            return std::nullopt;
        }
    }
    const bool sent = send_message(decoder.socket, encode(message), sent_bytes);
    if (sent_bytes >= 0)
        ::close(sent_bytes);

    const int cpu_seconds = message.cpu_seconds > 0 ? message.cpu_seconds : cpu_seconds_per_picture();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2 * cpu_seconds + 10);
    picture result;
    std::optional<reply> answer;
    bool timed_out = false;
    bool broken = !sent;
    while (!broken)
    {
        timed_out = !wait_readable(decoder.socket, deadline);
        if (timed_out)
            break;
        int attached = -1;
        const std::optional<QByteArray> payload = receive_message(decoder.socket, attached, largest_reply);
        if (attached >= 0)
            ::close(attached);  // the decoder sends no descriptors
        answer = payload ? decode_reply(*payload) : std::nullopt;
        if (!answer)
            break;
        if (!answer->needs_destination)
            break;
        // The decoder has the pixels: it copies them into shared memory of ours.
        if (result.mapping != nullptr || answer->pixel_bytes == 0 ||
            answer->pixel_bytes > uint64_t(16) * std::max<uint64_t>(message.max_picture_pixels, 1))
        {
            answer.reset();
            break;
        }
        int descriptor = -1;
        std::size_t length = 0;
        result.mapping = destination_block(std::size_t(answer->pixel_bytes), descriptor, length);
        result.length = length;
        answer.reset();
        if (result.mapping == nullptr || !send_message(decoder.socket, QByteArray("pixels"), descriptor))
            break;
    }
    if (!answer)
    {
        int status = 0;
        decoders.give_up(decoder, &status);
        if (timed_out)
            failure = QStringLiteral("Its decoder took longer than %1 seconds and was ended.").arg(2 * cpu_seconds + 10);
        else
            failure = QStringLiteral("Its decoder %1 before the picture was decoded.").arg(ending(status));
        return std::nullopt;
    }
    decoders.give_back(decoder);

    std::cout.write(answer->out_text.constData(), answer->out_text.size());
    std::cout.flush();
    std::cerr.write(answer->error_text.constData(), answer->error_text.size());
    std::cerr.flush();
    if (!answer->decoded)
    {
        failure = answer->reason;  // empty: the decoder has said why
        return std::nullopt;
    }
    result.header = *answer;
    if (result.mapping == nullptr || !plausible(result.header, result.length, message.max_picture_pixels))
    {
        failure = QStringLiteral("Its decoder gave pixels that do not fit the picture it described.");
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
    QString failure;
    std::optional<picture> decoded = run(message, bytes, failure);
    if (!decoded)
    {
        if (!failure.isEmpty())
            print_failure(name, failure);
        return true;
    }
    const reply& header = decoded->header;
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
    QString failure;
    std::optional<picture> decoded = run(message, bytes, failure);
    if (!decoded)
    {
        if (!failure.isEmpty())
            print_failure(name, failure);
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
    std::optional<picture> decoded = run(message, nullptr, failure);
    // The decoder words its own refusals whole; the rest follow "Can't load <path>. ".
    if (!decoded && !failure.startsWith(QLatin1String("Failed to load image ")) &&
        !failure.startsWith(QLatin1String("Can't load ")))
        failure = QStringLiteral("Can't load %1. %2").arg(path, failure);
    if (!decoded)
        return nullptr;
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
