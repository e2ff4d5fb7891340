/*
 * Builds the pictures, profiles and hand-made streams that the PNG tests feed to the encoder or a
 * decoder, and reads the results back with tools independent of it. Pictures come from formulas or
 * a seeded generator, so each run gets the same pixels. libpng serves as reference reader and
 * writer, its errors arriving through a callback that jumps back into the calling function.
 * split_chunks and join_chunks take a file apart and rebuild it, while write_deflate_block and
 * wrap_in_png make a file from chosen code lengths and symbols, valid or not.
 */
#include "fast_png_fixture.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include "libpng_memory_io.h"
#include "toolkit/core/fast_png.h"
#include "tests/support/png_chunks.h"

namespace fast_png_test
{
namespace
{
using libpng_memory_io::flush_nothing;
using libpng_memory_io::memory_reader;
using libpng_memory_io::read_from_memory;
using libpng_memory_io::write_to_memory;

// Most significant byte first, the order PNG uses for its integers and zlib for the Adler-32 at
// the end of a stream.
void put_be32(bytes& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

uint32_t get_be32(const uint8_t* p)
{
    // The casts come before the shifts: a byte of 128 or more shifted by 24 as a signed int would
    // not fit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The limits are tested before the conversion because a cast alone would wrap: 300 would become
// 44. Values in between are rounded, so 254.6 gives 255.
uint8_t clamp_byte(double value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : std::lround(value));
}

image make_image(const std::string& name, uint32_t width, uint32_t height, uint32_t channels)
{
    image result;
    result.name = name;
    result.width = width;
    result.height = height;
    result.channels = channels;
    // Widening the first factor makes the whole product size_t, so large pictures do not wrap at
    // 32 bits.
    result.pixels.assign(size_t(width) * height * channels, 0);
    return result;
}

template <typename Function>
image generated(const std::string& name, uint32_t width, uint32_t height, uint32_t channels, Function pixel)
{
    image result = make_image(name, width, height, channels);
    uint8_t* p = result.pixels.data();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x, p += channels)
        {
            // The callback gets four bytes, preset to opaque black, whatever the channel count,
            // and only the first `channels` of them are copied. A formula can therefore set p[3]
            // freely: for RGB it is dropped, and both versions show the same colours. The channel
            // count must not exceed 4.
            uint8_t rgba[4] = {0, 0, 0, 255};
            pixel(x, y, rgba);
            std::memcpy(p, rgba, channels);
        }
    return result;
}

// libpng does not allow its error callback to return, so this one jumps to the setjmp of the
// function that made the call. The message replaces warnings collected before it.
void record_error(png_structp png, png_const_charp message)
{
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

// Returns normally, so reading goes on. The text stays in the error string even when the read
// succeeds, which is how a test can insist on a file without warnings.
void record_warning(png_structp png, png_const_charp message)
{
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error += std::string("warning: ") + message + "\n";
}

// Writes bits least significant first, as deflate does.
struct bit_sink
{
    bytes out;
    uint64_t buffer = 0;
    // Bits waiting in the buffer; between calls there are 0 to 7 of them, since put writes a byte
    // out as soon as it is full.
    uint32_t count = 0;

    void put(uint32_t value, uint32_t length)
    {
        for (uint32_t i = 0; i < length; ++i)
        {
            buffer |= uint64_t((value >> i) & 1) << count;
            if (++count == 8)
            {
                out.push_back(static_cast<uint8_t>(buffer));
                buffer = 0;
                count = 0;
            }
        }
    }

    // A Huffman code, given most significant bit first.
    void put_code(uint32_t code, uint32_t length)
    {
        for (uint32_t i = length; i-- > 0;)
            put((code >> i) & 1, 1);
    }

    // Pads the last byte with zero bits. It has to run before whole bytes such as the checksum are
    // appended to out; with nothing pending it adds nothing.
    void flush()
    {
        if (count)
            out.push_back(static_cast<uint8_t>(buffer));
        buffer = 0;
        count = 0;
    }
};

// Assigns codes as deflate defines them: shorter codes first, and symbols of equal length in
// rising order. Lengths 2, 1, 3, 3 give the first codes 0, 10 and 110 for lengths 1, 2 and 3, so
// the four symbols get 10, 0, 110 and 111. Lengths must not exceed 15, the last index of the
// tables.
std::vector<uint32_t> canonical_codes(const uint8_t* lengths, uint32_t count)
{
    uint32_t per_length[16] = {};
    for (uint32_t i = 0; i < count; ++i)
        ++per_length[lengths[i]];
    // Length 0 marks an unused symbol. Counting those would shift the first code of each length.
    per_length[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int length = 1; length < 16; ++length)
    {
        code = (code + per_length[length - 1]) << 1;
        next[length] = code;
    }
    std::vector<uint32_t> codes(count, 0);
    for (uint32_t i = 0; i < count; ++i)
        if (lengths[i])
            codes[i] = next[lengths[i]]++;
    return codes;
}
}  // namespace

image noise_image(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed)
{
    image result = make_image("noise", width, height, channels);
    // The C++ standard fixes the output of mt19937 for a given seed, so the noise is the same with
    // every standard library and its encoded size and CRC can be pinned.
    std::mt19937 random(seed);
    for (auto& value : result.pixels)
        value = static_cast<uint8_t>(random() >> 24);
    return result;
}

// Tests pick pictures by index (0, 8 and 9) and take the last one for its width, and the pinned
// sizes are looked up by name. Add new pictures with care for both.
std::vector<image> fixture_images(uint32_t channels)
{
    std::vector<image> images;
    images.push_back(generated("1x1", 1, 1, channels, [](uint32_t, uint32_t, uint8_t* p) {
        p[0] = p[1] = p[2] = 9;
        p[3] = 200;
    }));
    images.push_back(generated("1x1 zero", 1, 1, channels, [](uint32_t, uint32_t, uint8_t* p) { p[3] = 0; }));
    // The first channel changes by 7 from pixel to pixel, so no pixel equals its left neighbour.
    images.push_back(generated("one row", 37, 1, channels, [](uint32_t x, uint32_t, uint8_t* p) {
        p[0] = static_cast<uint8_t>(x * 7);
        p[1] = static_cast<uint8_t>(x < 20 ? 3 : 250);
        p[2] = 17;
        p[3] = static_cast<uint8_t>(255 - x);
    }));
    // With a width of one, no pixel has a left neighbour, and each row is just a filter byte and a
    // pixel.
    images.push_back(generated("one column", 1, 23, channels, [](uint32_t, uint32_t y, uint8_t* p) {
        p[0] = static_cast<uint8_t>(y * 11);
        p[1] = static_cast<uint8_t>(y / 4);
        p[2] = 0xFF;
        p[3] = static_cast<uint8_t>(y * 3);
    }));
    {
        image rows = noise_image(50, 20, channels, 7);
        rows.name = "identical rows";
        const size_t row_bytes = size_t(rows.width) * channels;
        for (uint32_t y = 1; y < rows.height; ++y)
            std::memcpy(rows.pixels.data() + y * row_bytes, rows.pixels.data(), row_bytes);
        images.push_back(rows);
    }
    // Rows differ by one in the second channel only, so the Up filter leaves the repeated pixel
    // (0, 1, 0) rather than zeros.
    images.push_back(generated("uniform row of 100", 100, 3, channels, [](uint32_t, uint32_t y, uint8_t* p) {
        p[0] = 40;
        p[1] = static_cast<uint8_t>(80 + y);
        p[2] = 120;
        p[3] = 160;
    }));
    // Row y holds a run of 2y + 1 pixels and one of the rest of the row: every
    // run length from 1 to 300 pixels occurs, so every length symbol and
    // extra-bits value of the runs does too.
    images.push_back(generated("runs of every length", 301, 150, channels, [](uint32_t x, uint32_t y, uint8_t* p) {
        // Row 0 has runs of 1 and 300 pixels, row 149 runs of 299 and 2: the first part covers the
        // odd lengths and the second the even ones.
        const bool first = x < 2 * y + 1;
        p[0] = static_cast<uint8_t>(first ? y : 255 - y);
        p[1] = static_cast<uint8_t>(first ? 3 : 200);
        p[2] = static_cast<uint8_t>(y * 5);
        p[3] = static_cast<uint8_t>(first ? 255 : 128);
    }));
    images.push_back(noise_image(64, 48, channels, 11));
    images.push_back(generated("soft mask", 96, 64, channels, [](uint32_t x, uint32_t y, uint8_t* p) {
        const double distance = std::hypot(double(x) - 48, double(y) - 32);
        // A disc of radius 24 with a soft edge. The value is 128 at distance 24, reaches 255 a
        // little over 3 pixels further in and 0 about 3 pixels further out, and the clamp makes
        // the rest flat.
        const uint8_t value = clamp_byte((24 - distance) * 40 + 128);
        p[0] = p[1] = p[2] = value;
        p[3] = value;
    }));
    images.push_back(generated("photo", 80, 60, channels, [](uint32_t x, uint32_t y, uint8_t* p) {
        const uint32_t grain = (x * 7919u + y * 104729u) % 13;
        p[0] = clamp_byte(60 + x * 1.5 + grain);
        p[1] = clamp_byte(90 + y * 2.0 - grain);
        p[2] = clamp_byte(128 + 60 * std::sin(x * 0.1 + y * 0.07));
        p[3] = clamp_byte(255 - x);
    }));
    // 70000 does not fit in 16 bits, and a single row is longer than deflate's 32 KB window. Every
    // seventh pixel differs by one in the second channel, which keeps the runs short.
    images.push_back(generated("very wide row", 70000, 2, channels, [](uint32_t x, uint32_t y, uint8_t* p) {
        p[0] = static_cast<uint8_t>((x / 300) * 5);
        p[1] = static_cast<uint8_t>(y * 100 + (x % 7 == 0));
        p[2] = static_cast<uint8_t>(x >> 8);
        p[3] = 255;
    }));
    return images;
}

// Fills in the header fields a reader checks, followed by a table with a single tag. The repeated
// sentence makes the profile compress well, which matters because the encoder leaves out a profile
// that does not shrink.
bytes test_icc_profile()
{
    bytes profile(128, 0);
    profile[8] = 0x02;
    profile[9] = 0x10;
    std::memcpy(profile.data() + 12, "mntrRGB XYZ ", 12);
    std::memcpy(profile.data() + 36, "acsp", 4);
    const uint8_t d50[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
    std::memcpy(profile.data() + 68, d50, 12);
    put_be32(profile, 1);  // tag count
    // The tag's data follows the 128-byte header, the 4-byte count and one 12-byte table entry, so
    // it starts at 144.
    const uint32_t tag_offset = 128 + 4 + 12;
    const std::string text = "Veltrim test profile, compressible and long enough to shrink. ";
    bytes tag;
    for (int i = 0; i < 30; ++i)
        tag.insert(tag.end(), text.begin(), text.end());
    // ICC tag data is aligned to four bytes. The text is 30 * 62 = 1860 bytes long, already a
    // multiple of four, so this pads only if the text changes.
    while (tag.size() % 4)
        tag.push_back(0);
    profile.insert(profile.end(), {'t', 'e', 'x', 't'});
    put_be32(profile, tag_offset);
    put_be32(profile, static_cast<uint32_t>(tag.size()));
    profile.insert(profile.end(), tag.begin(), tag.end());
    // The header starts with the size of the whole profile, known only now: 144 + 1860 = 2004,
    // stored as 0, 0, 0x07, 0xD4.
    const uint32_t size = static_cast<uint32_t>(profile.size());
    profile[0] = static_cast<uint8_t>(size >> 24);
    profile[1] = static_cast<uint8_t>(size >> 16);
    profile[2] = static_cast<uint8_t>(size >> 8);
    profile[3] = static_cast<uint8_t>(size);
    return profile;
}

decoded_png read_with_libpng(const bytes& file)
{
    decoded_png result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &result.error, record_error, record_warning);
    png_infop info = png_create_info_struct(png);
    memory_reader reader{&file, 0};
    // Declared before setjmp so that an error jump does not skip its destructor.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        result.ok = false;
        return result;
    }
    png_set_read_fn(png, &reader, read_from_memory);
    png_read_info(png, info);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    const int colour_type = png_get_color_type(png, info);
    // The pixel buffer and row pointers below assume one byte per channel and three or four
    // channels. Any other format would not fit them, so it takes the same error path as a broken
    // file.
    if (png_get_bit_depth(png, info) != 8 || (colour_type != PNG_COLOR_TYPE_RGB && colour_type != PNG_COLOR_TYPE_RGBA))
        png_error(png, "not 8-bit RGB or RGBA");
    result.channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : 4;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_size = 0;
    // libpng owns the name and the profile and frees them with the info struct, so both are copied
    // here.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profile_size) & PNG_INFO_iCCP)
    {
        result.has_icc = true;
        result.icc_name = name;
        result.icc_profile.assign(profile, profile + profile_size);
    }
    result.pixels.assign(size_t(result.width) * result.height * result.channels, 0);
    rows.resize(result.height);
    for (uint32_t y = 0; y < result.height; ++y)
        rows[y] = result.pixels.data() + size_t(y) * result.width * result.channels;
    png_read_image(png, rows.data());
    // Reads on to the IEND, so that faults after the pixel data are reported too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    result.ok = true;
    return result;
}

// Encodes the same kind of pixels with libpng's default filters and compression. An error gives an
// empty result; the message itself is not passed on.
bytes write_with_libpng(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels)
{
    bytes out;
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, record_error, record_warning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, write_to_memory, flush_nothing);
    png_set_IHDR(png, info, width, height, 8, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, pixels + size_t(y) * width * channels);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Starts after the 8-byte signature without checking it, and stops at the first chunk that does
// not fit. Checksums are copied, not verified, so damaged files can be taken apart too.
std::vector<chunk> split_chunks(const bytes& file)
{
    std::vector<chunk> chunks;
    size_t pos = 8;
    while (file.size() >= pos + 12)
    {
        chunk c;
        const uint32_t length = get_be32(file.data() + pos);
        // The loop condition ensures at least pos + 12 bytes, so the subtraction cannot wrap,
        // while adding a huge length to pos might on a 32-bit size_t.
        if (file.size() - pos - 12 < length)
            break;
        c.type.assign(reinterpret_cast<const char*>(file.data() + pos + 4), 4);
        c.data.assign(file.begin() + pos + 8, file.begin() + pos + 8 + length);
        c.crc = get_be32(file.data() + pos + 8 + length);
        chunks.push_back(c);
        pos += 12 + length;
    }
    return chunks;
}

bytes join_chunks(const std::vector<chunk>& chunks, bool fix_crc)
{
    QByteArray out = test_support::png_signature();
    for (const chunk& c : chunks)
    {
        const QByteArray type = QByteArray::fromStdString(c.type);
        const QByteArray data(reinterpret_cast<const char*>(c.data.data()), static_cast<int>(c.data.size()));
        // Without fix_crc the chunk's own crc field is passed on, so a test can keep or set a
        // checksum that does not match the data.
        out += fix_crc ? test_support::png_chunk(type, data) : test_support::png_chunk(type, data, c.crc);
    }
    return bytes(out.begin(), out.end());
}

// Writes one final dynamic block inside a zlib stream. literal_lengths must have 288 entries, even
// if literal_count is smaller, and lengths are at most 15. The end-of-block symbol 256 is not
// added, so the caller lists it in symbols, and the Adler-32 is written as given, which allows
// streams that are wrong on purpose.
bytes write_deflate_block(const uint8_t* literal_lengths, const uint8_t* distance_lengths, uint32_t literal_count,
                          uint32_t distance_count, const std::vector<coded_symbol>& symbols, uint32_t adler)
{
    bit_sink bits;
    bits.out = {0x78, 0x01};
    bits.put(1, 1);
    bits.put(2, 2);
    bits.put(literal_count - 257, 5);
    bits.put(distance_count - 1, 5);
    bits.put(15, 4);  // all 19 code-length code lengths
    // Code-length symbols 0..15 get four bits each (a complete code), 16-18 none.
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (uint8_t symbol : order)
        bits.put(symbol <= 15 ? 4 : 0, 3);
    // With sixteen symbols of four bits each, the canonical code of a length is its own value, so
    // the length can be written directly. The repeat symbols 16 to 18 are not used.
    for (uint32_t i = 0; i < literal_count; ++i)
        bits.put_code(literal_lengths[i], 4);
    for (uint32_t i = 0; i < distance_count; ++i)
        bits.put_code(distance_lengths[i], 4);
    const std::vector<uint32_t> codes = canonical_codes(literal_lengths, 288);
    for (const coded_symbol& s : symbols)
    {
        bits.put_code(codes[s.symbol], literal_lengths[s.symbol]);
        if (s.symbol > 256)
        {
            bits.put(s.extra, s.extra_bits);
            // The distance bits are given in stream order, lowest bit first, so they go through
            // put and not put_code.
            bits.put(s.distance_code_bits, s.distance_code_length);
        }
    }
    bits.flush();
    put_be32(bits.out, adler);
    return bits.out;
}

// Lays the chunks out in the encoder's order, with the private fdEC chunk before the IDAT. Colour
// type 2 is RGB and 6 is RGBA; the stream itself is not checked against the dimensions.
bytes wrap_in_png(const bytes& zlib_stream, uint32_t width, uint32_t height, uint32_t channels)
{
    std::vector<chunk> chunks(4);
    chunks[0].type = "IHDR";
    put_be32(chunks[0].data, width);
    put_be32(chunks[0].data, height);
    chunks[0].data.insert(chunks[0].data.end(), {8, static_cast<uint8_t>(channels == 3 ? 2 : 6), 0, 0, 0});
    chunks[1].type = "fdEC";
    chunks[1].data = {0x52, 0x24, 0x93, 0xE3, 0x00};
    chunks[2].type = "IDAT";
    chunks[2].data = zlib_stream;
    chunks[3].type = "IEND";
    return join_chunks(chunks);
}

// Returns an empty string only if pngcheck ran and exited with 0. Status starts at -1, so a short
// write or a failed popen counts as a problem, and so does a missing program, because the shell
// then exits with an error.
std::string pngcheck_problems(const bytes& file)
{
    char path[] = "/tmp/fast_png_check_XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0)
        return "cannot create a temporary file";
    const bool written = ::write(descriptor, file.data(), file.size()) == static_cast<ssize_t>(file.size());
    ::close(descriptor);
    std::string output;
    int status = -1;
    if (written)
    {
        const std::string command = std::string("pngcheck -v ") + path + " 2>&1";
        if (FILE* pipe = popen(command.c_str(), "r"))
        {
            char buffer[512];
            while (std::fgets(buffer, sizeof(buffer), pipe))
                output += buffer;
            status = pclose(pipe);
        }
    }
    ::unlink(path);
    return status == 0 ? std::string() : (output.empty() ? std::string("pngcheck did not run") : output);
}

bytes encode(const image& picture, uint32_t flags, const bytes& profile)
{
    bytes out;
    // A refused call is recorded as a test failure but does not stop here: the ASSERT macros
    // return without a value, which a function with a result cannot do.
    EXPECT_TRUE(zev::fast_png_encode(picture.pixels.data(), picture.width, picture.height, picture.channels, out,
                                     flags, profile));
    return out;
}
}  // namespace fast_png_test
