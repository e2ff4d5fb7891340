#include "src/decoder/service.h"

#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <vector>

#include <QImage>

#include <FreeImage.h>

#include "toolkit/image/block_pool.h"
#include "toolkit/image/colour_transforms.h"
#include "toolkit/image/decode_destination.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/decoder_idle.h"
#include "toolkit/image/decoder_wire.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/load.h"
#include "toolkit/image/memory_budget.h"
#include "toolkit/image/picture_file.h"
#include "toolkit/image/picture_header.h"
#include "toolkit/image/png_planes.h"

namespace zev::decoder
{
namespace
{
// Requests hold a path and tags; their pictures travel as memory files.
constexpr std::size_t largest_request = std::size_t(64) << 20;

// What the decoding code prints goes back to the program with the reply.
class captured_streams
{
public:
    captured_streams() : out(std::cout.rdbuf(out_text.rdbuf())), error(std::cerr.rdbuf(error_text.rdbuf())) {}
    ~captured_streams()
    {
        std::cout.rdbuf(out);
        std::cerr.rdbuf(error);
    }
    void take(reply& answer)
    {
        answer.out_text = QByteArray::fromStdString(out_text.str());
        answer.error_text = QByteArray::fromStdString(error_text.str());
    }

private:
    std::ostringstream out_text;
    std::ostringstream error_text;
    std::streambuf* out;
    std::streambuf* error;
};

// The bytes of a memory file the program sent, mapped read-only.
class sent_bytes
{
public:
    explicit sent_bytes(int descriptor)
    {
        struct stat status
        {
        };
        if (descriptor >= 0 && ::fstat(descriptor, &status) == 0 && status.st_size > 0 &&
            status.st_size < std::numeric_limits<int>::max())
        {
            void* mapped = ::mmap(nullptr, std::size_t(status.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
            if (mapped != MAP_FAILED)
            {
                data = mapped;
                length = std::size_t(status.st_size);
            }
        }
    }
    ~sent_bytes()
    {
        if (data != nullptr)
            ::munmap(data, length);
    }
    QByteArray bytes() const
    {
        return data == nullptr ? QByteArray() : QByteArray::fromRawData(static_cast<const char*>(data), int(length));
    }

private:
    void* data = nullptr;
    std::size_t length = 0;
};

// The program's pixel blocks the last pictures went into, kept mapped: the
// program hands the same few blocks back picture after picture, and a block
// mapped afresh costs a page fault per page on the first write (shared pages
// are mapped read-only until written; on a virtual machine each such fault
// can cost tens of microseconds). Three: while the window reads the next
// photo, the photo it leaves still holds the block of the last photo, and
// the block it offers is the one before; between two photos a revisit's
// side file brings its planes in a block of their own, which takes a place
// too. Blocks of small pictures (the
// strip's tiles between two photos) are not worth keeping: each is mapped
// until the next picture's, and leaves the photos' blocks mapped.
struct destination_mapping
{
    dev_t device = 0;
    ino_t inode = 0;
    void* data = nullptr;
    std::size_t length = 0;
};
constexpr std::size_t kept_destination_count = 3;
std::vector<destination_mapping> kept_destinations;  // the most recently used last
destination_mapping small_destination;

void forget_small_destination()
{
    if (small_destination.data != nullptr)
        ::munmap(small_destination.data, small_destination.length);
    small_destination = destination_mapping();
}

void forget_destinations(std::size_t keeping = 0)
{
    forget_small_destination();
    while (kept_destinations.size() > keeping)
    {
        ::munmap(kept_destinations.front().data, kept_destinations.front().length);
        kept_destinations.erase(kept_destinations.begin());
    }
}

// The memory file mapped writable with its pages in place; null on failure.
// was_kept tells whether the mapping was one kept from an earlier picture
// (whose pages this process has written already).
void* map_destination(int descriptor, const struct stat& status, std::size_t bytes, bool* was_kept = nullptr)
{
    if (was_kept != nullptr)
        *was_kept = false;
    forget_small_destination();
    for (auto kept = kept_destinations.begin(); kept != kept_destinations.end(); ++kept)
    {
        if (kept->device != status.st_dev || kept->inode != status.st_ino)
            continue;
        const destination_mapping found = *kept;
        kept_destinations.erase(kept);
        if (found.length >= bytes)
        {
            kept_destinations.push_back(found);
            if (was_kept != nullptr)
                *was_kept = true;
            return found.data;
        }
        ::munmap(found.data, found.length);
        break;
    }
    const bool small = bytes < block_pool::image_bytes;
    if (!small)
        forget_destinations(kept_destination_count - 1);
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (mapped == MAP_FAILED)
    {
        // The address space may hold only the block in hand.
        forget_destinations();
        mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
    }
    // All page tables writable in one call; without it the copy faults them in.
    ::madvise(mapped, bytes, MADV_POPULATE_WRITE);
    const destination_mapping made{status.st_dev, status.st_ino, mapped, bytes};
    if (small)
        small_destination = made;
    else
        kept_destinations.push_back(made);
    return mapped;
}

// The program's memory file for the pixels of the picture in hand, asked
// for when their size is known: a JPEG photo asks before it is decoded and
// is decoded straight into it; other pictures ask when they are decoded.
class destination
{
public:
    explicit destination(int socket) : socket(socket) {}

    // The program's memory of at least bytes, mapped writable; null when the
    // program sent none, sent one too small or was asked twice already.
    unsigned char* ask(std::size_t bytes)
    {
        if (asked == most_pixel_memory_asks)
            return nullptr;
        ++asked;
        data = nullptr;
        length = 0;
        reply asking;
        asking.needs_destination = true;
        asking.pixel_bytes = bytes;
        if (!send_message(socket, encode(asking)))
            return nullptr;
        int descriptor = -1;
        if (!receive_message(socket, descriptor, 1024) || descriptor < 0)
            return nullptr;
        struct stat status
        {
        };
        if (::fstat(descriptor, &status) == 0 && uint64_t(status.st_size) >= bytes)
        {
            data = static_cast<unsigned char*>(map_destination(descriptor, status, bytes));
            length = data == nullptr ? 0 : bytes;
        }
        ::close(descriptor);
        return data;
    }

    // Puts the pixels into the program's memory, asking for it (again, when
    // the memory asked for before decoding is too small); pixels decoded
    // there already are not copied. False when the program's memory could
    // not be had.
    bool deliver(const unsigned char* first, std::size_t bytes)
    {
        if ((data == nullptr || length < bytes) && ask(bytes) == nullptr)
            return false;
        if (first != data)
            std::memcpy(data, first, bytes);
        return true;
    }

private:
    int socket;
    int asked = 0;
    unsigned char* data = nullptr;
    std::size_t length = 0;
};

// The memory file of the next picture, sent ahead of it: mapped and its pages
// brought in as a picture's (map_destination), then kept mapped for it.
bool keep_destination(int descriptor, const request& message, reply& answer)
{
    struct stat status
    {
    };
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || status.st_size <= 0 ||
        uint64_t(status.st_size) > uint64_t(16) * std::max<uint64_t>(message.max_picture_pixels, 1))
    {
        answer.reason_kind = load_error::decoder_failed;
        answer.reason = QStringLiteral("No memory file of a picture's size came with the request.");
        return false;
    }
    const std::size_t bytes = std::size_t(status.st_size);
    bool was_kept = false;
    auto* const mapped = static_cast<unsigned char*>(map_destination(descriptor, status, bytes, &was_kept));
    if (mapped == nullptr)
    {
        answer.reason_kind = load_error::too_large;
        answer.reason = QStringLiteral("The memory file could not be mapped.");
        return false;
    }
    // Its pages are mapped writable; each is written once too, since on a
    // virtual machine whose host keeps page tables of its own the first write
    // of every page through a new mapping costs tens of microseconds even
    // when the page is mapped. A mapping kept from an earlier picture had
    // its pages written then. The memory holds no picture yet.
    const long page = ::sysconf(_SC_PAGESIZE);
    for (std::size_t at = 0; !was_kept && at < bytes; at += std::size_t(page > 0 ? page : 4096))
        mapped[at] = 0;
    answer.pixel_bytes = bytes;
    return true;
}

void limit_processor_time(int seconds)
{
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    rlimit limit{};
    ::getrlimit(RLIMIT_CPU, &limit);
    limit.rlim_cur = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1 + (seconds > 0 ? seconds : 60));
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
        limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_CPU, &limit);
}

bool decode_photo(destination& pixels, const request& message, const QByteArray& bytes, reply& answer)
{
    // The mapping stays until the next picture's, after this image is gone.
    const decode_destination::lent into_program([&pixels](std::size_t bytes) { return pixels.ask(bytes); });
    image_freeimage image;
    if (message.path.isEmpty())
        image.loadFromData(bytes, message.tags);
    else
        image.load(message.path, message.tags, &answer.source);
    if (!image.is_valid())
        return false;
    answer.width = image.width();
    answer.height = image.height();
    answer.bits_per_pixel = image.bits_per_pixel();
    answer.pixel_type = FreeImage_GetImageType(image.bitmap());
    answer.pitch = image.pitch();
    const FIICCPROFILE* profile = image.icc_profile_data();
    if (profile != nullptr && profile->data != nullptr && profile->size > 0)
        answer.icc_profile = QByteArray(static_cast<const char*>(profile->data), int(profile->size));
    return pixels.deliver(image.bits(), std::size_t(answer.pitch) * std::size_t(answer.height));
}

bool decode_qimage(destination& pixels, const request& message, const QByteArray& bytes, reply& answer)
{
    QImage image = message.path.isEmpty() ? read_qimage(bytes, message.name) : read_qimage(message.path);
    if (image.isNull())
        return false;
    // Colour tables stay here: the program gets plain pixels.
    if (image.format() <= QImage::Format_Indexed8)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return false;
    answer.width = image.width();
    answer.height = image.height();
    answer.bits_per_pixel = image.depth();
    answer.pixel_type = int(image.format());
    answer.pitch = int(image.bytesPerLine());
    return pixels.deliver(image.constBits(), std::size_t(image.sizeInBytes()));
}

bool decode_planes(destination& pixels, const request& message, const QByteArray& bytes, reply& answer)
{
    // The same check as Qt's readers pass (read_qimage), in the same words.
    const QString refusal = picture_refusal(bytes);
    if (!refusal.isEmpty())
    {
        std::cerr << "Can't load " << message.name.toStdString() << ". " << refusal.toStdString() << std::endl;
        return false;
    }
    return read_png_planes(bytes, [&](int width, int height, int count, unsigned char** planes) {
        const std::size_t plane_bytes = std::size_t(width) * std::size_t(height);
        unsigned char* first = pixels.ask(plane_bytes * std::size_t(count));
        if (first == nullptr)
            return false;
        for (int i = 0; i < count; ++i)
            planes[i] = first + std::size_t(i) * plane_bytes;
        answer.width = width;
        answer.height = height;
        answer.bits_per_pixel = 8;
        answer.pixel_type = count;
        answer.pitch = width;
        return true;
    });
}

// FreeImage's own bitmap at 32 bits, bottom row first, as the
// machine-learning task has always read its photo.
bool decode_bitmap32(destination& pixels, const request& message, reply& answer)
{
    const auto failed = [&](load_error kind, const QString& why) {
        answer.reason_kind = kind;
        answer.reason = why;
        return false;
    };
    const QString unreadable = QStringLiteral("the file cannot be read or its format is unknown");
    QByteArray bytes;
    load_refusal refusal;
    if (!read_picture_file(message.path, bytes, refusal))
        return failed(refusal.kind, refusal.kind == load_error::missing ? unreadable : refusal.sentence);
    image_freeimage::initialise_libraries();
    auto* data = reinterpret_cast<BYTE*>(bytes.data());
    FIMEMORY* memory = FreeImage_OpenMemory(data, DWORD(bytes.size()));
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
    FreeImage_CloseMemory(memory);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return failed(load_error::unknown_format, unreadable);
    const QString too_large = picture_refusal(data, std::size_t(bytes.size()), format);
    if (!too_large.isEmpty())
        return failed(load_error::too_large, too_large);
    image_freeimage::clear_last_library_message();
    memory = FreeImage_OpenMemory(data, DWORD(bytes.size()));
    FIBITMAP* bitmap = FreeImage_LoadFromMemory(format, memory, 0);
    FreeImage_CloseMemory(memory);
    const QString cut_short = bitmap == nullptr ? QString()
                                                : rows_refusal(format, FreeImage_GetWidth(bitmap),
                                                               FreeImage_GetHeight(bitmap), FreeImage_GetBPP(bitmap),
                                                               std::size_t(bytes.size()));
    bytes.clear();
    if (!cut_short.isEmpty())
    {
        FreeImage_Unload(bitmap);
        return failed(load_error::undecodable, cut_short);
    }
    if (bitmap != nullptr && FreeImage_GetBPP(bitmap) != 32)
    {
        FIBITMAP* converted = FreeImage_ConvertTo32Bits(bitmap);
        if (converted != nullptr)
            FreeImage_CloneMetadata(converted, bitmap);
        const FIICCPROFILE* profile = FreeImage_GetICCProfile(bitmap);
        if (converted != nullptr && profile != nullptr && profile->data != nullptr && profile->size > 0)
            FreeImage_CreateICCProfile(converted, profile->data, long(profile->size));
        FreeImage_Unload(bitmap);
        bitmap = converted;
    }
    if (bitmap == nullptr || FreeImage_GetImageType(bitmap) != FIT_BITMAP)
    {
        if (bitmap != nullptr)
            FreeImage_Unload(bitmap);
        return failed(load_error::undecodable, image_freeimage::last_library_message());
    }
    answer.width = int(FreeImage_GetWidth(bitmap));
    answer.height = int(FreeImage_GetHeight(bitmap));
    answer.bits_per_pixel = 32;
    answer.pixel_type = FIT_BITMAP;
    answer.pitch = int(FreeImage_GetPitch(bitmap));
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(bitmap);
    if (profile != nullptr && profile->data != nullptr && profile->size > 0)
        answer.icc_profile = QByteArray(static_cast<const char*>(profile->data), int(profile->size));
    const bool delivered =
        pixels.deliver(FreeImage_GetBits(bitmap), std::size_t(answer.pitch) * std::size_t(answer.height));
    FreeImage_Unload(bitmap);
    return delivered;
}
}  // namespace

int serve(int socket)
{
    set_decodes_here(true);
    image_freeimage::initialise_libraries();
    idle_memory kept;
    for (;;)
    {
        // Idle: the memory kept for the next picture goes back when the
        // machine runs short or no picture has come for long.
        pollfd watched{socket, POLLIN, 0};
        while (::poll(&watched, 1, int(idle_memory::look_interval.count())) == 0)
        {
            if (kept.gives_back(idle_memory::clock::now(), physical_memory(), available_memory_for_images()))
            {
                forget_destinations();
                block_pool::release_cached();
                ::malloc_trim(0);
            }
        }
        int attached = -1;
        const std::optional<QByteArray> payload = receive_message(socket, attached, largest_request);
        if (!payload)
            return 0;
        const std::optional<request> message = decode_request(*payload);
        if (!message)
        {
            if (attached >= 0)
                ::close(attached);
            return 1;
        }
        if (!send_message(socket, encode_taken()))
        {
            if (attached >= 0)
                ::close(attached);
            return 0;
        }
        limit_processor_time(message->cpu_seconds);
        max_picture_pixels = message->max_picture_pixels;
        d50_fallback_profile = message->d50_fallback_profile;
        // The header check weighs pictures against the program's memory, not
        // the decoder's; between pictures the machine's figure counts again.
        const uint64_t available = message->available_memory;
        const available_memory_source machine = set_available_memory_source([available] { return available; });
        const work_scope work({message->work_bytes_per_pixel, message->work_fixed_bytes});

        reply answer;
        if (message->kind == product::destination)
        {
            answer.decoded = keep_destination(attached, *message, answer);
            if (attached >= 0)
                ::close(attached);
        }
        else
        {
            const sent_bytes source(attached);
            if (attached >= 0)
                ::close(attached);
            captured_streams streams;
            destination pixels(socket);
            try
            {
                switch (message->kind)
                {
                case product::photo: answer.decoded = decode_photo(pixels, *message, source.bytes(), answer); break;
                case product::qimage: answer.decoded = decode_qimage(pixels, *message, source.bytes(), answer); break;
                case product::bitmap32: answer.decoded = decode_bitmap32(pixels, *message, answer); break;
                case product::planes: answer.decoded = decode_planes(pixels, *message, source.bytes(), answer); break;
                case product::destination: break;
                }
            }
            catch (const std::bad_alloc&)
            {
                std::cerr << "Can't load " << message->name.toStdString()
                          << ". It needs more memory than a picture of the allowed size may take." << std::endl;
                answer.decoded = false;
                answer.reason_kind = load_error::too_large;
            }
            catch (...)
            {
                std::cerr << "Can't load " << message->name.toStdString() << ". Its decoder failed." << std::endl;
                answer.decoded = false;
                answer.reason_kind = load_error::decoder_failed;
            }
            streams.take(answer);
        }
        set_available_memory_source(machine);
        if (!send_message(socket, encode(answer)))
            return 0;
        // A colour transform given up on still burns processor time, which
        // would count against the next picture's limit: a fresh decoder
        // serves it instead. Ended at once: the build's thread must not meet
        // the static objects being destroyed.
        if (colour_transforms::builds_given_up_running())
            ::_exit(0);
        kept.picture_done(idle_memory::clock::now());
    }
}
}  // namespace zev::decoder
