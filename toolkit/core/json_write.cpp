/*
 * Turns a value tree into JSON text by appending to one string. to_json builds the number format
 * once, then write recurses through arrays and objects, passing the same output string and format
 * down. Pretty output puts each object member on its own line, four blanks per level, while array
 * elements stay separated by a comma and a blank.
 */
#include "toolkit/core/json.h"

#include <charconv>
#include <cmath>

#include "toolkit/core/json_number_impl.h"

namespace zev::json
{
namespace
{
struct escape_table
{
    constexpr escape_table()
    {
        // The entry's second text is a backslash and a letter, of which only the letter is kept.
        // Bytes without an entry stay 0, which write_string takes as "write unchanged".
        for (const auto& entry : escapes)
            second_character[static_cast<unsigned char>(entry.first)] = entry.second[1];
    }
    char second_character[256] = {};
};
constexpr escape_table escape_of;

void write_string(std::string& out, const std::string& text)
{
    out.push_back('"');
    for (char c : text)
    {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise give a
        // negative index.
        const char escaped = escape_of.second_character[static_cast<unsigned char>(c)];
        if (escaped)
        {
            out.push_back('\\');
            out.push_back(escaped);
        }
        else
        {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

void write_blanks(std::string& out, int levels)
{
    // The test also keeps a negative level from becoming a huge size_t.
    if (levels > 0)
        out.append(4 * static_cast<size_t>(levels), ' ');
}
}  // namespace

std::string value::to_json(bool pretty, int indent, const char* number_format_text) const
{
    const number_format numbers(number_format_text);
    std::string out;
    write(out, pretty, indent, numbers);
    return out;
}

void value::write(std::string& out, bool pretty, int indent, const number_format& numbers) const
{
    switch (type)
    {
    case value_type::null:
        out += "null";
        break;
    case value_type::boolean:
        out += bool_value ? "true" : "false";
        break;
    case value_type::integer:
    {
        char digits[16];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, int_value).ptr);
        break;
    }
    case value_type::real:
        // JSON has no notation for NaN or infinity.
        if (std::isfinite(real_value))
            numbers.write(out, real_value);
        else
            out += "null";
        break;
    case value_type::string:
        write_string(out, string_value);
        break;
    case value_type::array:
        out.push_back('[');
        for (size_t index = 0; index < elements.size(); ++index)
        {
            if (index > 0)
                out += pretty ? ", " : ",";
            elements[index].write(out, pretty, indent, numbers);
        }
        out.push_back(']');
        break;
    case value_type::object:
        if (pretty)
        {
            // A nested object starts on a line below its key; one at indent 0 starts where the
            // output stands. With indent 1 this gives a newline, four blanks and the brace, and
            // its members get eight blanks.
            if (indent > 0)
                out.push_back('\n');
            write_blanks(out, indent);
            out += "{\n";
            for (size_t index = 0; index < members.size(); ++index)
            {
                write_blanks(out, indent + 1);
                // Keys are the program's own names and are written as they stand.
                out.push_back('"');
                out += members[index].first;
                out += "\": ";
                members[index].second.write(out, true, indent + 1, numbers);
                // No comma follows the last member, as JSON does not allow one.
                if (index + 1 < members.size())
                    out.push_back(',');
                out.push_back('\n');
            }
            write_blanks(out, indent);
            out.push_back('}');
        }
        else
        {
            out.push_back('{');
            for (size_t index = 0; index < members.size(); ++index)
            {
                if (index > 0)
                    out.push_back(',');
                out.push_back('"');
                out += members[index].first;
                out += "\":";
                members[index].second.write(out, false, indent, numbers);
            }
            out.push_back('}');
        }
        break;
    }
}
}  // namespace zev::json
