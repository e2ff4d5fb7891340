#include "src/decoder/service.h"

#include <malloc.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

#include <QImage>

#include <FreeImage.h>

#include "toolkit/core/descriptor_io.h"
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

// The program's memory file for the pixels of the picture in hand, asked
// for when their size is known: a JPEG photo asks before it is decoded and
// is written into it a band of rows at a time as it is decoded; other
// pictures ask when they are decoded. The decoder maps none of it: the
// kernel copies what it writes, through no mapping of this process, so no
// page of the program's memory faults here nor counts in this process's
// memory.
class destination
{
public:
    explicit destination(int socket) : socket(socket) {}
    ~destination() { forget(); }
    destination(const destination&) = delete;
    destination& operator=(const destination&) = delete;

    // The descriptor of the program's memory file of at least bytes: the one
    // asked for already when it is large enough, else asked for; -1 when the
    // program sent none, sent one too small or was asked twice already.
    int ask(std::size_t bytes)
    {
        if (file >= 0 && length >= bytes)
            return file;
        if (asked == most_pixel_memory_asks)
            return -1;
        ++asked;
        forget();
        reply asking;
        asking.needs_destination = true;
        asking.pixel_bytes = bytes;
        if (!send_message(socket, encode(asking)))
            return -1;
        int descriptor = -1;
        if (!receive_message(socket, descriptor, 1024) || descriptor < 0)
            return -1;
        struct stat status
        {
        };
        if (::fstat(descriptor, &status) != 0 || uint64_t(status.st_size) < bytes)
        {
            ::close(descriptor);
            return -1;
        }
        file = descriptor;
        length = bytes;
        return file;
    }

    // Whether the program's memory holds bytes written as the picture was
    // decoded (a photo decoded in bands).
    bool holds(std::size_t bytes) const { return file >= 0 && length >= bytes; }

    // Writes the pixels into the program's memory, asking for it (again,
    // when the memory asked for before decoding is too small). False when
    // the program's memory could not be had or written.
    bool deliver(const unsigned char* first, std::size_t bytes)
    {
        const int into = ask(bytes);
        return into >= 0 && zev::write_all_at(into, first, bytes, 0);
    }

private:
    void forget()
    {
        if (file >= 0)
            ::close(file);
        file = -1;
        length = 0;
    }

    int socket;
    int asked = 0;
    int file = -1;
    std::size_t length = 0;
};

// Gives the memory file its pages without mapping it; zeros written where
// the file system allocates no range. False when neither could be done.
bool allocate_pages(int descriptor, std::size_t bytes)
{
    int result = -1;
    do
        result = ::fallocate(descriptor, 0, 0, off_t(bytes));
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    const std::vector<unsigned char> zeros(std::min<std::size_t>(bytes, std::size_t(1) << 20), 0);
    for (std::size_t at = 0; at < bytes; at += zeros.size())
        if (!zev::write_all_at(descriptor, zeros.data(), std::min(zeros.size(), bytes - at), at))
            return false;
    return true;
}

// The memory file of the next picture, sent ahead of it: its pages are
// allocated here, beside the program, so that neither the picture's writes
// nor the program's first reads wait for them. The memory holds no picture
// yet.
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
    if (!allocate_pages(descriptor, bytes))
    {
        answer.reason_kind = load_error::too_large;
        answer.reason = QStringLiteral("The memory file's pages could not be allocated.");
        return false;
    }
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
    // A JPEG's rows go to the program's file as they are decoded.
    const decode_destination::written_to into_program([&pixels](std::size_t bytes) { return pixels.ask(bytes); });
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
    const std::size_t pixel_bytes = std::size_t(answer.pitch) * std::size_t(answer.height);
    // A bitmap without pixels is the header of one whose rows were written.
    if (image.bits() == nullptr)
        return pixels.holds(pixel_bytes);
    return pixels.deliver(image.bits(), pixel_bytes);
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
    // The planes' rows go to the program's file a band at a time, each plane
    // after the one before, written by a thread beside the decoding. The
    // reader fills the band it is given, copied into the writer's next band.
    std::size_t plane_bytes = 0;
    std::size_t band_plane_bytes = 0;
    int planes_count = 0;
    std::vector<unsigned char> band;
    std::unique_ptr<decode_destination::band_writer> writer;
    const auto places = [&](int width, int height, int band_rows, int count, unsigned char** planes) {
        plane_bytes = std::size_t(width) * std::size_t(height);
        const int file = pixels.ask(plane_bytes * std::size_t(count));
        if (file < 0)
            return false;
        band_plane_bytes = std::size_t(width) * std::size_t(band_rows);
        planes_count = count;
        band.resize(band_plane_bytes * std::size_t(count));
        writer = std::make_unique<decode_destination::band_writer>(file, band.size());
        for (int i = 0; i < count; ++i)
            planes[i] = band.data() + std::size_t(i) * band_plane_bytes;
        answer.width = width;
        answer.height = height;
        answer.bits_per_pixel = 8;
        answer.pixel_type = count;
        answer.pitch = width;
        return true;
    };
    const auto band_done = [&](int first_row, int rows) {
        unsigned char* written = writer->band();
        if (written == nullptr)
            return false;
        const std::size_t offset = std::size_t(first_row) * std::size_t(answer.width);
        const std::size_t length = std::size_t(rows) * std::size_t(answer.width);
        decode_destination::band_writer::piece pieces[3];
        for (int i = 0; i < planes_count; ++i)
        {
            const std::size_t at = std::size_t(i) * band_plane_bytes;
            std::memcpy(written + at, band.data() + at, length);
            pieces[i] = {at, length, std::size_t(i) * plane_bytes + offset};
        }
        writer->write(written, pieces, planes_count);
        return true;
    };
    const bool read = read_png_planes_in_bands(bytes, places, band_done);
    return writer != nullptr && writer->finish() && read;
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
            forget_load_failure();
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
            if (!answer.decoded && answer.reason.isEmpty())
                answer.printed_failure = last_load_failure();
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
        // A heap left with more free than a picture of this size reuses is
        // trimmed once the picture is answered (every free page it can).
        const uint64_t picture_bytes = uint64_t(std::max(answer.width, 0)) * uint64_t(std::max(answer.height, 0)) *
                                       uint64_t(std::max(answer.bits_per_pixel / 8, 1));
        if (idle_memory::gives_back_after_picture(::mallinfo2().fordblks, picture_bytes))
            ::malloc_trim(std::size_t(std::min<uint64_t>(idle_memory::kept_after_picture(picture_bytes), SIZE_MAX)));
        kept.picture_done(idle_memory::clock::now());
    }
}
}  // namespace zev::decoder
