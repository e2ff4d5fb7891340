// Single code points to and from UTF-16 and UTF-8. UTF-16 text is
// char16_t here (wchar_t is 32 bits on Linux).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zev
{
// One encoded code point in eight bytes: up to four UTF-8 bytes or up to two
// UTF-16 units (the rest 0), a 16-bit zero that terminates them, and whether
// the units are UTF-16.
struct encoded_character
{
    uint8_t units[4] = {0, 0, 0, 0};
    uint16_t terminator = 0;
    bool is_utf16 = false;

    // The UTF-8 bytes up to the first zero byte (UTF-8 form only).
    std::string utf8() const;
    // UTF-16 unit 0 or 1 (UTF-16 form only); 0 where there is none.
    char16_t utf16_unit(int index) const;
    // The number of UTF-16 units (0 to 2) or UTF-8 bytes (0 to 4).
    int size() const;
};
static_assert(sizeof(encoded_character) == 8, "eight bytes");

// Decodes one code point from UTF-16 text at ptr, of which remaining units are
// left, and moves ptr past it. A lone low surrogate is its own code point; a
// high surrogate without a following unit gives 0 and leaves ptr (so does
// remaining 0); a high surrogate before anything but a low surrogate fails
// zev_assert (it throws the assertion text).
uint32_t utf16_to_unicode_character(const char16_t*& ptr, size_t remaining);

// One unit below U+D800 and from U+E000 to U+FFFF, a surrogate pair (high unit
// first) from U+10000 to U+10FFFF, no unit for U+D800 to U+DFFF and above U+10FFFF.
encoded_character unicode_to_utf16(uint32_t code_point);

// The one to four UTF-8 bytes of a code point; no byte above U+10FFFF.
encoded_character unicode_to_utf8(uint32_t code_point);

// Decodes one code point from UTF-8 by its lead byte and moves ptr past it. A
// continuation byte or a byte from 0xF8 up as lead byte, or fewer bytes left
// than the lead byte announces, gives 0 and leaves ptr where it was.
uint32_t utf8_to_unicode_character(const unsigned char*& ptr, size_t remaining);
}  // namespace zev
