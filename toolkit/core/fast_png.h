// A fast PNG codec for 8-bit RGB and RGBA images. The encoder writes valid
// PNG files that any reader accepts (optionally with an embedded ICC profile);
// the decoder reads back only the files this encoder wrote, recognised by the
// private "fdEC" chunk, and refuses every other PNG with fast_png_not_ours.
// Nothing here throws except std::bad_alloc; every function is reentrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zev
{
// Encoder flags; they may be combined.
constexpr uint32_t fast_png_two_pass = 1;    // Huffman code built from the image instead of the built-in one
constexpr uint32_t fast_png_store_only = 2;  // stored deflate blocks; wins over fast_png_two_pass

enum fast_png_result : uint32_t
{
    fast_png_ok = 0,
    fast_png_not_ours = 1,         // a PNG (or pixel data) this decoder does not read
    fast_png_bad_argument = 2,     // null data, size 0, or wanted channels not 3 or 4
    fast_png_not_png = 3,          // too short, no PNG signature, or a bad IHDR length
    fast_png_bad_crc = 4,          // IHDR or a chunk other than IDAT fails its CRC
    fast_png_bad_dimensions = 5,   // width or height outside 1..2^24, or more than 2^30 pixels
    fast_png_too_large = 6,        // the decoded image would exceed 4 GiB - 1
    fast_png_bad_chunks = 7,       // the chunk sequence cannot be walked
    fast_png_bad_idat = 8,         // IDAT shorter than 7 bytes
    fast_png_open_failed = 9,      // file variant: cannot open
    fast_png_file_too_large = 10,  // file variant: longer than 4 GiB - 1
    fast_png_read_failed = 11,     // file variant: short read
    fast_png_seek_failed = 12,     // file variant: cannot seek
};

// Encodes width x height pixels of channels (3: RGB, 4: RGBA) bytes each, rows
// top to bottom without gaps, into out (replacing its contents). An empty
// icc_profile writes no iCCP chunk, and so does a profile that does not
// shrink when compressed. False, with out unchanged, for null pixels, a width
// or height of 0 or above 16,777,216, more than 4,294,967,295 pixels, channels
// other than 3 and 4, or pixel data too large for one PNG chunk (2^31 - 1
// bytes once compressed).
bool fast_png_encode(const void* pixels, uint32_t width, uint32_t height, uint32_t channels, std::vector<uint8_t>& out,
                     uint32_t flags = 0, const std::vector<uint8_t>& icc_profile = {});

// Encodes and writes the file at path (UTF-8) through write_file_replacing
// (replace_file.h): a failure leaves any previous file untouched and no
// temporary file behind; a replaced file keeps its permissions.
bool fast_png_encode_file(const std::string& path, const void* pixels, uint32_t width, uint32_t height,
                          uint32_t channels, uint32_t flags = 0, const std::vector<uint8_t>& icc_profile = {});

// Decodes a file written by fast_png_encode into out (width x height x
// wanted_channels bytes; alpha 255 is added or alpha dropped as needed).
// width, height and channels_in_file are set to 0 first and filled once the
// header has been read. On a failure inside the pixel data out keeps its full
// size with the rows decoded so far.
fast_png_result fast_png_decode(const void* data, uint32_t size, std::vector<uint8_t>& out, uint32_t& width,
                                uint32_t& height, uint32_t& channels_in_file, uint32_t wanted_channels);

// Reads the whole file at path (UTF-8) and decodes it as fast_png_decode does.
fast_png_result fast_png_decode_file(const std::string& path, std::vector<uint8_t>& out, uint32_t& width,
                                     uint32_t& height, uint32_t& channels_in_file, uint32_t wanted_channels);

// The header and chunk checks of fast_png_decode, without decoding pixels.
fast_png_result fast_png_info(const void* data, uint32_t size, uint32_t& width, uint32_t& height,
                              uint32_t& channels_in_file);

// CRC-32 of PNG and zlib, continued from crc (0 to start).
uint32_t fast_png_crc32(const void* data, size_t length, uint32_t crc = 0);

// Adler-32 of zlib, continued from adler (1 to start); null data gives 1.
uint32_t fast_png_adler32(const void* data, size_t length, uint32_t adler = 1);
}  // namespace zev
