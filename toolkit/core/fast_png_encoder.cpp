// The fast PNG encoder: the file around the compressed pixels. A file is
// signature, IHDR, the private "fdEC" chunk, an optional iCCP chunk, one
// IDAT holding one deflate block, and IEND.
#include "toolkit/core/fast_png.h"

#include <cassert>
#include <cstring>
#include <memory>

#include <zlib.h>

#include "toolkit/core/fast_png_deflate_impl.h"
#include "toolkit/core/fast_png_encoder_impl.h"

namespace zev
{
namespace
{
using namespace fast_png_impl;

constexpr uint32_t max_dimension = 16777216;
// PNG's limit on a chunk's length.
constexpr size_t max_chunk_length = 0x7FFFFFFF;
// The filtered rows carry spare bytes so that three-channel pixels can be
// read four bytes at a time.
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

// Row 0 unfiltered, every further row filtered with Up against the row above.
void filter_rows(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels, uint8_t* filtered)
{
    const size_t row_bytes = size_t(width) * channels;
    filtered[0] = 0;
    std::memcpy(filtered + 1, pixels, row_bytes);
    for (uint32_t y = 1; y < height; ++y)
    {
        const uint8_t* __restrict above = pixels + (y - 1) * row_bytes;
        const uint8_t* __restrict current = above + row_bytes;
        uint8_t* __restrict destination = filtered + y * (row_bytes + 1);
        *destination++ = 2;
        for (size_t i = 0; i < row_bytes; ++i)
            destination[i] = static_cast<uint8_t>(current[i] - above[i]);
    }
}

// The rows with filter byte 0 and no filtering, for stored blocks.
void copy_rows_unfiltered(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels,
                          uint8_t* filtered)
{
    const size_t row_bytes = size_t(width) * channels;
    for (uint32_t y = 0; y < height; ++y)
    {
        uint8_t* destination = filtered + y * (row_bytes + 1);
        destination[0] = 0;
        std::memcpy(destination + 1, pixels + y * row_bytes, row_bytes);
    }
}
}  // namespace

bool fast_png_encode(const void* pixels, uint32_t width, uint32_t height, uint32_t channels, std::vector<uint8_t>& out,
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
    const size_t filtered_size = size_t(height) * (1 + size_t(width) * channels);
    std::unique_ptr<uint8_t[]> filtered(new uint8_t[filtered_size + spare_bytes]);
    std::memset(filtered.get() + filtered_size, 0, spare_bytes);
    filter_rows(source, width, height, channels, filtered.get());

    // Room for the IDAT CRC and IEND is reserved up front, so that finishing
    // the file never copies it.
    constexpr size_t tail_size = 4 + sizeof(iend_chunk);
    const size_t compressed_capacity = (head_size + filtered_size + spare_bytes) & ~size_t(7);
    std::vector<uint8_t> file;
    file.reserve(compressed_capacity + tail_size);
    file.resize(compressed_capacity);
    size_t zlib_size = 0;
    if (!(flags & fast_png_store_only))
    {
        uint8_t* stream = file.data() + head_size;
        const size_t capacity = file.size() - head_size;
        zlib_size = (flags & fast_png_two_pass)
                        ? compress_two_pass(filtered.get(), width, height, channels, stream, capacity)
                        : compress_one_pass(filtered.get(), width, height, channels, stream, capacity);
    }
    if (zlib_size == 0)
    {
        copy_rows_unfiltered(source, width, height, channels, filtered.get());
        const size_t blocks = (filtered_size + 65534) / 65535;
        const size_t stored_size = head_size + filtered_size + 5 * blocks + 6;
        file.clear();
        file.reserve(stored_size + tail_size);
        file.resize(stored_size);
        if (!deflate_stored(filtered.get(), filtered_size, file.data() + head_size, file.size() - head_size,
                            zlib_size))
        {
            assert(0);
            return false;
        }
    }
    filtered.reset();

    // One IDAT chunk must hold the whole stream.
    if (zlib_size > max_chunk_length)
        return false;
    assert((head_size + zlib_size) <= file.size());
    file.resize(head_size + zlib_size);
    store_be32(head.data() + head_size - 8, static_cast<uint32_t>(zlib_size));
    std::memcpy(file.data(), head.data(), head_size);
    const uint32_t idat_crc = fast_png_crc32(file.data() + head_size - 4, zlib_size + 4);
    append_be32(file, idat_crc);
    append(file, iend_chunk, sizeof(iend_chunk));
    out.swap(file);
    return true;
}
}  // namespace zev
