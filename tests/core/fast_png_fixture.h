// Helpers of the fast PNG tests: small images made in the test, an
// independent PNG reader (libpng), chunk surgery on PNG files, and a plain
// deflate block writer for streams the encoder never writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fast_png_test
{
using bytes = std::vector<uint8_t>;

struct image
{
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;
    bytes pixels;
};

// The fixture set: 1x1, one row, one column, identical rows, long runs, noise,
// a soft-edged mask, a photo-like gradient, a very wide row.
std::vector<image> fixture_images(uint32_t channels);

image noise_image(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed);

// A small ICC profile that libpng accepts (RGB, display class, XYZ space).
bytes test_icc_profile();

struct decoded_png
{
    bool ok = false;
    std::string error;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;
    bytes pixels;
    bool has_icc = false;
    std::string icc_name;
    bytes icc_profile;
};

// Reads a PNG from memory with libpng, expanding nothing: 8-bit RGB or RGBA.
decoded_png read_with_libpng(const bytes& file);

// Writes a PNG with libpng (default settings).
bytes write_with_libpng(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels);

struct chunk
{
    std::string type;
    bytes data;
    uint32_t crc = 0;
};

// Splits a PNG after its signature into chunks (no checks).
std::vector<chunk> split_chunks(const bytes& file);

// Joins chunks behind the signature; fix_crc recomputes every CRC with zlib.
bytes join_chunks(const std::vector<chunk>& chunks, bool fix_crc = true);

// A deflate stream of one dynamic block (zlib header and Adler-32 included)
// declaring the given code lengths (288 literal/length, 32 distance) and
// holding the given symbols; a symbol of 257 and up is followed by its extra
// bits and then the distance bits from the matching entries of extras.
struct coded_symbol
{
    uint32_t symbol;
    uint32_t extra = 0;
    uint32_t extra_bits = 0;
    uint32_t distance_code_bits = 0;  // the bits of the distance code, in stream order
    uint32_t distance_code_length = 0;
};
bytes write_deflate_block(const uint8_t* literal_lengths, const uint8_t* distance_lengths, uint32_t literal_count,
                          uint32_t distance_count, const std::vector<coded_symbol>& symbols, uint32_t adler);

// A file of the fast encoder's layout around the given zlib stream.
bytes wrap_in_png(const bytes& zlib_stream, uint32_t width, uint32_t height, uint32_t channels);

// Runs pngcheck on the file; empty when it passes, else its output.
std::string pngcheck_problems(const bytes& file);

// The picture encoded by zev::fast_png_encode with these flags; a failed
// encode fails the test.
bytes encode(const image& picture, uint32_t flags, const bytes& profile = {});
}  // namespace fast_png_test
