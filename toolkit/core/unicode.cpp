/*
 * Converts single characters between code points and their UTF-8 or UTF-16 units. The decoders
 * read at a caller-held pointer and move it past what they consumed; the encoders fill the small
 * unit buffer of an encoded_character, whose length is found from its zero units, not stored. A
 * decoder that returns 0 without moving the pointer has decoded nothing, while 0 with the pointer
 * moved is a real U+0000, so a loop over text must check the pointer.
 */
#include "toolkit/core/unicode.h"

#include <cstring>

#include "toolkit/core/assert.h"

namespace zev
{
std::string encoded_character::utf8() const
{
    // A zero unit ends the text, so U+0000 yields an empty string; the bound of 4 covers
    // characters that fill the buffer.
    size_t length = 0;
    while (length < 4 && units[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(units), length);
}

char16_t encoded_character::utf16_unit(int index) const
{
    if (index < 0 || index > 1)
        return 0;
    char16_t unit;
    // Copied bytewise because units is a byte array; index 1 reads bytes 2 and 3, in the machine's
    // own byte order.
    std::memcpy(&unit, units + 2 * index, sizeof unit);
    return unit;
}

int encoded_character::size() const
{
    if (is_utf16)
        return utf16_unit(0) == 0 ? 0 : utf16_unit(1) == 0 ? 1 : 2;
    return static_cast<int>(utf8().size());
}

uint32_t utf16_to_unicode_character(const char16_t*& ptr, size_t remaining)
{
    if (remaining == 0)
        return 0;
    const uint32_t first = ptr[0];
    if (first < 0xD800 || first > 0xDBFF)
    {
        ptr += 1;
        return first;
    }
    // A high surrogate at the end of the input lacks its partner; the pointer stays on it.
    if (remaining < 2)
        return 0;
    zev_assert(0xDC00 <= ptr[1] && ptr[1] <= 0xDFFF, __FILE__, __LINE__, __PRETTY_FUNCTION__,
               "0xDC00<=ptr[1]&&ptr[1]<=0xDFFF");
    const uint32_t second = ptr[1];
    ptr += 2;
    // Each surrogate carries 10 bits: D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    return 0x10000 + (first - 0xD800) * 0x400 + (second - 0xDC00);
}

encoded_character unicode_to_utf16(uint32_t code_point)
{
    encoded_character result;
    result.is_utf16 = true;
    char16_t units[2] = {0, 0};
    // Surrogate values and anything above 0x10FFFF match neither branch and leave both units zero,
    // which size reports as 0.
    if (code_point < 0xD800 || (code_point >= 0xE000 && code_point <= 0xFFFF))
    {
        units[0] = static_cast<char16_t>(code_point);
    }
    else if (code_point >= 0x10000 && code_point <= 0x10FFFF)
    {
        const uint32_t offset = code_point - 0x10000;
        units[0] = static_cast<char16_t>(0xD800 + (offset >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    }
    std::memcpy(result.units, units, sizeof units);
    return result;
}

encoded_character unicode_to_utf8(uint32_t code_point)
{
    encoded_character result;
    uint8_t* out = result.units;
    if (code_point < 0x80)
    {
        out[0] = static_cast<uint8_t>(code_point);
    }
    else if (code_point < 0x800)
    {
        out[0] = static_cast<uint8_t>(0xC0 | (code_point >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
    }
    else if (code_point < 0x10000)
    {
        // For 0x20AC the three bytes are E2 82 AC, holding 4, 6 and 6 bits.
        out[0] = static_cast<uint8_t>(0xE0 | (code_point >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((code_point >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
    }
    else if (code_point <= 0x10FFFF)
    {
        out[0] = static_cast<uint8_t>(0xF0 | (code_point >> 18));
        out[1] = static_cast<uint8_t>(0x80 | ((code_point >> 12) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | ((code_point >> 6) & 0x3F));
        out[3] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
    }
    return result;
}

uint32_t utf8_to_unicode_character(const unsigned char*& ptr, size_t remaining)
{
    if (remaining == 0)
        return 0;
    const unsigned char lead = ptr[0];
    size_t length;
    uint32_t code_point;
    if (lead < 0x80)
    {
        length = 1;
        code_point = lead;
    }
    else if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        code_point = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        code_point = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        code_point = lead & 0x07;
    }
    else
    {
        return 0;  // a continuation byte, or 0xF8 and up
    }
    // Checked before the loop so that a sequence cut off by the end of the input is not read past
    // it.
    if (remaining < length)
        return 0;
    // Every further byte appends its low 6 bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    for (size_t i = 1; i < length; ++i)
        code_point = (code_point << 6) | (ptr[i] & 0x3F);
    ptr += length;
    return code_point;
}
}  // namespace zev
