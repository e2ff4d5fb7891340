// libpng read and write callbacks over bytes in memory, shared by the fast
// PNG tests and the benchmark.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <png.h>

namespace libpng_memory_io
{
// The io pointer of a read: the file and the position reached in it.
struct memory_reader
{
    const std::vector<uint8_t>* file;
    size_t pos;
};

inline void read_from_memory(png_structp png, png_bytep destination, png_size_t length)
{
    auto* reader = static_cast<memory_reader*>(png_get_io_ptr(png));
    if (reader->file->size() - reader->pos < length)
        png_error(png, "read past the end");
    std::memcpy(destination, reader->file->data() + reader->pos, length);
    reader->pos += length;
}

// The io pointer of a write is the std::vector<uint8_t> appended to.
inline void write_to_memory(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void flush_nothing(png_structp) {}
}  // namespace libpng_memory_io
