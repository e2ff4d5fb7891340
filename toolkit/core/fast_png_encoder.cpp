// The fast PNG encoder: the file around the compressed pixels. A file is
// signature, IHDR, the private "fdEC" chunk, an optional iCCP chunk, one
// IDAT holding one deflate block, and IEND.
#include "toolkit/core/fast_png.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <new>

#include <zlib.h>

#include "toolkit/core/fast_png_deflate_impl.h"
#include "toolkit/core/fast_png_encoder_impl.h"

namespace zev
{
namespace
{
using namespace fast_png_impl;

// PNG's limit on a chunk's length.
constexpr size_t max_chunk_length = 0x7FFFFFFF;
// The stream may take the filtered rows' size and the spare bytes of the
// compressors' last eight-byte store.
constexpr size_t spare_bytes = 7;

void append(std::vector<uint8_t>& buffer, const uint8_t* bytes, size_t count)
{
    buffer.insert(buffer.end(), bytes, bytes + count);
}

void append_be32(std::vector<uint8_t>& buffer, uint32_t value)
{
    uint8_t bytes[4];
    store_be32(bytes, value);
    append(buffer, bytes, 4);
}

// Appends the iCCP chunk, or nothing when the profile does not shrink.
void append_icc_chunk(std::vector<uint8_t>& head, const std::vector<uint8_t>& icc_profile)
{
    static const char name[] = "Embedded Profile";
    constexpr size_t name_size = sizeof(name);  // with its terminator
    uLongf compressed_size = static_cast<uLongf>(icc_profile.size());
    std::unique_ptr<uint8_t[]> compressed(new uint8_t[icc_profile.size()]);
    if (compress2(compressed.get(), &compressed_size, icc_profile.data(), static_cast<uLong>(icc_profile.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return;
    if (compressed_size + name_size + 1 > max_chunk_length)
        return;
    const size_t type_offset = head.size() + 4;
    append_be32(head, static_cast<uint32_t>(compressed_size + name_size + 1));
    append(head, reinterpret_cast<const uint8_t*>("iCCP"), 4);
    append(head, reinterpret_cast<const uint8_t*>(name), name_size);
    head.push_back(0);  // compression method: deflate
    append(head, compressed.get(), compressed_size);
    append_be32(head, fast_png_crc32(head.data() + type_offset, head.size() - type_offset));
}

bool encode(const void* pixels, uint32_t width, uint32_t height, uint32_t channels, std::vector<uint8_t>& out,
            uint32_t flags, const std::vector<uint8_t>& icc_profile)
{
    // Callers' mistakes end the call with false: no input of theirs may stop
    // the program.
    if (!pixels || width == 0 || height == 0 || width > max_dimension || height > max_dimension ||
        uint64_t(width) * height > 0xFFFFFFFFull || (channels != 3 && channels != 4))
        return false;

    std::vector<uint8_t> head;
    head.reserve(64);
    append(head, png_signature, sizeof(png_signature));
    append_be32(head, 13);
    const size_t ihdr_type = head.size();
    append(head, reinterpret_cast<const uint8_t*>("IHDR"), 4);
    append_be32(head, width);
    append_be32(head, height);
    const uint8_t ihdr_rest[5] = {8, static_cast<uint8_t>(channels == 3 ? 2 : 6), 0, 0, 0};
    append(head, ihdr_rest, sizeof(ihdr_rest));
    append_be32(head, fast_png_crc32(head.data() + ihdr_type, head.size() - ihdr_type));
    append(head, private_chunk, sizeof(private_chunk));
    if (!icc_profile.empty())
        append_icc_chunk(head, icc_profile);
    append_be32(head, 0);
    append(head, reinterpret_cast<const uint8_t*>("IDAT"), 4);
    const size_t head_size = head.size();

    const uint8_t* source = static_cast<const uint8_t*>(pixels);
    // The compressors may use as much room as the filtered rows take; the
    // buffer is left uninitialised, so that pages they never reach cost nothing.
    const size_t filtered_size = size_t(height) * (1 + size_t(width) * channels);
    const size_t capacity = ((head_size + filtered_size + spare_bytes) & ~size_t(7)) - head_size;
    size_t zlib_size = 0;
    std::unique_ptr<uint8_t[]> stream;
    if (!(flags & fast_png_store_only))
    {
        stream.reset(new uint8_t[capacity]);
        zlib_size = (flags & fast_png_two_pass) ? compress_two_pass(source, width, height, channels, stream.get(), capacity)
                                                : compress_one_pass(source, width, height, channels, stream.get(), capacity);
        assert(zlib_size <= capacity);
    }

    constexpr size_t tail_size = 4 + sizeof(iend_chunk);
    std::vector<uint8_t> file;
    if (zlib_size > 0)
    {
        file.reserve(head_size + zlib_size + tail_size);
        file.assign(head.begin(), head.end());
        append(file, stream.get(), zlib_size);
        stream.reset();
    }
    else
    {
        stream.reset();
        const size_t blocks = (filtered_size + 65534) / 65535;
        file.reserve(head_size + filtered_size + 5 * blocks + 6 + tail_size);
        file.assign(head.begin(), head.end());
        deflate_stored(source, width, height, channels, file);
        zlib_size = file.size() - head_size;
    }

    // One IDAT chunk must hold the whole stream.
    if (zlib_size > max_chunk_length)
        return false;
    store_be32(file.data() + head_size - 8, static_cast<uint32_t>(zlib_size));
    const uint32_t idat_crc = fast_png_crc32(file.data() + head_size - 4, zlib_size + 4);
    append_be32(file, idat_crc);
    append(file, iend_chunk, sizeof(iend_chunk));
    out.swap(file);
    return true;
}
}  // namespace

bool fast_png_encode(const void* pixels, uint32_t width, uint32_t height, uint32_t channels, std::vector<uint8_t>& out,
                     uint32_t flags, const std::vector<uint8_t>& icc_profile)
{
    // The buffers are as large as the image: an image too large for the
    // memory left fails like any other encoding, out untouched.
    try
    {
        return encode(pixels, width, height, channels, out, flags, icc_profile);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
}  // namespace zev
