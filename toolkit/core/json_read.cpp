// The reader keeps the tolerance of the files it has always read: it fixes up
// nothing and reports nothing, and its quirks (blank removal across the whole
// text, brackets inside strings counting, one separator passed over whatever
// it is) are how existing files are understood. Every index is checked
// against the text, and nesting is capped, so no text can crash it.
#include "toolkit/core/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zev::json
{
namespace
{
struct unescape_table
{
    constexpr unescape_table()
    {
        for (const auto& entry : escapes)
            character[static_cast<unsigned char>(entry.second[1])] = entry.first;
    }
    // 0 where a backslash and that character is no escape.
    char character[256] = {};
};
constexpr unescape_table unescape_of;

char char_at(const std::string& text, uint64_t index)
{
    return index < text.size() ? text[index] : '\0';
}

uint64_t after(uint64_t end)
{
    return end < std::numeric_limits<uint64_t>::max() ? end + 1 : end;
}

// Erases blanks, line feeds, carriage returns and tabs outside quoted text, in
// place. Quoted text opens at a single or a double quote and closes at the
// same kind; a backslash anywhere protects the character after it.
void remove_blanks(std::string& text)
{
    const size_t length = text.size();
    size_t kept = 0;
    char quote = 0;
    for (size_t index = 0; index < length; ++index)
    {
        const char c = text[index];
        if (c == '\\')
        {
            text[kept++] = c;
            if (index + 1 < length)
                text[kept++] = text[++index];
        }
        else if (quote)
        {
            if (c == quote)
                quote = 0;
            text[kept++] = c;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
            text[kept++] = c;
        }
        else if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
        {
            text[kept++] = c;
        }
    }
    text.resize(kept);
}

// The closing character that matches an opening one at from - 1: the first
// close met at depth zero, or the text's length when there is none. Closing
// characters inside strings count like all others. On the way it counts the
// commas outside nested containers, for reserving the elements.
struct container_span
{
    uint64_t end;
    size_t separators;
};

container_span find_close(const std::string& text, uint64_t from, char open, char close)
{
    int64_t depth = 0;
    int64_t nesting = 0;
    size_t separators = 0;
    for (uint64_t index = from; index < text.size(); ++index)
    {
        const char c = text[index];
        if (c == open)
            ++depth;
        else if (c == close && depth-- == 0)
            return {index, separators};
        if (c == '[' || c == '{')
            ++nesting;
        else if ((c == ']' || c == '}') && nesting > 0)
            --nesting;
        else if (c == ',' && nesting == 0)
            ++separators;
    }
    return {text.size(), separators};
}

// How many elements to reserve: the commas counted, so that a container of
// any size takes one allocation, but never more than one per 16 characters
// of its text (and at least a few). A damaged text (commas in strings,
// brackets that do not pair) then reserves no more than a few times its own
// size, about what reading a sound text of that size takes anyway.
constexpr uint64_t min_reserved = 4;
constexpr uint64_t characters_per_reserved = 16;

size_t expected_count(const container_span& span, uint64_t position)
{
    const uint64_t length = span.end - std::min(span.end, position);
    const uint64_t bound = std::max(min_reserved, length / characters_per_reserved);
    return static_cast<size_t>(std::min<uint64_t>({span.separators + 1, length / 2 + 1, bound}));
}

bool in_number(char c)
{
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

// What a text too large or too small for a double means: infinity when its
// leading digit stands before the decimal point, zero otherwise.
double out_of_range(const char* first, const char* last)
{
    const bool negative = first < last && *first == '-';
    if (first < last && (*first == '-' || *first == '+'))
        ++first;
    int64_t magnitude = 0;
    bool significant = false;
    const char* at = first;
    for (; at < last && *at >= '0' && *at <= '9'; ++at)
        if (significant || *at != '0')
        {
            significant = true;
            ++magnitude;
        }
    if (at < last && *at == '.')
        for (++at; at < last && *at >= '0' && *at <= '9'; ++at)
        {
            if (significant)
                continue;
            if (*at != '0')
                significant = true;
            else
                --magnitude;
        }
    if (at < last && (*at == 'e' || *at == 'E'))
    {
        ++at;
        const bool negative_exponent = at < last && *at == '-';
        if (at < last && (*at == '-' || *at == '+'))
            ++at;
        int64_t exponent = 0;
        for (; at < last && *at >= '0' && *at <= '9'; ++at)
            exponent = std::min<int64_t>(exponent * 10 + (*at - '0'), int64_t(1) << 40);
        magnitude += negative_exponent ? -exponent : exponent;
    }
    const double result = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -result : result;
}

double read_real(const char* first, const char* last)
{
    // The C library's strtod takes a leading "+"; std::from_chars does not.
    if (last - first >= 2 && first[0] == '+' && first[1] != '+' && first[1] != '-')
        ++first;
    double number = 0.0;
    const auto result = std::from_chars(first, last, number, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        return out_of_range(first, result.ptr);
    return result.ec == std::errc() ? number : 0.0;
}

// The white space of the C library's isspace in the "C" locale.
bool is_c_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The integer at the start of first..last as atoi reads it: an optional sign
// and digits, 0 when there are none.
value read_integer(const char* first, const char* last)
{
    if (last - first >= 2 && first[0] == '+' && first[1] != '+' && first[1] != '-')
        ++first;
    int64_t integer = 0;
    const auto result = std::from_chars(first, last, integer);
    if (result.ec == std::errc::invalid_argument)
        return value(int32_t(0));
    // Integers beyond 32 bits keep their value as reals.
    if (result.ec == std::errc::result_out_of_range || integer < std::numeric_limits<int32_t>::min() ||
        integer > std::numeric_limits<int32_t>::max())
        return value(read_real(first, result.ptr));
    return value(static_cast<int32_t>(integer));
}

value read_object(const std::string& text, uint64_t& position, uint64_t end, int depth, size_t expected)
{
    value object(value_type::object);
    object.members.reserve(expected);
    // Reading ends one past the closing brace, or further on where a member's
    // value ran past the brace: going back would read that text again at every
    // level of a damaged text, which takes time exponential in its nesting.
    const auto finish = [&]() -> value {
        position = std::max(position, after(end));
        return std::move(object);
    };
    // Coming from parse_at the position already stands past the "{", so this
    // steps over the first key's opening quote; the key loop expects that.
    if (char_at(text, position) != '{' && char_at(text, end) != '}')
        return finish();
    ++position;
    while (position < end)
    {
        if (char_at(text, position) == '"')
            ++position;
        else if (position != 0 && char_at(text, position - 1) != '"')
            break;

        uint64_t key_end = position;
        while (key_end < text.size() && text[key_end] != '"')
            key_end += text[key_end] == '\\' ? 2 : 1;
        if (key_end >= text.size() || char_at(text, key_end + 1) != ':')
            break;
        // Keys are taken as written, escapes included, as the writer writes them.
        std::string key = text.substr(position, key_end - position);
        position = key_end + 2;
        value member = value::parse_at(text, position, depth);
        object.members.emplace_back(std::move(key), std::move(member));
        // One separator passed over, whatever it is.
        ++position;
    }
    return finish();
}

value read_array(const std::string& text, uint64_t& position, uint64_t end, int depth, size_t expected)
{
    value array(value_type::array);
    array.elements.reserve(expected);
    // Steps past the "[" first, then past one separator, whatever it is: the
    // text [1,2,] holds two elements.
    while (position + 1 < end)
    {
        ++position;
        array.elements.push_back(value::parse_at(text, position, depth));
    }
    // As for objects: never back over text an element has read.
    position = std::max(position, after(end));
    return array;
}
}  // namespace

value_type detect_type(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return value_type::null;
    const char first = text.front();
    if (first == '{')
        return value_type::object;
    if (first == '[')
        return value_type::array;
    if (first == '"')
        return value_type::string;
    if (first == '-' || (first >= '0' && first <= '9'))
        return value_type::integer;
    if (text.substr(0, 4) == "true" || text.substr(0, 5) == "false")
        return value_type::boolean;
    return value_type::null;
}

value value::parse(std::string text)
{
    remove_blanks(text);
    uint64_t position = 0;
    return parse_at(text, position);
}

value value::parse_at(const std::string& text, uint64_t& position, int depth)
{
    std::string_view start;
    if (text.empty())
        start = std::string_view("", 1);
    else if (position >= text.size())
        start = std::string_view(text).substr(text.size() - 1);
    else
        start = std::string_view(text).substr(position, 5);

    const value_type kind = detect_type(start);
    switch (kind)
    {
    case value_type::string:
        return parse_string(text, position);
    case value_type::integer:
        return parse_number(text, position);
    case value_type::boolean:
        return parse_bool(text, position);
    case value_type::array:
    case value_type::object:
    {
        const bool is_array = kind == value_type::array;
        const container_span span = find_close(text, position + 1, is_array ? '[' : '{', is_array ? ']' : '}');
        if (depth >= max_depth)
        {
            position = std::max(position, after(span.end));
            return value();
        }
        const size_t expected = expected_count(span, position);
        if (is_array)
            return read_array(text, position, span.end, depth + 1, expected);
        ++position;
        return read_object(text, position, span.end, depth + 1, expected);
    }
    default:
        // "null" and everything unknown take four characters, whatever they are.
        position += 4;
        return value();
    }
}

value value::parse_string(const std::string& text, uint64_t& position)
{
    const uint64_t first = position + 1;
    uint64_t close = first;
    while (close < text.size() && text[close] != '"')
        close += text[close] == '\\' ? 2 : 1;
    if (close >= text.size())
    {
        // No closing quote: the string is empty and the reading ends here.
        position = std::max<uint64_t>(position + 1, text.size());
        return value(std::string());
    }

    std::string decoded;
    decoded.reserve(close - first);
    for (uint64_t index = first; index < close; ++index)
    {
        const char c = text[index];
        if (c != '\\' || index + 1 >= close)
        {
            decoded.push_back(c);
            continue;
        }
        const char next = text[++index];
        const char unescaped = unescape_of.character[static_cast<unsigned char>(next)];
        // A backslash before any other character stays, with that character:
        // "\t" and "\u0041" read as written.
        if (unescaped)
        {
            decoded.push_back(unescaped);
        }
        else
        {
            decoded.push_back('\\');
            decoded.push_back(next);
        }
    }
    position = close + 1;
    return value(std::move(decoded));
}

value value::parse_number(const std::string& text, uint64_t& position)
{
    // The run holds no exponent letters, but the conversion reads as far as a
    // number goes: "1.5e3" is 1500 while the position stops at the "e".
    if (position >= text.size())
        return value(int32_t(0));
    uint64_t run_end = position;
    bool has_point = false;
    while (run_end < text.size() && in_number(text[run_end]))
        has_point |= text[run_end++] == '.';
    const char* first = text.data() + position;
    const char* run_last = text.data() + run_end;
    position = run_end;
    if (has_point)
        return value(read_real(first, text.data() + text.size()));
    if (first == run_last)
    {
        // No number character at the position: the integer is read as atoi
        // reads it, past leading white space (which a quote that never closes
        // keeps in the text), while the position stays.
        const char* const last = text.data() + text.size();
        while (first < last && is_c_space(*first))
            ++first;
        run_last = first;
        if (run_last < last && (*run_last == '+' || *run_last == '-'))
            ++run_last;
        while (run_last < last && *run_last >= '0' && *run_last <= '9')
            ++run_last;
    }
    return read_integer(first, run_last);
}

value value::parse_bool(const std::string& text, uint64_t& position)
{
    if (position < text.size() && text.compare(position, 4, "true") == 0)
    {
        position += 4;
        return value(true);
    }
    position += 5;
    return value(false);
}

value value::parse_object(const std::string& text, uint64_t& position, uint64_t end, int depth)
{
    return read_object(text, position, end, depth, 0);
}

value value::parse_object(const std::string& text, uint64_t& position)
{
    return parse_object(text, position, text.empty() ? 0 : text.size() - 1);
}

value value::parse_array(const std::string& text, uint64_t& position, uint64_t end, int depth)
{
    return read_array(text, position, end, depth, 0);
}

value value::parse_array(const std::string& text, uint64_t& position)
{
    return parse_array(text, position, text.empty() ? 0 : text.size() - 1);
}
}  // namespace zev::json
