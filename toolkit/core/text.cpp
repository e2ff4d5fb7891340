#include "toolkit/core/text.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace zev
{
std::string substr(const std::string& text, size_t pos, size_t count)
{
    return text.substr(pos, count);
}

int to_int(const std::string& text, int default_value)
{
    std::string cleaned = text;
    bool number_like = false;
    for (char& c : cleaned)
    {
        if ((c >= '0' && c <= '9') || c == '-')
            number_like = true;
        else
            c = ' ';
    }
    if (!number_like)
        return default_value;

    // std::stoi rules without the locale: skip leading blanks, read one
    // optionally negative decimal number, ignore what follows it.
    size_t first = cleaned.find_first_not_of(' ');
    const char* begin = cleaned.data() + first;
    const char* end = cleaned.data() + cleaned.size();
    int value = 0;
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error == std::errc::invalid_argument || stop == begin)
        throw std::invalid_argument("stoi");
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("stoi");
    return value;
}

double to_double(const std::string& text, double default_value)
{
    // Walks from the last character to the first, so the first separator met
    // is the rightmost one.
    char first_separator = 0;
    int state = 0;  // 0: no decimal separator yet, 1: decimal separator met, 2: grouping met
    double value = 0.0;
    double whole = 0.0;
    double value_weight = 1.0;  // 10^(position of the next digit in value - 1)
    double whole_weight = 1.0;
    bool negative = false;
    int exponent = 0;
    bool digit_seen = false;

    for (auto it = text.rbegin(); it != text.rend(); ++it)
    {
        const char c = *it;
        if (c == 'E' || c == 'e')
        {
            if (negative)
                value = -value;
            // Truncated toward zero; an exponent beyond the int range is held
            // at its end (the conversion alone would be undefined), which still
            // gives infinity or zero.
            exponent = static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                                   static_cast<double>(std::numeric_limits<int>::max())));
            value = 0.0;
            whole = 0.0;
            value_weight = 1.0;
            whole_weight = 1.0;
            negative = false;
        }
        else if (c == ',' || c == '.')
        {
            if (first_separator == 0)
            {
                first_separator = c;
                value /= value_weight;
                value_weight = 1.0;
                state = 1;
            }
            else if (c == first_separator)
            {
                state = 2;
            }
        }
        else if (c == '-')
        {
            negative = true;
        }
        else if (c >= '0' && c <= '9')
        {
            // A zero adds nothing, also where the weight has grown past the
            // largest double (0 x infinity would give NaN).
            if (const int digit = c - '0')
            {
                value += digit * value_weight;
                whole += digit * whole_weight;
            }
            value_weight *= 10.0;
            whole_weight *= 10.0;
            digit_seen = true;
        }
    }

    double result = state == 2 ? whole : value;
    if (negative)
        result = -result;
    if (exponent != 0)
    {
        // Zero stays zero whatever the exponent.
        if (result == 0.0)
            return result;
        // One power of ten and one multiplication: close to the number
        // written, but not always the double nearest it (123e-3 gives 0.123,
        // 3e-5 gives 3.0000000000000004e-05 rather than 3e-05). Only where
        // that power itself leaves the normal range of a double is it
        // applied in two halves, so 0.001e310 gives 1e307 rather than
        // infinity.
        const double scale = std::pow(10.0, exponent);
        if (std::isfinite(scale) && scale >= std::numeric_limits<double>::min())
            return result * scale;
        return result * std::pow(10.0, exponent / 2) * std::pow(10.0, exponent - exponent / 2);
    }
    if (state != 2 && !digit_seen)
        return default_value;
    return result;
}

namespace
{
// Calls part(begin, length) for every part of the text, in order.
template <typename Part>
void cut(const std::string& text, char separator, int max_splits, Part part)
{
    size_t start = 0;
    int splits = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (max_splits > 0 && splits >= max_splits)
            break;
        if (text[i] == separator)
        {
            part(start, i - start);
            start = i + 1;
            ++splits;
        }
    }
    part(start, text.size() - start);
}
}  // namespace

std::vector<std::string> split(const std::string& text, char separator, int max_splits)
{
    std::vector<std::string> parts;
    cut(text, separator, max_splits, [&](size_t start, size_t length) { parts.push_back(text.substr(start, length)); });
    return parts;
}

void split(const std::string& text, char separator, std::function<void(array<char>&)> callback, int max_splits)
{
    if (text.empty())
        return;
    char* base = const_cast<char*>(text.data());
    cut(text, separator, max_splits,
        [&](size_t start, size_t length)
        {
            array<char> part(base + start, static_cast<int32_t>(length), false);
            callback(part);
        });
}

std::string to_hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text(bytes.size() * 2, '0');
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[2 * i] = digits[byte >> 4];
        text[2 * i + 1] = digits[byte & 15];
    }
    return text;
}

std::string from_hex(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // Deliberately unvalidated: stored brush files rely on the same byte rule
    // for any character.
    auto nibble = [](char c) { return static_cast<unsigned char>(c) < 58 ? c - 48 : c - 55; };
    std::string bytes(text.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(16 * nibble(text[2 * i]) + nibble(text[2 * i + 1]));
    return bytes;
}

namespace
{
// printf takes its decimal point from LC_NUMERIC, which Qt sets to the user's
// locale at start-up; stored numbers are always written with ".".
locale_t c_locale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}
}  // namespace

std::string printf_to_string(size_t max_length, const char* format, ...)
{
    std::string buffer(max_length + 1, '\0');
    va_list arguments;
    va_start(arguments, format);
    // uselocale changes this thread only, so other threads keep their locale.
    const locale_t previous = uselocale(c_locale());
    const int written = std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    uselocale(previous);
    va_end(arguments);
    if (written < 0)
        return {};
    buffer.resize(std::min(static_cast<size_t>(written), max_length));
    return buffer;
}
}  // namespace zev
