// The JSON writer's number format: a printf format of one double conversion,
// read once and applied with std::to_chars, so the decimal separator is "."
// whatever the locale of the process or of the thread.
#pragma once

#include <charconv>
#include <string>

namespace zev::json
{
class number_format
{
public:
    // Flags "-", "+", " " and "0", a width, a precision and the conversions
    // f, F, e, E, g and G, with literal text around ("%%" for "%"). Throws
    // zev::exception for anything else.
    explicit number_format(const char* format);

    // Appends the formatted value; the value must be finite.
    void write(std::string& out, double number) const;

private:
    std::string prefix;
    std::string suffix;
    std::chars_format style = std::chars_format::fixed;
    int precision = 6;
    int width = 0;
    bool upper_case = false;
    bool left_align = false;
    bool zero_pad = false;
    char positive_sign = 0;
};
}  // namespace zev::json
