/*
 * Turns typed vectors into a flat run of tagged items and back. The number types go through
 * with_number_vector, which maps a tag from 1 to 10 to its vector, so writing, reading, counting
 * and dumping walk the same tags in the same order; strings are handled separately after them. put
 * and get fix the byte order, and serialize and deserialize build the item layout on top of them.
 * A change to a tag or a layout must be made on both the writing and the reading side.
 */
#include "toolkit/core/packet.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>

#include "toolkit/core/exception.h"
#include "toolkit/core/text.h"

namespace zev
{
namespace
{
constexpr uint8_t string_tag = 12;
// Strings with a 64-bit length; no writer produces them, but they are read.
constexpr uint8_t long_string_tag = 11;
constexpr uint8_t long_string_tag_too = 27;
// An array item's tag is its scalar tag plus this.
constexpr uint8_t array_offset = 16;
// The count of an array item is a single byte.
constexpr size_t max_array_count = 255;

// The unsigned integer as wide as T, so that shifts also work on the bits of floats and signed
// values.
template <typename T>
using bits_of = std::conditional_t<sizeof(T) == 1, uint8_t,
                    std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

// Little-endian whatever the machine, floats by their IEEE 754 bit pattern.
template <typename T>
void put(std::string& out, T value)
{
    bits_of<T> bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Lowest byte first: the 32-bit value 258 becomes 02 01 00 00.
    for (size_t byte = 0; byte < sizeof bits; ++byte)
        out.push_back(static_cast<char>(static_cast<uint8_t>(bits >> (8 * byte))));
}

// The caller must have checked that sizeof(T) bytes are there. Each passes through uint8_t first,
// as a negative char would otherwise set the higher bits too.
template <typename T>
T get(const char* in)
{
    bits_of<T> bits = 0;
    for (size_t byte = 0; byte < sizeof bits; ++byte)
        bits |= static_cast<bits_of<T>>(static_cast<uint8_t>(in[byte])) << (8 * byte);
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Calls action with the number vector of a scalar tag (1 to 10).
template <typename Packet, typename Action>
void with_number_vector(Packet& p, int tag, Action&& action)
{
    // Packet is const when writing and plain when reading, so one switch serves both. The case
    // numbers are the tags in stored bytes; renumbering them would make existing data read into
    // the wrong vectors.
    switch (tag)
    {
    case 1: action(p.int8s); break;
    case 2: action(p.uint8s); break;
    case 3: action(p.int16s); break;
    case 4: action(p.uint16s); break;
    case 5: action(p.int32s); break;
    case 6: action(p.uint32s); break;
    case 7: action(p.int64s); break;
    case 8: action(p.uint64s); break;
    case 9: action(p.floats); break;
    case 10: action(p.doubles); break;
    default: break;
    }
}

// Array tags therefore run from 17 to 26 and meet none of the string tags 11, 12 and 27.
constexpr int first_number_tag = 1;
constexpr int last_number_tag = 10;

// The int16 values 1 and 2 (tag 3) become the array item 13 02 01 00 02 00 in hexadecimal, while a
// lone 1 becomes 03 01 00. An empty vector writes nothing, and one of 256 values falls back to 256
// scalar items.
template <typename T>
void write_number_vector(std::string& out, const std::vector<T>& values, uint8_t tag, bool per_value)
{
    if (values.size() >= 2 && values.size() <= max_array_count && !per_value)
    {
        out.push_back(static_cast<char>(tag + array_offset));
        out.push_back(static_cast<char>(values.size()));
        for (T value : values)
            put(out, value);
        return;
    }
    for (T value : values)
    {
        out.push_back(static_cast<char>(tag));
        put(out, value);
    }
}

template <typename T>
void append_number(std::string& out, T value)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        // The default notation of a standard stream (six significant digits),
        // without the stream's locale.
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6);
        // to_chars writes no terminator; result.ptr marks the end of the digits.
        out.append(buffer, result.ptr);
    }
    else
    {
        // Widened so that 8-bit values print as numbers, not characters.
        out += std::to_string(+value);
    }
}
}  // namespace

packet::packet(const std::string& bytes)
{
    // The result is not kept: after cut-off bytes the packet holds the items before the cut. Call
    // deserialize directly to learn whether all was read.
    deserialize(bytes);
}

std::string packet::serialize(bool per_value) const
{
    std::string out;
    for (int tag = first_number_tag; tag <= last_number_tag; ++tag)
        with_number_vector(*this, tag, [&](const auto& values) { write_number_vector(out, values, static_cast<uint8_t>(tag), per_value); });
    for (const std::string& text : strings)
    {
        // Checked before the cast below, which would cut the length to its low 32 bits and leave a
        // reader out of step with the items that follow.
        if (text.size() > std::numeric_limits<uint32_t>::max())
            throw exception("a packet string of " + std::to_string(text.size()) + " bytes does not fit the 32-bit length of its item");
        out.push_back(static_cast<char>(string_tag));
        put(out, static_cast<uint32_t>(text.size()));
        out += text;
    }
    return out;
}

bool packet::deserialize(const std::string& bytes)
{
    for (int tag = first_number_tag; tag <= last_number_tag; ++tag)
        with_number_vector(*this, tag, [](auto& values) { values.clear(); });
    strings.clear();

    // Every length comes from the data, so each is checked against what remains
    // before it moves the position: a damaged side file must neither read past
    // the end nor wrap the position around.
    const char* data = bytes.data();
    const size_t length = bytes.size();
    size_t position = 0;
    // position stands on a tag at the start of each round, and every branch moves it forward or
    // returns, so the loop ends.
    while (position < length)
    {
        const uint8_t tag = static_cast<uint8_t>(data[position]);
        const size_t remaining = length - position - 1;
        const char* payload = data + position + 1;
        if (tag >= first_number_tag && tag <= last_number_tag)
        {
            bool complete = true;
            with_number_vector(*this, tag, [&](auto& values) {
                using T = typename std::decay_t<decltype(values)>::value_type;
                if (remaining < sizeof(T))
                {
                    // return leaves only the lambda, so the flag carries the failure out to the
                    // loop.
                    complete = false;
                    return;
                }
                values.push_back(get<T>(payload));
                position += 1 + sizeof(T);
            });
            if (!complete)
                return false;
        }
        else if (tag >= first_number_tag + array_offset && tag <= last_number_tag + array_offset)
        {
            // Besides guarding the count byte, this keeps remaining - 1 below from wrapping
            // around. A count of 0 is accepted and empties the vector.
            if (remaining < 1)
                return false;
            const size_t count = static_cast<uint8_t>(payload[0]);
            bool complete = true;
            with_number_vector(*this, tag - array_offset, [&](auto& values) {
                using T = typename std::decay_t<decltype(values)>::value_type;
                if (remaining - 1 < count * sizeof(T))
                {
                    complete = false;
                    return;
                }
                // An array item replaces what scalar items of its type put there before.
                values.resize(count);
                for (size_t index = 0; index < count; ++index)
                    values[index] = get<T>(payload + 1 + index * sizeof(T));
                // Tag and count take the 2 bytes: three 32-bit values move the position by 2 + 12
                // = 14.
                position += 2 + count * sizeof(T);
            });
            if (!complete)
                return false;
        }
        else if (tag == string_tag || tag == long_string_tag || tag == long_string_tag_too)
        {
            const size_t length_size = tag == string_tag ? 4 : 8;
            if (remaining < length_size)
                return false;
            const uint64_t text_length = tag == string_tag ? get<uint32_t>(payload) : get<uint64_t>(payload);
            // Compared as 64 bits before any narrowing, and by subtraction, since adding a huge
            // length could wrap. The check above makes sure the subtraction cannot.
            if (text_length > remaining - length_size)
                return false;
            strings.emplace_back(payload + length_size, static_cast<size_t>(text_length));
            // "ab" is stored as 0C 02 00 00 00 61 62, so the position moves by 1 + 4 + 2 = 7.
            position += 1 + length_size + static_cast<size_t>(text_length);
        }
        else
        {
            // Moves on by one byte only, so the next byte is tried as a tag.
            ++position;
        }
    }
    return true;
}

std::string packet::to_hex() const
{
    // The qualifier is needed: inside the class, plain to_hex would find this member.
    const std::string hex = zev::to_hex(serialize(false));
    std::string text;
    text.reserve(hex.size() / 2 * 3);
    for (size_t i = 0; i < hex.size(); i += 2)
    {
        text.append(hex, i, 2);
        text.push_back(' ');
    }
    return text;
}

int packet::size() const
{
    // A string counts as one value whatever its length.
    size_t count = strings.size();
    for (int tag = first_number_tag; tag <= last_number_tag; ++tag)
        with_number_vector(*this, tag, [&](const auto& values) { count += values.size(); });
    return static_cast<int>(count);
}

std::string packet::dump(bool skip_long_strings, bool without_hex) const
{
    // Indexed by tag - 1, with the strings heading last at index 10, so the order must follow the
    // tags. The first has no line break because the text before it ends with one.
    static const char* const headings[] = {
        "8-Bit ints (",       "\n8-Bit unsigned ints (", "\n16-Bit ints (", "\n16-Bit unsigned ints (",
        "\n32-Bit ints (",    "\n32-Bit unsigned ints (", "\n64-Bit ints (", "\n64-Bit unsigned ints (",
        "\nfloats (",         "\ndoubles (",             "\nstrings (",
    };
    constexpr size_t long_string = 100;

    std::string text = without_hex ? "packet data:\n" : "packet data: " + to_hex() + "\n";
    for (int tag = first_number_tag; tag <= last_number_tag; ++tag)
    {
        with_number_vector(*this, tag, [&](const auto& values) {
            text += headings[tag - 1];
            text += std::to_string(values.size());
            text += "): ";
            for (auto value : values)
            {
                text += ' ';
                append_number(text, value);
            }
        });
    }
    text += headings[10];
    text += std::to_string(strings.size());
    text += "): ";
    for (const std::string& entry : strings)
    {
        // A string of exactly 100 bytes is still shown. The hexadecimal heading holds the bytes of
        // skipped strings as well, so a short dump needs without_hex too.
        if (skip_long_strings && entry.size() > long_string)
            text += " [string with " + std::to_string(entry.size()) + " bytes skipped]";
        else
            text += " \"" + entry + "\"";
    }
    return text;
}
}  // namespace zev
