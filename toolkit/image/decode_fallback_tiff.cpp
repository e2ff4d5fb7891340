// TIFF pictures FreeImage refuses, read through libtiff's RGBA reader from
// the bytes in memory.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <tiffio.h>

#include "toolkit/image/decode_fallback_impl.h"
#include "toolkit/image/load.h"
#include "toolkit/image/picture_header.h"

namespace zev::decode_fallback
{
namespace
{
// Decodes a TIFF held in memory into a 32-bit FreeImage bitmap. libtiff pulls the bytes through
// callbacks that share one memory_stream, whose position the reads and seeks move. decode_tiff
// checks the claimed size against the limits and the file's length before it allocates, has
// libtiff fill the bitmap, then reorders the channels in place and attaches the ICC profile. A
// null return leaves refusal untouched unless a size check failed.
struct memory_stream
{
    const unsigned char* data;
    toff_t size;
    toff_t position;
};

tsize_t read_bytes(thandle_t handle, tdata_t buffer, tsize_t count)
{
    auto* stream = static_cast<memory_stream*>(handle);
    const toff_t left = stream->position < stream->size ? stream->size - stream->position : 0;
    // A read near the end is cut short: with 100 bytes and position 90, a count of 16 gives 10. At
    // or past the end it gives 0.
    const toff_t taken = std::min<toff_t>(left, toff_t(count < 0 ? 0 : count));
    std::memcpy(buffer, stream->data + stream->position, taken);
    stream->position += taken;
    return tsize_t(taken);
}

tsize_t write_bytes(thandle_t, tdata_t, tsize_t)
{
    return -1;
}

toff_t seek(thandle_t handle, toff_t offset, int whence)
{
    auto* stream = static_cast<memory_stream*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = stream->position;
    else if (whence == SEEK_END)
        base = stream->size;
    // toff_t is unsigned, so a negative offset arrives wrapped and the addition wraps it back:
    // size 100 with -8 from the end gives 92.
    stream->position = base + offset;
    return stream->position;
}

int close_stream(thandle_t)
{
    return 0;
}

toff_t stream_size(thandle_t handle)
{
    return static_cast<memory_stream*>(handle)->size;
}

int map_nothing(thandle_t, tdata_t*, toff_t*)
{
    return 0;
}

void unmap_nothing(thandle_t, tdata_t, toff_t)
{
}
}  // namespace

FIBITMAP* decode_tiff(const unsigned char* data, std::size_t size, QString& refusal)
{
    memory_stream stream{data, toff_t(size), 0};
    // The "m" turns off libtiff's memory mapping, so the bytes come through read_bytes. The handle
    // points at the local stream, so every return below closes the TIFF first.
    TIFF* tiff = TIFFClientOpen("memory", "rm", &stream, read_bytes, write_bytes, seek, close_stream, stream_size,
                                map_nothing, unmap_nothing);
    if (tiff == nullptr)
        return nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
    const uint64_t pixels = uint64_t(width) * height;
    const uint64_t available = available_memory_for_images();
    // An available memory of 0 counts as unknown and sets no limit.
    if (pixels == 0 || pixels > max_picture_pixels.load() || (available != 0 && pixels * 4 > available))
    {
        if (pixels != 0)
            refusal = QStringLiteral("Its picture of %1 x %2 pixels is larger than this program may decode.")
                          .arg(width)
                          .arg(height);
        TIFFClose(tiff);
        return nullptr;
    }
    // Uncompressed rows must all be in the file: a short file claiming a
    // large picture is refused before its bitmap is allocated.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // For example, 1000 x 1000 in interleaved 8-bit RGB needs 3000 bytes a row, so a file under
    // 3,000,000 bytes is refused.
    if (compression == COMPRESSION_NONE && uint64_t(TIFFScanlineSize64(tiff)) * height > size)
    {
        refusal = QStringLiteral("Its header claims a picture of %1 x %2 pixels, more than its %3 bytes can hold.")
                      .arg(width)
                      .arg(height)
                      .arg(size);
        TIFFClose(tiff);
        return nullptr;
    }
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message))
    {
        TIFFClose(tiff);
        return nullptr;
    }
    FIBITMAP* bitmap = FreeImage_Allocate(int(width), int(height), 32);
    if (bitmap == nullptr)
    {
        TIFFClose(tiff);
        return nullptr;
    }
    // The photo is turned upright from its tags later, like every other
    // picture: the reader must not turn it by the orientation tag itself.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // 32-bit rows have no padding, so the reader fills the bitmap's rows
    // directly, the bottom row first as FreeImage keeps them.
    auto* raster = reinterpret_cast<uint32_t*>(FreeImage_GetBits(bitmap));
    // The final 0 lets the reader go on past strips or tiles it cannot decode.
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster, ORIENTATION_BOTLEFT, 0))
    {
        FreeImage_Unload(bitmap);
        TIFFClose(tiff);
        return nullptr;
    }
    for (uint64_t i = 0; i < pixels; ++i)
    {
        // Copied out first, because the byte writes below overwrite this same pixel.
        const uint32_t abgr = raster[i];
        auto* bytes = reinterpret_cast<unsigned char*>(raster + i);
        bytes[FI_RGBA_BLUE] = static_cast<unsigned char>(TIFFGetB(abgr));
        bytes[FI_RGBA_GREEN] = static_cast<unsigned char>(TIFFGetG(abgr));
        bytes[FI_RGBA_RED] = static_cast<unsigned char>(TIFFGetR(abgr));
        bytes[FI_RGBA_ALPHA] = static_cast<unsigned char>(TIFFGetA(abgr));
    }
    uint32_t profile_size = 0;
    void* profile = nullptr;
    // The profile's memory belongs to libtiff, so FreeImage must copy it before TIFFClose.
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profile_size, &profile) && profile != nullptr && profile_size > 0)
        FreeImage_CreateICCProfile(bitmap, profile, long(profile_size));
    TIFFClose(tiff);
    return bitmap;
}
}  // namespace zev::decode_fallback
