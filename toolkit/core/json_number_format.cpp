/*
 * Parses a printf-style format once into fields, then lays out numbers from those fields alone.
 * The constructor walks the text in printf's order: literal prefix, flags, width, precision, an
 * optional "l", the conversion letter, literal suffix. The write step lets std::to_chars produce
 * the digits and adds sign, padding and literals around them itself.
 */
#include "toolkit/core/json_number_impl.h"

#include <vector>

#include "toolkit/core/exception.h"

namespace zev::json
{
namespace
{
// Copies literal text up to the next lone "%", turning "%%" into "%".
const char* copy_literal(const char* format, std::string& out)
{
    while (*format)
    {
        // Tested before the lone "%", or the first half of a "%%" would end the literal.
        if (format[0] == '%' && format[1] == '%')
        {
            out.push_back('%');
            format += 2;
        }
        else if (format[0] == '%')
        {
            break;
        }
        else
        {
            out.push_back(*format++);
        }
    }
    return format;
}

// Digits of a width or precision; a format is the program's own, so a few
// digits are all it needs.
int read_count(const char*& format)
{
    int count = 0;
    while (*format >= '0' && *format <= '9')
    {
        count = count * 10 + (*format++ - '0');
        // Checked after each digit, so count never passes 100009 and the int cannot overflow.
        if (count > 10000)
            throw exception("number format \"" + std::string(format) + "\": width or precision too large");
    }
    return count;
}
}  // namespace

number_format::number_format(const char* format)
{
    const std::string whole = format ? format : "";
    const auto unsupported = [&whole]() { return exception("unsupported number format \"" + whole + "\" for a JSON real"); };
    const char* at = copy_literal(whole.c_str(), prefix);
    if (*at != '%')
        throw unsupported();
    ++at;
    // Flags may repeat and come in any order; "+" wins over a blank whichever is first.
    for (;; ++at)
    {
        if (*at == '-')
            left_align = true;
        else if (*at == '0')
            zero_pad = true;
        else if (*at == '+')
            positive_sign = '+';
        else if (*at == ' ')
            positive_sign = positive_sign ? positive_sign : ' ';
        else
            break;
    }
    width = read_count(at);
    if (*at == '.')
    {
        // A point without digits means precision 0; without a point the default of 6 stays.
        ++at;
        precision = read_count(at);
    }
    if (*at == 'l')
        ++at;
    switch (*at)
    {
    case 'f': case 'F': style = std::chars_format::fixed; break;
    case 'e': case 'E': style = std::chars_format::scientific; break;
    case 'g': case 'G': style = std::chars_format::general; break;
    default: throw unsupported();
    }
    upper_case = *at == 'F' || *at == 'E' || *at == 'G';
    ++at;
    // Stopping short of the terminator means a second conversion, which is refused.
    if (*copy_literal(at, suffix) != '\0')
        throw unsupported();
}

void number_format::write(std::string& out, double number) const
{
    // Fixed notation of the largest doubles takes 309 digits before the point.
    constexpr size_t digits_before_point = 330;
    char small[512];
    std::vector<char> large;
    char* buffer = small;
    size_t capacity = sizeof small;
    // Precision 182 still fits the 512 bytes; 183 needs the vector.
    if (static_cast<size_t>(precision) + digits_before_point > capacity)
    {
        large.resize(static_cast<size_t>(precision) + digits_before_point);
        buffer = large.data();
        capacity = large.size();
    }
    const auto result = std::to_chars(buffer, buffer + capacity, number, style, precision);
    std::string_view digits(buffer, static_cast<size_t>(result.ptr - buffer));

    std::string_view sign;
    const char positive[2] = {positive_sign, 0};
    // The sign is taken off so that zeros can go between it and the digits: "%08.2f" turns
    // -3.14159 into "-0003.14". Testing the text rather than the number keeps the minus of -0.0.
    if (!digits.empty() && digits.front() == '-')
    {
        sign = "-";
        digits.remove_prefix(1);
    }
    else if (positive_sign)
    {
        sign = positive;
    }

    out += prefix;
    // Prefix and suffix don't count towards the width.
    const size_t length = sign.size() + digits.size();
    const size_t padding = static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
    if (!left_align && !zero_pad)
        out.append(padding, ' ');
    out += sign;
    if (!left_align && zero_pad)
        out.append(padding, '0');
    if (upper_case)
        for (char c : digits)
            out.push_back(c == 'e' ? 'E' : c);
    else
        out += digits;
    if (left_align)
        out.append(padding, ' ');
    out += suffix;
}
}  // namespace zev::json
