#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <FreeImage.h>

#include "toolkit/image/picture_header_impl.h"

namespace zev
{
namespace
{
uint64_t little(const unsigned char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

uint64_t big(const unsigned char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | at[i];
    return value;
}

uint64_t times(std::initializer_list<uint64_t> factors)
{
    uint64_t product = 1;
    for (uint64_t factor : factors)
        if (__builtin_mul_overflow(product, factor, &product))
            return UINT64_MAX;
    return product;
}

uint64_t plus(uint64_t a, uint64_t b)
{
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

uint64_t rounded_up(uint64_t value, uint64_t step)
{
    return value / step + (value % step != 0 ? 1 : 0);
}

// A WBMP, read as FreeImage's reader reads it: the type as a multi-byte
// number (seven bits a byte, the high bit says more follow; any number of
// bytes), which must be 0; the fixed header byte and, when its high bit is
// set, extension bytes while theirs is; then width and height as 32-bit
// multi-byte numbers. One bit a pixel, rows padded to whole bytes. A read at
// the end gives nothing and ends the number, as the reader's does.
class wbmp_reader
{
public:
    wbmp_reader(const unsigned char* data, std::size_t size) : data(data), size(size) {}

    bool byte(unsigned char& read)
    {
        if (at >= size)
            return false;
        read = data[at++];
        return true;
    }
    uint32_t number()
    {
        uint32_t value = 0;
        unsigned char read = 0;
        while (byte(read))
        {
            value += read & 0x7F;
            if ((read & 0x80) == 0)
                break;
            value <<= 7;
        }
        return value;
    }
    // One extension field: a multi-byte number, or parameter and value
    // bytes whose lengths its first byte gives.
    void skip_extension(unsigned char field)
    {
        if ((field & 0x60) == 0x00)
            number();
        else if ((field & 0x60) == 0x60)
            at = std::min(size, at + ((field & 0x70) >> 4) + (field & 0x0F));
    }
    std::size_t offset() const { return at; }

private:
    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;
};

bool read_wbmp(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    wbmp_reader reader(data, size);
    if (size < 4 || uint16_t(reader.number()) != 0)
        return false;
    unsigned char fixed = 0;
    if (!reader.byte(fixed))
        return false;
    if (fixed & 0x80)
    {
        unsigned char extension = 0x80;
        while ((extension & 0x80) && reader.byte(extension))
            reader.skip_extension(extension);
    }
    claimed.width = reader.number();
    claimed.height = reader.number();
    claimed.bits_per_pixel = 1;
    claimed.least_file_bytes = plus(reader.offset(), times({rounded_up(claimed.width, 8), claimed.height}));
    claimed.most_picture_bytes = claimed.least_file_bytes;
    return true;
}

// The first image descriptor of a GIF, behind its colour table and extensions.
bool first_gif_frame(const unsigned char* data, std::size_t size, uint64_t& width, uint64_t& height)
{
    std::size_t at = 13;
    if (data[10] & 0x80)
        at += std::size_t(3) << ((data[10] & 7) + 1);
    while (at < size)
    {
        if (data[at] == 0x2C)
        {
            if (at + 9 > size)
                return false;
            width = little(data + at + 5, 2);
            height = little(data + at + 7, 2);
            return true;
        }
        if (data[at] != 0x21 || at + 2 >= size)
            return false;
        at += 2;  // extension introducer and label, then sub-blocks
        while (at < size && data[at] != 0)
            at += std::size_t(data[at]) + 1;
        ++at;
    }
    return false;
}

// "P6 <width> <height> ..." with comments.
bool read_pnm(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    if (size < 3 || data[0] != 'P')
        return false;
    std::size_t at = 2;
    // White space and comments, which may stand before any of the numbers.
    const auto skip_space = [&] {
        while (at < size && (std::isspace(data[at]) || data[at] == '#'))
        {
            if (data[at] == '#')
                while (at < size && data[at] != '\n')
                    ++at;
            else
                ++at;
        }
    };
    uint64_t numbers[2] = {0, 0};
    for (uint64_t& number : numbers)
    {
        skip_space();
        if (at >= size || !std::isdigit(data[at]))
            return false;
        while (at < size && std::isdigit(data[at]) && number < (uint64_t(1) << 40))
            number = number * 10 + uint64_t(data[at++] - '0');
    }
    claimed.width = numbers[0];
    claimed.height = numbers[1];
    // The pixels: of raw files exactly (behind the largest value and one
    // white space), of plain-text files at least a character a value.
    const char kind = char(data[1]);
    const uint64_t pixels = times({claimed.width, claimed.height});
    // The most of plain-text files: each value with as many digits as the
    // largest has, a white space and its share of the line breaks (three
    // characters a pixel for bitmaps).
    if (kind == '1')
    {
        claimed.least_file_bytes = plus(at, pixels);
        claimed.most_picture_bytes = plus(at, times({pixels, 3}));
    }
    else if (kind == '4')
    {
        claimed.least_file_bytes = plus(at, times({rounded_up(claimed.width, 8), claimed.height}));
        claimed.most_picture_bytes = claimed.least_file_bytes;
    }
    else if (kind == '2' || kind == '3' || kind == '5' || kind == '6')
    {
        uint64_t largest = 0;
        skip_space();
        const std::size_t largest_at = at;
        while (at < size && std::isdigit(data[at]) && largest < 65536)
            largest = largest * 10 + uint64_t(data[at++] - '0');
        const uint64_t digits = std::max<uint64_t>(at - largest_at, 1);
        const uint64_t samples = times({pixels, uint64_t(kind == '3' || kind == '6' ? 3 : 1)});
        if (kind == '2' || kind == '3')
        {
            claimed.least_file_bytes = plus(at + 1, times({samples, 2}) - (samples > 0 ? 1 : 0));
            claimed.most_picture_bytes = plus(at + 1, times({samples, std::min<uint64_t>(digits, 5) + 2}));
        }
        else
        {
            claimed.least_file_bytes = plus(at + 1, times({samples, uint64_t(largest > 255 ? 2 : 1)}));
            claimed.most_picture_bytes = claimed.least_file_bytes;
        }
    }
    return true;
}

// Compressed rows at their worst: an incompressible picture costs its rows,
// the format's smallest packets add less than an eighth, and its own
// headers fit in a mebibyte.
uint64_t compressed_at_worst(uint64_t rows)
{
    return plus(plus(rows, rows / 8), uint64_t(1) << 20);
}

// Rows padded to whole 32-bit words, as BMP and ICO store them.
uint64_t word_rows(uint64_t width, uint64_t bits, uint64_t height)
{
    return times({rounded_up(times({width, bits}), 32), 4, height});
}

// A JPEG's entropy-coded data with its own tables and many scans can pass
// its rows several times over: it is reckoned at 16 bytes a pixel, as wide
// as any decoded layout.
constexpr uint64_t jpeg_bytes_per_pixel = 16;

uint64_t absolute(uint64_t stored32)
{
    return uint64_t(std::abs(int64_t(int32_t(uint32_t(stored32)))));
}

bool read_bmp(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    if (size < 26 || data[0] != 'B' || data[1] != 'M')
        return false;
    const uint64_t offset = little(data + 10, 4);
    const uint64_t info_size = little(data + 14, 4);
    uint64_t bits = 0, compression = 0;
    if (info_size == 12)
    {
        claimed.width = little(data + 18, 2);
        claimed.height = little(data + 20, 2);
        bits = little(data + 24, 2);
    }
    else if (info_size >= 40 && size >= 34)
    {
        // Negative heights are stored top row first.
        claimed.width = absolute(little(data + 18, 4));
        claimed.height = absolute(little(data + 22, 4));
        bits = little(data + 28, 2);
        compression = little(data + 30, 4);
    }
    else
    {
        return false;
    }
    claimed.bits_per_pixel = bits > 0 && bits <= 32 ? unsigned(bits) : 32;
    const uint64_t pixels = times({claimed.width, claimed.height});
    // Beside the file and info headers, at most 256 palette entries and
    // the colour masks.
    const uint64_t headers = 14 + 124 + 1024 + 16;
    switch (compression)
    {
    case 0:  // plain rows, with or without bit-field masks
    case 3:
    case 6:
        if (bits == 0 || bits > 64 || claimed.width == 0 || claimed.height == 0)
            break;
        // Every row behind the offset, the last one at least up to its last pixel.
        claimed.least_file_bytes = plus(offset, plus(word_rows(claimed.width, bits, claimed.height - 1),
                                                     rounded_up(times({claimed.width, bits}), 8)));
        claimed.most_picture_bytes = plus(headers, word_rows(claimed.width, bits, claimed.height));
        break;
    case 1:  // run-length: a pixel in two bytes at worst, and each row's end
    case 2:
        claimed.most_picture_bytes =
            plus(headers, plus(times({pixels, 2}), times({plus(claimed.height, 1), 2})));
        break;
    case 4:  // an embedded JPEG or PNG
    case 5:
        claimed.most_picture_bytes = plus(headers, times({pixels, jpeg_bytes_per_pixel}));
        break;
    default:
        break;
    }
    return true;
}

// The first picture of an icon file, the one its decoders give: a PNG, or
// a device-independent bitmap with its mask, at the place its directory
// entry names.
bool read_ico(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    if (size < 22 || little(data, 2) != 0 || (little(data + 2, 2) != 1 && little(data + 2, 2) != 2))
        return false;
    const uint64_t count = little(data + 4, 2);
    const uint64_t offset = little(data + 18, 4);
    if (count == 0 || offset + 40 > size)
        return false;
    const unsigned char* entry = data + offset;
    const uint64_t directory = 6 + 16 * count;
    static const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::equal(png, png + sizeof png, entry))
    {
        claimed.width = big(entry + 16, 4);
        claimed.height = big(entry + 20, 4);
        const uint64_t depth = entry[24];
        const unsigned colour_type = entry[25];
        const uint64_t channels = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
        claimed.bits_per_pixel = 32;
        const uint64_t row = plus(rounded_up(times({claimed.width, depth, channels}), 8), 1);
        claimed.most_picture_bytes = plus(directory, compressed_at_worst(times({row, claimed.height})));
        return true;
    }
    // The bitmap's height counts its colour rows and its mask's.
    claimed.width = absolute(little(entry + 4, 4));
    claimed.height = absolute(little(entry + 8, 4)) / 2;
    const uint64_t bits = little(entry + 14, 2);
    claimed.bits_per_pixel = 32;
    if (bits == 0 || bits > 32 || little(entry + 16, 4) != 0)
        return true;
    const uint64_t palette = bits <= 8 ? uint64_t(4) << bits : 0;
    claimed.most_picture_bytes =
        plus(plus(directory, 40 + palette),
             plus(word_rows(claimed.width, bits, claimed.height), word_rows(claimed.width, 1, claimed.height)));
    return true;
}

bool read_number(const unsigned char* data, std::size_t size, std::size_t& at, uint64_t& number)
{
    number = 0;
    if (at >= size || !std::isdigit(data[at]))
        return false;
    while (at < size && std::isdigit(data[at]))
    {
        if (number < (uint64_t(1) << 40))
            number = number * 10 + uint64_t(data[at] - '0');
        ++at;
    }
    return true;
}

// "#define <name>_width <w>" and "#define <name>_height <h>" lines before
// the values; each value, "0x00, ", holds 8 pixels (16 in the older form of
// shorts), and takes at most 8 characters with its share of the line breaks.
bool read_xbm(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    const std::string text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64 << 10));
    const std::size_t values = text.find('{');
    if (values == std::string::npos)
        return false;
    bool width = false, height = false;
    for (std::size_t at = text.find("#define"); at < values; at = text.find("#define", at + 1))
    {
        std::size_t name = at + 7;
        while (name < values && std::isspace(static_cast<unsigned char>(text[name])))
            ++name;
        std::size_t end = name;
        while (end < values && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string word = text.substr(name, end - name);
        std::size_t number_at = end;
        while (number_at < values && std::isspace(static_cast<unsigned char>(text[number_at])) &&
               text[number_at] != '\n')
            ++number_at;
        uint64_t number = 0;
        if (!read_number(data, values, number_at, number))
            continue;
        const auto ends_with = [&word](const char* tail) {
            const std::size_t length = std::strlen(tail);
            return word.size() >= length && word.compare(word.size() - length, length, tail) == 0;
        };
        if (ends_with("_width"))
        {
            claimed.width = number;
            width = true;
        }
        else if (ends_with("_height"))
        {
            claimed.height = number;
            height = true;
        }
    }
    if (!width || !height)
        return false;
    claimed.bits_per_pixel = 1;
    // Counted as bytes whatever their declared type: values of 16 bits are
    // fewer, and each takes no more than 8 characters either.
    const uint64_t value_count = times({rounded_up(claimed.width, 8), claimed.height});
    claimed.most_picture_bytes = plus(values + 16, times({value_count, 8}));
    return true;
}

// The first string of an XPM: "<width> <height> <colours> <characters per
// pixel>"; then a line for each colour (its characters and keys, at most 128
// characters) and a line for each row (its pixels' characters, its quotes,
// comma and line break).
bool read_xpm(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    const auto* quote = static_cast<const unsigned char*>(std::memchr(data, '"', std::min<std::size_t>(size, 64 << 10)));
    if (quote == nullptr)
        return false;
    std::size_t at = std::size_t(quote - data) + 1;
    uint64_t numbers[4] = {};
    for (uint64_t& number : numbers)
    {
        while (at < size && (data[at] == ' ' || data[at] == '\t'))
            ++at;
        if (!read_number(data, size, at, number))
            return false;
    }
    claimed.width = numbers[0];
    claimed.height = numbers[1];
    claimed.bits_per_pixel = 24;
    // A picture has no more colours than pixels.
    const uint64_t colours = std::min(numbers[2], times({claimed.width, claimed.height}));
    const uint64_t characters = numbers[3];
    claimed.most_picture_bytes =
        plus(plus(at, times({colours, plus(characters, 128)})),
             times({claimed.height, plus(times({claimed.width, characters}), 8)}));
    return true;
}

// A JPEG 2000 codestream's SIZ marker segment: the reference grid, its
// tiles and each component's depth and sampling. Incompressible samples cost
// their own bytes and more (the wavelet's detail coefficients need a bit or
// two more than the samples); the coder's packets and each tile's headers
// add to them.
bool read_j2k_codestream(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    if (size < 42 || big(data, 2) != 0xFF4F || big(data + 2, 2) != 0xFF51)
        return false;
    const uint64_t segment = big(data + 4, 2);
    const uint64_t x_size = big(data + 8, 4), y_size = big(data + 12, 4);
    const uint64_t x_offset = big(data + 16, 4), y_offset = big(data + 20, 4);
    const uint64_t tile_width = big(data + 24, 4), tile_height = big(data + 28, 4);
    const uint64_t tile_x = big(data + 32, 4), tile_y = big(data + 36, 4);
    const uint64_t components = big(data + 40, 2);
    if (components == 0 || 42 + 3 * components > size || x_size <= x_offset || y_size <= y_offset ||
        tile_width == 0 || tile_height == 0 || tile_x > x_offset || tile_y > y_offset)
        return false;
    claimed.width = x_size - x_offset;
    claimed.height = y_size - y_offset;
    uint64_t samples = 0;
    bool deep = false;
    for (uint64_t c = 0; c < components; ++c)
    {
        const unsigned char* component = data + 42 + 3 * c;
        const uint64_t depth = (component[0] & 0x7F) + 1;
        if (component[1] == 0 || component[2] == 0)
            return false;
        deep = deep || depth > 8;
        samples = plus(samples, times({rounded_up(claimed.width, component[1]), rounded_up(claimed.height, component[2]),
                                       rounded_up(depth, 8)}));
    }
    claimed.bits_per_pixel = unsigned(std::min<uint64_t>(components, 4) * (deep ? 16 : 8));
    const uint64_t tiles = times({rounded_up(x_size - tile_x, tile_width), rounded_up(y_size - tile_y, tile_height)});
    // Lossless coding of noise passes the samples by a tenth; by half at most.
    claimed.most_picture_bytes =
        plus(plus(4 + segment, compressed_at_worst(plus(samples, samples / 2))), times({tiles, 1024}));
    return true;
}

// A JP2 file: boxes, the codestream in its "jp2c" box.
bool read_jp2(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    std::size_t at = 0;
    while (at + 8 <= size)
    {
        uint64_t length = big(data + at, 4);
        std::size_t header = 8;
        if (length == 1)
        {
            if (at + 16 > size)
                return false;
            length = big(data + at + 8, 8);
            header = 16;
        }
        if (big(data + at + 4, 4) == 0x6A703263)  // "jp2c"
            return read_j2k_codestream(data + at + header, size - at - header, claimed);
        if (length < header || length > size - at)
            return false;
        at += std::size_t(length);
    }
    return false;
}

// A Radiance picture: text lines up to an empty one, then "-Y <height> +X
// <width>" (or another order of the axes). Each scan line is flat or run
// length coded in four channels, at worst its pixels' four bytes, a count
// byte for every 128 of a channel and its 4-byte start.
bool read_hdr(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    const std::string text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64 << 10));
    if (text.compare(0, 2, "#?") != 0)
        return false;
    const std::size_t blank = text.find("\n\n");
    if (blank == std::string::npos)
        return false;
    std::size_t at = blank + 2;
    const std::size_t line_end = text.find('\n', at);
    if (line_end == std::string::npos)
        return false;
    uint64_t numbers[2] = {};
    char first_axis = 0;
    for (int i = 0; i < 2; ++i)
    {
        while (at < line_end && text[at] == ' ')
            ++at;
        if (at + 2 > line_end || (text[at] != '+' && text[at] != '-') || (text[at + 1] != 'X' && text[at + 1] != 'Y'))
            return false;
        if (i == 0)
            first_axis = text[at + 1];
        at += 2;
        while (at < line_end && text[at] == ' ')
            ++at;
        if (!read_number(data, line_end, at, numbers[i]))
            return false;
    }
    const uint64_t lines = numbers[0], length = numbers[1];
    claimed.width = first_axis == 'Y' ? length : lines;
    claimed.height = first_axis == 'Y' ? lines : length;
    claimed.bits_per_pixel = 96;
    claimed.most_picture_bytes =
        plus(line_end + 1, times({lines, plus(4, times({4, plus(length, rounded_up(length, 128))}))}));
    return true;
}

// "PF" (colour) or "Pf" (grey), width, height and scale as text, then the
// rows of 32-bit floats.
bool read_pfm(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    if (size < 3 || data[0] != 'P' || (data[1] != 'F' && data[1] != 'f'))
        return false;
    std::size_t at = 2;
    uint64_t numbers[2] = {};
    for (uint64_t& number : numbers)
    {
        while (at < size && std::isspace(data[at]))
            ++at;
        if (!read_number(data, size, at, number))
            return false;
    }
    while (at < size && std::isspace(data[at]))
        ++at;
    while (at < size && !std::isspace(data[at]))
        ++at;  // the scale
    if (at >= size)
        return false;
    claimed.width = numbers[0];
    claimed.height = numbers[1];
    const bool colour = data[1] == 'F';
    claimed.bits_per_pixel = colour ? 96 : 32;
    claimed.most_picture_bytes = plus(at + 1, times({claimed.width, claimed.height, uint64_t(colour ? 12 : 4)}));
    return true;
}

// An OpenEXR file of one part: its attributes up to an empty name, the
// window and channels among them. A chunk is stored as it is when
// compressing does not make it smaller, so the samples bound it; each line
// or tile adds its entry in the offset table and its chunk header.
bool read_exr(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    if (size < 8 || little(data, 4) != 20000630)
        return false;
    const uint64_t flags = little(data + 4, 4);
    if (flags & (0x800 | 0x1000))
        return false;  // deep data or several parts
    std::size_t at = 8;
    bool window = false;
    uint64_t sample_bytes_per_pixel = 0, channel_count = 0;
    uint64_t tile_width = 0, tile_height = 0, levels = 1;
    const auto string_end = [&](std::size_t from) -> std::size_t {
        const void* zero = std::memchr(data + from, 0, std::min<std::size_t>(size - from, 256));
        return zero == nullptr ? size : std::size_t(static_cast<const unsigned char*>(zero) - data);
    };
    for (;;)
    {
        if (at >= size)
            return false;
        const std::size_t name_end = string_end(at);
        if (name_end >= size)
            return false;
        if (name_end == at)
        {
            ++at;
            break;
        }
        const std::string name(reinterpret_cast<const char*>(data + at), name_end - at);
        const std::size_t type_end = string_end(name_end + 1);
        if (type_end + 4 >= size)
            return false;
        const uint64_t value_size = little(data + type_end + 1, 4);
        const std::size_t value = type_end + 5;
        if (value_size > size - value)
            return false;
        if (name == "dataWindow" && value_size >= 16)
        {
            const int64_t x_min = int32_t(uint32_t(little(data + value, 4)));
            const int64_t y_min = int32_t(uint32_t(little(data + value + 4, 4)));
            const int64_t x_max = int32_t(uint32_t(little(data + value + 8, 4)));
            const int64_t y_max = int32_t(uint32_t(little(data + value + 12, 4)));
            if (x_max < x_min || y_max < y_min)
                return false;
            claimed.width = uint64_t(x_max - x_min + 1);
            claimed.height = uint64_t(y_max - y_min + 1);
            window = true;
        }
        else if (name == "channels")
        {
            for (std::size_t channel = value; channel < value + value_size && data[channel] != 0;)
            {
                const std::size_t channel_end = string_end(channel);
                if (channel_end + 17 > value + value_size)
                    return false;
                // Sub-sampled channels are counted whole: a bound, not a size.
                sample_bytes_per_pixel += little(data + channel_end + 1, 4) == 1 ? 2 : 4;
                ++channel_count;
                channel = channel_end + 17;
            }
        }
        else if (name == "tiles" && value_size >= 9)
        {
            tile_width = little(data + value, 4);
            tile_height = little(data + value + 4, 4);
            const unsigned mode = data[value + 8] & 0x0F;
            levels = mode == 0 ? 1 : mode == 1 ? 2 : 4;
        }
        at = value + std::size_t(value_size);
    }
    if (!window || channel_count == 0)
        return false;
    claimed.bits_per_pixel = channel_count >= 4 ? 128 : 96;
    const uint64_t samples = times({claimed.width, claimed.height, sample_bytes_per_pixel});
    uint64_t chunks = claimed.height;
    if ((flags & 0x200) != 0)
    {
        if (tile_width == 0 || tile_height == 0)
            return false;
        chunks = plus(times({rounded_up(claimed.width, tile_width), rounded_up(claimed.height, tile_height)}), 4096);
    }
    claimed.most_picture_bytes = plus(at, times({levels, plus(samples, times({chunks, 28}))}));
    return true;
}

// An IFF picture: its BMHD chunk gives size, planes and mask; rows of
// planes (ILBM) or of bytes (PBM), byte-run coded at worst a count byte for
// every 128 bytes of a row.
bool read_iff(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    if (size < 12 || big(data, 4) != 0x464F524D)  // "FORM"
        return false;
    const bool chunky = big(data + 8, 4) == 0x50424D20;  // "PBM "
    for (std::size_t at = 12; at + 8 <= size;)
    {
        const uint64_t length = big(data + at + 4, 4);
        if (big(data + at, 4) == 0x424D4844)  // "BMHD"
        {
            if (at + 8 + 11 > size)
                return false;
            const unsigned char* header = data + at + 8;
            claimed.width = big(header, 2);
            claimed.height = big(header + 2, 2);
            const uint64_t planes = header[8];
            claimed.bits_per_pixel = planes <= 8 ? 8 : 24;
            const uint64_t row = chunky ? rounded_up(claimed.width, 2) * 2 * rounded_up(planes, 8)
                                        : times({rounded_up(claimed.width, 16) * 2, planes + (header[9] == 1 ? 1 : 0)});
            const uint64_t rows = times({row, claimed.height});
            claimed.most_picture_bytes =
                plus(plus(at, 4096), header[10] == 0 ? rows : plus(plus(rows, rows / 64), times({claimed.height, 64})));
            return true;
        }
        if (length > size)
            return false;
        at += 8 + std::size_t(length) + (length & 1);
    }
    return false;
}

// A PNG-like stream's first chunk (JHDR of a JNG, MHDR of an MNG) gives the
// size; its picture is reckoned as a JPEG's and its alpha rows as a PNG's.
bool read_png_like(const unsigned char* data, std::size_t size, uint64_t chunk, claimed_size& claimed)
{
    if (size < 24 || big(data + 12, 4) != chunk)
        return false;
    claimed.width = big(data + 16, 4);
    claimed.height = big(data + 20, 4);
    claimed.bits_per_pixel = 32;
    const uint64_t pixels = times({claimed.width, claimed.height});
    claimed.most_picture_bytes = plus(times({pixels, jpeg_bytes_per_pixel}), compressed_at_worst(times({pixels, 2})));
    return true;
}

// A JPEG XR file: its directory's width and height; its coded pixels at
// worst as wide as its widest format, four float samples.
bool read_jxr(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    if (size < 10 || data[0] != 'I' || data[1] != 'I' || data[2] != 0xBC)
        return false;
    const uint64_t directory = little(data + 4, 4);
    if (directory + 2 > size)
        return false;
    const uint64_t entries = little(data + directory, 2);
    bool width = false, height = false;
    for (uint64_t i = 0; i < entries && directory + 2 + 12 * (i + 1) <= size; ++i)
    {
        const unsigned char* entry = data + directory + 2 + 12 * i;
        const uint64_t tag = little(entry, 2);
        const uint64_t value = little(entry + 2, 2) == 3 ? little(entry + 8, 2) : little(entry + 8, 4);
        if (tag == 0xBC80)
        {
            claimed.width = value;
            width = true;
        }
        else if (tag == 0xBC81)
        {
            claimed.height = value;
            height = true;
        }
    }
    if (!width || !height)
        return false;
    claimed.most_picture_bytes = plus(directory + 2 + 12 * entries, compressed_at_worst(times({claimed.width, claimed.height, 16})));
    return true;
}

bool read_webp(const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    if (size < 30 || big(data, 4) != 0x52494646 || big(data + 8, 4) != 0x57454250)
        return false;
    const uint64_t chunk = big(data + 12, 4);
    if (chunk == 0x56503858)  // "VP8X": the canvas
    {
        claimed.width = little(data + 24, 3) + 1;
        claimed.height = little(data + 27, 3) + 1;
    }
    else if (chunk == 0x5650384C && data[20] == 0x2F)  // "VP8L"
    {
        const uint64_t bits = little(data + 21, 4);
        claimed.width = (bits & 0x3FFF) + 1;
        claimed.height = ((bits >> 14) & 0x3FFF) + 1;
    }
    else if (chunk == 0x56503820 && data[23] == 0x9D && data[24] == 0x01 && data[25] == 0x2A)  // "VP8 "
    {
        claimed.width = little(data + 26, 2) & 0x3FFF;
        claimed.height = little(data + 28, 2) & 0x3FFF;
    }
    else
    {
        return false;
    }
    // Colour and an alpha plane, incompressible.
    claimed.most_picture_bytes = compressed_at_worst(times({claimed.width, claimed.height, 5}));
    return true;
}
}  // namespace

bool read_fixed_header(int freeimage_format, const unsigned char* data, std::size_t size, claimed_size& claimed)
{
    if (data == nullptr || size == 0)
        return false;
    switch (freeimage_format)
    {
    case FIF_DDS:
        if (size < 20 || big(data, 4) != 0x44445320)
            return false;
    {
        claimed.height = little(data + 12, 4);
        claimed.width = little(data + 16, 4);
        // The main surface behind the 128-byte header: blocks of 4 x 4 pixels
        // of 8 bytes (DXT1, the smallest rate of any block format) or 16, or
        // the pixels at their bit count.
        if (size < 128)
        {
            claimed.least_file_bytes = 128;
            return true;
        }
        const uint64_t pixel_flags = little(data + 80, 4);
        const uint64_t four_cc = big(data + 84, 4);
        const uint64_t bit_count = little(data + 88, 4);
        const uint64_t blocks = times({rounded_up(claimed.width, 4), rounded_up(claimed.height, 4)});
        uint64_t surface = times({blocks, 8});
        if ((pixel_flags & 0x4) == 0 && bit_count > 0)  // no FourCC: RGB at bit_count
            surface = times({rounded_up(times({claimed.width, bit_count}), 8), claimed.height});
        else if (four_cc == 0x44585433 || four_cc == 0x44585434 || four_cc == 0x44585435 ||
                 four_cc == 0x44585432)  // DXT2 to DXT5
            surface = times({blocks, 16});
        claimed.least_file_bytes = plus(128, surface);
        // The main surface at its widest: the pixels at their bit count, or
        // 16-byte blocks; behind the header and its extension.
        const uint64_t rows = times({rounded_up(times({claimed.width, std::max<uint64_t>(bit_count, 32)}), 8),
                                     claimed.height});
        claimed.most_picture_bytes = plus(148, std::max(rows, times({blocks, 16})));
        return true;
    }
    case FIF_GIF:
    {
        if (size < 13)
            return false;
        claimed.width = little(data + 6, 2);
        claimed.height = little(data + 8, 2);
        uint64_t width = 0, height = 0;
        if (first_gif_frame(data, size, width, height))
        {
            claimed.width = std::max(claimed.width, width);
            claimed.height = std::max(claimed.height, height);
        }
        // LZW at its best: 12-bit codes each standing for at most 4096
        // pixels, so 3 bytes for every 8192 pixels.
        claimed.least_file_bytes = plus(13, rounded_up(times({claimed.width, claimed.height, 3}), 8192));
        // The decoder walks every frame of an animation when it opens the
        // file, and the frames are as many as the file holds: bounded as any
        // picture of its screen's size is, at the widest depth, not by its
        // first frame (LZW at its worst, 2 bytes a pixel).
        claimed.most_picture_bytes = plus(13 + 768 + 10 + 768, times({claimed.width, claimed.height, 16}));
        return true;
    }
    case FIF_PCX:
    {
        if (size < 12)
            return false;
        const uint64_t left = little(data + 4, 2), top = little(data + 6, 2);
        const uint64_t right = little(data + 8, 2), bottom = little(data + 10, 2);
        claimed.width = right >= left ? right - left + 1 : 0;
        claimed.height = bottom >= top ? bottom - top + 1 : 0;
        // Behind the 128-byte header, every row of every plane; run-length
        // coded, a pair of bytes holds at most 63 of them.
        if (size >= 68)
        {
            const uint64_t row = times({little(data + 66, 2), std::max<uint64_t>(1, data[65]), claimed.height});
            claimed.least_file_bytes = plus(128, data[2] == 0 ? row : rounded_up(times({row, 2}), 63));
            // Coded, a byte of the top two values takes two; a palette of
            // 769 bytes may follow.
            claimed.most_picture_bytes = plus(128 + 769, data[2] == 0 ? row : times({row, 2}));
        }
        return true;
    }
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
        return read_pnm(data, size, claimed);
    case FIF_PSD:
        if (size < 26 || big(data, 4) != 0x38425053)
            return false;
    {
        claimed.height = big(data + 14, 4);
        claimed.width = big(data + 18, 4);
        // Behind the colour mode data, the resources and the layers, the
        // merged picture: raw, exactly; PackBits, a count per row and channel
        // and at least 2 bytes for every 128.
        uint64_t at = 26;
        // A large document (version 2) gives its layers' length in 8 bytes.
        const bool large_document = big(data + 4, 2) == 2;
        for (int section = 0; section < 3; ++section)
        {
            const int length_bytes = section == 2 && large_document ? 8 : 4;
            if (at + uint64_t(length_bytes) > size)
                return true;
            at = plus(at + uint64_t(length_bytes), big(data + at, length_bytes));
        }
        if (at + 2 > size)
        {
            claimed.least_file_bytes = plus(at, 2);
            return true;
        }
        const uint64_t channels = big(data + 12, 2);
        const uint64_t depth = big(data + 22, 2);
        const uint64_t row = rounded_up(times({claimed.width, depth}), 8);
        const uint64_t compression = big(data + at, 2);
        const uint64_t rows = times({row, claimed.height, channels});
        if (compression == 0)
            claimed.least_file_bytes = plus(at + 2, rows);
        else if (compression == 1)
            claimed.least_file_bytes =
                plus(at + 2, times({claimed.height, channels, plus(2, times({rounded_up(row, 128), 2}))}));
        // Behind the layers, the merged picture: PackBits adds a count byte
        // for every 128 and each row's count, deflate less than an eighth.
        const uint64_t packed = plus(plus(rows, times({claimed.height, channels, rounded_up(row, 128)})),
                                     times({claimed.height, channels, 4}));
        claimed.most_picture_bytes =
            plus(at + 2, compression == 0 ? rows : compression == 1 ? packed : compressed_at_worst(rows));
        return true;
    }
    case FIF_RAS:
        if (size < 16 || big(data, 4) != 0x59A66A95)
            return false;
    {
        claimed.width = big(data + 4, 4);
        claimed.height = big(data + 8, 4);
        if (size < 32)
        {
            claimed.least_file_bytes = 32;
            return true;
        }
        // Rows padded to 16 bits behind the header and the colour map; the
        // run-length type holds at most 256 bytes in 3.
        const uint64_t pixels = times({rounded_up(times({claimed.width, big(data + 12, 4)}), 16), 2, claimed.height});
        const uint64_t start = plus(32, big(data + 28, 4));
        const bool coded = big(data + 20, 4) == 2;
        claimed.least_file_bytes = plus(start, coded ? rounded_up(times({pixels, 3}), 256) : pixels);
        // Run-length coded, the escape byte takes two.
        claimed.most_picture_bytes = plus(start, coded ? times({pixels, 2}) : pixels);
        return true;
    }
    case FIF_SGI:
        if (size < 12 || big(data, 2) != 474)
            return false;
    {
        claimed.width = big(data + 6, 2);
        claimed.height = big(data + 8, 2);
        // Behind the 512-byte header, every channel's rows at their bytes a
        // sample; run-length coded, a count for every 127 samples, a row's
        // end and the tables of rows' places and lengths.
        const uint64_t channels = std::max<uint64_t>(big(data + 10, 2), 1);
        const uint64_t rows = times({claimed.width, std::max<uint64_t>(claimed.height, 1), channels,
                                     std::max<uint64_t>(data[3], 1)});
        const uint64_t row_count = times({std::max<uint64_t>(claimed.height, 1), channels});
        claimed.most_picture_bytes =
            plus(512, data[2] == 0 ? rows : plus(plus(rows, rows / 64), times({row_count, 16})));
        return true;
    }
    case FIF_TARGA:
        if (size < 18)
            return false;
    {
        claimed.width = little(data + 12, 2);
        claimed.height = little(data + 14, 2);
        // Behind the header, the image id and the colour map, the pixels:
        // exactly when stored as they are, at most 128 in a run-length
        // packet of a byte and one pixel.
        const uint64_t pixel_bytes = rounded_up(data[16], 8);
        const uint64_t start = 18 + data[0] + (data[1] != 0 ? little(data + 5, 2) * rounded_up(data[7], 8) : 0);
        const uint64_t pixels = times({claimed.width, claimed.height});
        const unsigned type = data[2];
        if (type >= 1 && type <= 3)
            claimed.least_file_bytes = plus(start, times({pixels, std::max<uint64_t>(1, pixel_bytes)}));
        else if (type >= 9 && type <= 11)
            claimed.least_file_bytes = plus(start, times({rounded_up(pixels, 128), 1 + pixel_bytes}));
        // Run-length coded, a packet of one pixel at worst.
        claimed.most_picture_bytes =
            plus(start, times({pixels, type >= 9 ? 1 + pixel_bytes : std::max<uint64_t>(1, pixel_bytes)}));
        return true;
    }
    case FIF_WBMP:
        return read_wbmp(data, size, claimed);
    case FIF_WEBP:
        return read_webp(data, size, claimed);
    case FIF_BMP:
        return read_bmp(data, size, claimed);
    case FIF_ICO:
        return read_ico(data, size, claimed);
    case FIF_XBM:
        return read_xbm(data, size, claimed);
    case FIF_XPM:
        return read_xpm(data, size, claimed);
    case FIF_J2K:
        return read_j2k_codestream(data, size, claimed);
    case FIF_JP2:
        return read_jp2(data, size, claimed);
    case FIF_HDR:
        return read_hdr(data, size, claimed);
    case FIF_PFM:
        return read_pfm(data, size, claimed);
    case FIF_EXR:
        return read_exr(data, size, claimed);
    case FIF_LBM:
        return read_iff(data, size, claimed);
    case FIF_JNG:
        return read_png_like(data, size, 0x4A484452, claimed);  // "JHDR"
    case FIF_MNG:
        return read_png_like(data, size, 0x4D484452, claimed);  // "MHDR"
    case FIF_JXR:
        return read_jxr(data, size, claimed);
    case FIF_KOALA:
        // A Commodore 64 picture: load address, bitmap, screen and colour
        // memory and the background colour.
        claimed.width = 320;
        claimed.height = 200;
        claimed.bits_per_pixel = 24;
        claimed.most_picture_bytes = 2 + 8000 + 1000 + 1000 + 1;
        return true;
    case FIF_CUT:
        if (size < 6)
            return false;
        // Each row: its length, runs of at most 127 bytes with a count byte
        // each, and its end.
        claimed.width = little(data, 2);
        claimed.height = little(data + 2, 2);
        claimed.bits_per_pixel = 8;
        claimed.most_picture_bytes =
            plus(6, times({claimed.height, plus(plus(claimed.width, rounded_up(claimed.width, 127)), 3)}));
        return true;
    case FIF_PCD:
        // The base picture of 768 x 512, in luma and half-size chroma, at
        // its fixed place.
        claimed.width = 768;
        claimed.height = 512;
        claimed.bits_per_pixel = 24;
        claimed.most_picture_bytes = 0x30000 + 768 * 512 * 3 / 2;
        return true;
    default:
        return false;
    }
}

uint64_t most_bytes_per_pixel(int freeimage_format)
{
    switch (freeimage_format)
    {
    case FIF_WBMP:
    case FIF_XBM:
    case FIF_CUT:
    case FIF_GIF:
        return 2;
    case FIF_IFF:
    case FIF_TARGA:
    case FIF_HDR:
        return 5;
    case FIF_PCX:
    case FIF_RAS:
        return 8;
    case FIF_SGI:
    case FIF_WEBP:
        return 10;
    case FIF_PFM:
        return 12;
    case FIF_PBM:
    case FIF_PGM:
    case FIF_PPM:
        return 21;  // three samples of up to five digits, a space and a line break's share each
    default:
        return 24;  // four float samples and the overhead of their coding
    }
}
}  // namespace zev
