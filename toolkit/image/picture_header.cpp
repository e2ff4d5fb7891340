#include "toolkit/image/picture_header.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <iostream>
#include <optional>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <FreeImage.h>

#include "toolkit/core/regular_file.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/load.h"
#include "toolkit/image/memory_budget.h"
#include "toolkit/image/picture_file.h"
#include "toolkit/image/picture_header_impl.h"
#include "toolkit/image/picture_layout.h"
#include "toolkit/image/tiff_page.h"

namespace zev
{
std::atomic<uint64_t> max_picture_pixels{default_max_picture_pixels};

namespace
{
// Products and sums of header numbers, which a hostile file can make as large
// as it likes: at the top they stay at the largest value.
uint64_t saturating_product(std::initializer_list<uint64_t> factors)
{
    uint64_t product = 1;
    for (uint64_t factor : factors)
        if (__builtin_mul_overflow(product, factor, &product))
            return UINT64_MAX;
    return product;
}

uint64_t saturating_sum(std::initializer_list<uint64_t> terms)
{
    uint64_t sum = 0;
    for (uint64_t term : terms)
        if (__builtin_add_overflow(sum, term, &sum))
            return UINT64_MAX;
    return sum;
}

// What a file's header says of the picture: its size, the decoded bitmap's
// type and depth, what the decoder needs besides, and the fewest bytes a
// file of that size holds (0: the format cannot tell).
struct picture_header
{
    uint64_t width = 0;
    uint64_t height = 0;
    unsigned bits_per_pixel = 0;
    FREE_IMAGE_TYPE type = FIT_BITMAP;
    uint64_t decoder_bytes = 0;
    uint64_t least_file_bytes = 0;
    // Scans of a progressive JPEG, counted up to one past the limit.
    unsigned scans = 0;
};

// Each scan of a progressive JPEG is a pass over the whole picture: a file of
// tens of thousands of tiny scans holds a decoder for minutes. libjpeg-turbo's
// own tools stop at a few hundred to a thousand.
constexpr unsigned most_jpeg_scans = 1000;

// Counts the scans from `at` (just behind the frame header) to the end of the
// image, stopping one past the limit.
unsigned count_jpeg_scans(const unsigned char* data, std::size_t size, std::size_t at)
{
    unsigned scans = 0;
    while (at + 4 <= size && scans <= most_jpeg_scans)
    {
        if (data[at] != 0xFF)
        {
            ++at;  // entropy-coded bytes
            continue;
        }
        const unsigned marker = data[at + 1];
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
        {
            at += marker == 0xFF ? 1 : 2;  // stuffed byte, fill byte or restart marker
            continue;
        }
        if (marker == 0xD9)
            break;
        const std::size_t length = std::size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2)
            break;
        if (marker == 0xDA)
            ++scans;
        at += 2 + length;
    }
    return scans;
}

// Bytes per pixel of the working layout a decoded bitmap of this type and
// depth is brought to by the FreeImage load.
uint64_t loaded_bytes_per_pixel(FREE_IMAGE_TYPE type, unsigned bits_per_pixel)
{
    switch (type)
    {
    case FIT_BITMAP:
    case FIT_UINT32:
    case FIT_FLOAT:
    case FIT_DOUBLE:
        return 4;
    case FIT_UINT16:
    case FIT_RGB16:
    case FIT_RGBF:
    case FIT_RGBAF:
    case FIT_RGBA16:
        return 8;
    default:
        return (bits_per_pixel + 7) / 8;
    }
}

uint64_t row_bytes(uint64_t width, uint64_t bits_per_pixel)
{
    return (saturating_product({width, bits_per_pixel}) + 7) / 8;
}

// The frame header of a JPEG file. FreeImage's own header-only load starts the
// decompressor, which for a progressive file fills the coefficients of the
// whole picture: exactly what the check must not do.
bool read_jpeg_header(const unsigned char* data, std::size_t size, picture_header& header)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    std::size_t at = 2;
    while (at + 4 <= size)
    {
        if (data[at] != 0xFF)
            return false;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at + 3 > size)
            return false;
        const unsigned marker = data[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // no segment follows
        if (marker == 0xD9 || marker == 0xDA)
            return false;  // the image ends or its data begins without a frame header
        const std::size_t length = std::size_t(data[at]) << 8 | data[at + 1];
        if (length < 2 || at + length > size)
            return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
        {
            if (length < 8)
                return false;
            header.height = std::size_t(data[at + 3]) << 8 | data[at + 4];
            header.width = std::size_t(data[at + 5]) << 8 | data[at + 6];
            const unsigned components = data[at + 7];
            header.bits_per_pixel = components == 1 ? 8 : 24;
            // Progressive files keep 2-byte coefficients of every sample until the last scan.
            const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            header.decoder_bytes = progressive ? saturating_product({header.width, header.height, components, 2}) : 0;
            if (progressive)
                header.scans = count_jpeg_scans(data, size, at + length);
            // A height of 0 is given later in the data: the header alone cannot tell.
            return header.height > 0;
        }
        at += length;
    }
    return false;
}

// The first page of a TIFF file (the page that is loaded): an uncompressed
// picture needs all its rows in strips or tiles of the file.
uint64_t least_tiff_bytes(const unsigned char* data, std::size_t size)
{
    const read_at read = [data, size](uint64_t offset, uint64_t length) {
        if (offset >= size)
            return QByteArray();
        return QByteArray::fromRawData(reinterpret_cast<const char*>(data) + offset,
                                       int(std::min<uint64_t>(length, size - offset)));
    };
    // Its size and samples alone: the fewest bytes depend on nothing else.
    const std::optional<tiff_page> page = read_tiff_page(read, size, tiff_walk::numbers);
    return page && page->refusal.isEmpty() ? least_tiff_file_bytes(*page) : 0;
}

bool read_header(FREE_IMAGE_FORMAT format, const unsigned char* data, std::size_t size, picture_header& header)
{
    if (format == FIF_JPEG)
        return read_jpeg_header(data, size, header);
    if (format == FIF_RAW)
    {
        // The camera RAW decoder reads a header without developing the photo.
        format = static_cast<FREE_IMAGE_FORMAT>(camera_raw_decoder_format.load());
        if (format == FIF_RAW)
            return false;  // FreeImage's own decoder develops the photo even for a header
    }
    claimed_size claimed;
    if (read_fixed_header(format, data, size, claimed))
    {
        header.width = claimed.width;
        header.height = claimed.height;
        header.bits_per_pixel = claimed.bits_per_pixel;
        header.type = claimed.bits_per_pixel == 128 ? FIT_RGBAF : claimed.bits_per_pixel == 96 ? FIT_RGBF : FIT_BITMAP;
        header.least_file_bytes = claimed.least_file_bytes;
        return true;
    }
    if (!FreeImage_FIFSupportsReading(format) || !FreeImage_FIFSupportsNoPixels(format))
        return false;
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
    FIBITMAP* bitmap = FreeImage_LoadFromMemory(format, memory, FIF_LOAD_NOPIXELS);
    FreeImage_CloseMemory(memory);
    if (bitmap == nullptr)
        return false;
    header.width = FreeImage_GetWidth(bitmap);
    header.height = FreeImage_GetHeight(bitmap);
    header.bits_per_pixel = FreeImage_GetBPP(bitmap);
    header.type = FreeImage_GetImageType(bitmap);
    FreeImage_Unload(bitmap);
    if (format == FIF_TIFF)
        header.least_file_bytes = least_tiff_bytes(data, size);
    return true;
}


QString short_file_refusal(uint64_t width, uint64_t height, std::size_t file_bytes)
{
    return QStringLiteral("Its header claims a picture of %1 x %2 pixels, more than its %3 bytes can hold.")
        .arg(width)
        .arg(height)
        .arg(file_bytes);
}

load_refusal refusal_for(const picture_header& header, std::size_t file_bytes)
{
    if (header.scans > most_jpeg_scans)
        return {load_error::too_large,
                QStringLiteral("Its progressive picture has more than %1 scans.").arg(most_jpeg_scans)};
    const QString too_many_pixels = pixel_count_refusal(header.width, header.height);
    if (!too_many_pixels.isEmpty())
        return {load_error::too_large, too_many_pixels};
    if (header.least_file_bytes > file_bytes)
        return {load_error::undecodable, short_file_refusal(header.width, header.height, file_bytes)};

    // The decoded bitmap and the converted one live together while it is
    // converted; the program then makes its own copies of the picture and
    // does its work on it.
    const uint64_t decoded = saturating_product({(row_bytes(header.width, header.bits_per_pixel) + 3) / 4 * 4,
                                                 header.height});
    const uint64_t loaded =
        saturating_product({header.width, header.height, loaded_bytes_per_pixel(header.type, header.bits_per_pixel)});
    const uint64_t available = available_memory_for_images();
    if (available != 0)
    {
        const uint64_t copies = picture_work_bytes(current_picture_work(), header.width, header.height);
        const uint64_t needed = saturating_sum({header.decoder_bytes, decoded, loaded, copies});
        if (needed > available)
            return {load_error::too_large, memory_refusal(header.width, header.height, needed, available)};
    }
    // A picture the memory holds whose decode passes the address-space
    // limit in force (one a shell set for the program) would only fail in
    // the middle: it is refused before, saying which limit.
    const uint64_t in_force = address_space_in_force();
    const uint64_t decode_peak = saturating_sum({decoder_own_address_space, header.decoder_bytes, decoded, loaded});
    if (in_force != std::numeric_limits<uint64_t>::max() && decode_peak > in_force)
        return {load_error::too_large, address_space_refusal(header.width, header.height, decode_peak, in_force)};
    return {};
}
}  // namespace

QString pixel_count_refusal(uint64_t width, uint64_t height)
{
    const uint64_t allowed = max_picture_pixels.load();
    if (saturating_product({width, height}) <= allowed)
        return {};
    return QStringLiteral("Its picture of %1 x %2 pixels is larger than the %3 pixels a picture may have.")
        .arg(width)
        .arg(height)
        .arg(allowed);
}

QString picture_refusal(const unsigned char* data, std::size_t size, int freeimage_format)
{
    if (data == nullptr || size == 0)
        return {};
    image_freeimage::initialise_libraries();
    FREE_IMAGE_FORMAT format = static_cast<FREE_IMAGE_FORMAT>(freeimage_format);
    if (freeimage_format == -1)
    {
        FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
        format = FreeImage_GetFileTypeFromMemory(memory, 0);
        FreeImage_CloseMemory(memory);
    }
    picture_header header;
    if (format == FIF_UNKNOWN || !read_header(format, data, size, header))
        return {};
    return refusal_for(header, size).sentence;
}

load_refusal claim_refusal(const picture_claim& claim, uint64_t file_bytes)
{
    picture_header header;
    header.width = claim.width;
    header.height = claim.height;
    header.bits_per_pixel = claim.bits_per_pixel;
    header.type = static_cast<FREE_IMAGE_TYPE>(claim.freeimage_type);
    header.least_file_bytes = claim.least_file_bytes;
    const std::size_t bytes = std::size_t(std::min<uint64_t>(file_bytes, std::numeric_limits<std::size_t>::max()));
    return refusal_for(header, bytes);
}

QString rows_refusal(int freeimage_format, uint64_t width, uint64_t height, unsigned bits_per_pixel,
                     std::size_t file_bytes)
{
    switch (freeimage_format)
    {
    case FIF_WBMP:
    case FIF_PBMRAW:
    case FIF_PGMRAW:
    case FIF_PPMRAW:
        break;
    default:
        return {};
    }
    if (saturating_product({row_bytes(width, bits_per_pixel), height}) <= file_bytes)
        return {};
    return short_file_refusal(width, height, file_bytes);
}

QString picture_refusal(const QByteArray& bytes)
{
    return picture_refusal(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
}

QImage read_qimage(const QString& path)
{
    QImage decoded;
    if (decoder::load_qimage(decoded, path, nullptr, path))
        return decoded;
    // Opening a FIFO or a device would wait for ever; a special file that
    // claims no size is read no further than a picture can be long.
    QByteArray bytes;
    load_refusal unreadable;
    if (!is_regular_file(path))
        return QImage();
    if (!read_picture_file(path, bytes, unreadable))
    {
        // A file that cannot be read gives a null image without a word; one too long is refused aloud.
        if (unreadable.kind != load_error::missing)
            std::cerr << "Can't load " << path.toStdString() << ". " << unreadable.sentence.toStdString() << std::endl;
        return QImage();
    }
    return read_qimage(bytes, path);
}

QImage read_qimage(const QByteArray& bytes, const QString& name)
{
    if (bytes.isEmpty())
        return QImage();
    QImage decoded;
    if (decoder::load_qimage(decoded, QString(), &bytes, name))
        return decoded;
    QString refusal = picture_refusal(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The name's suffix is tried first, as Qt does for files; the contents decide otherwise.
    QImageReader reader(&buffer, QFileInfo(name).suffix().toLower().toLatin1());
    // Formats FreeImage does not tell from their contents (WBMP, TGA) are
    // judged as the reader Qt chose; any other still tells Qt its size first.
    if (refusal.isEmpty() && reader.canRead())
    {
        const QByteArray qt_format = reader.format();
        if (qt_format == "wbmp" || qt_format == "tga")
            refusal = picture_refusal(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                      std::size_t(bytes.size()), qt_format == "wbmp" ? FIF_WBMP : FIF_TARGA);
        const QSize size = reader.size();
        if (refusal.isEmpty() && size.isValid())
            refusal = pixel_count_refusal(uint64_t(size.width()), uint64_t(size.height()));
    }
    if (!refusal.isEmpty())
    {
        std::cerr << "Can't load " << name.toStdString() << ". " << refusal.toStdString() << std::endl;
        return QImage();
    }
    return reader.read();
}

picture_file_need picture_file_needs(const QByteArray& head, const QString& name)
{
    // Read here, by the caller's thread, without a decoder: a decoder's
    // header read goes through every chunk before the pixels (a PNG's
    // compressed texts inflated), which is the decoder process's to do.
    const auto* data = reinterpret_cast<const unsigned char*>(head.constData());
    const std::size_t size = std::size_t(head.size());
    picture_file_need need;
    const auto with_room = [](uint64_t most) { return most == 0 ? 0 : saturating_sum({most, picture_metadata_room}); };
    static const unsigned char png_start[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (size >= sizeof png_start + 10 && std::memcmp(data, png_start, sizeof png_start) == 0)
    {
        // Its filtered rows, deflate's stored blocks and its chunks' own
        // overhead, and the metadata chunks a PNG's read keeps.
        const auto word = [data](std::size_t at) {
            return uint64_t(data[at]) << 24 | uint64_t(data[at + 1]) << 16 | uint64_t(data[at + 2]) << 8 | data[at + 3];
        };
        const unsigned colour_type = data[25];
        const uint64_t channels = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
        const uint64_t rows = saturating_product(
            {saturating_sum({row_bytes(word(16), saturating_product({data[24], channels})), 1}), word(20)});
        need.format = FIF_PNG;
        need.pixels = saturating_product({word(16), word(20)});
        need.bytes = with_room(saturating_sum({rows, rows / 8, uint64_t(1) << 20, most_png_metadata_bytes,
                                               most_png_profile_bytes}));
        return need;
    }
    picture_header header;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8)
    {
        need.format = FIF_JPEG;
        if (read_jpeg_header(data, size, header))
        {
            // Entropy-coded data with its own tables, scan after scan, can
            // pass the picture's rows several times: the widest layout's 16
            // bytes a pixel.
            need.pixels = saturating_product({header.width, header.height});
            need.bytes = max_picture_file_bytes(need.pixels);
        }
        return need;
    }
    if (size < 16)
        return need;
    image_freeimage::initialise_libraries();
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
    need.format = FreeImage_GetFileTypeFromMemory(memory, 0);
    FreeImage_CloseMemory(memory);
    // Formats FreeImage does not tell from their contents (WBMP, CUT,
    // cursors) are decoded as their name says.
    if (need.format == FIF_UNKNOWN && !name.isEmpty())
        need.format = FreeImage_GetFIFFromFilename(name.toUtf8().constData());
    claimed_size claimed;
    if (need.format == FIF_UNKNOWN || need.format == FIF_TIFF || need.format == FIF_RAW ||
        !read_fixed_header(need.format, data, size, claimed))
        return need;
    need.pixels = saturating_product({claimed.width, claimed.height});
    need.bytes = with_room(claimed.most_picture_bytes);
    return need;
}

uint64_t most_file_bytes_of_format(int freeimage_format)
{
    if (freeimage_format == FIF_UNKNOWN)
        return std::numeric_limits<uint64_t>::max();
    return saturating_sum(
        {saturating_product({max_picture_pixels.load(), most_bytes_per_pixel(freeimage_format)}), picture_metadata_room});
}

QSize jpeg_frame_size(const QByteArray& head)
{
    picture_header header;
    if (!read_jpeg_header(reinterpret_cast<const unsigned char*>(head.constData()), std::size_t(head.size()), header))
        return QSize();
    return QSize(int(header.width), int(header.height));
}
}  // namespace zev
