// Text conversions used by the file readers: cutting, splitting, hexadecimal
// text, tolerant number reading and printf-style formatting. None of them
// depends on the process locale.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/core/array.h"

namespace zev
{
// At most count characters from pos on; std::out_of_range when pos is past the end.
std::string substr(const std::string& text, size_t pos, size_t count);

// Every character other than a digit or "-" counts as a blank, then the text is
// read as std::stoi would ("12abc34" gives 12, "x-5" gives -5). Gives
// default_value when the text has neither a digit nor a minus sign; throws
// std::invalid_argument or std::out_of_range (both "stoi") otherwise.
int to_int(const std::string& text, int default_value);

// Reads numbers written with "," or "." as decimal separator, with or without
// digit grouping and an exponent: the rightmost separator is the decimal one
// unless that character occurs twice, in which case all separators group
// ("1,5" and "1.5" give 1.5, "1.234.567,89" gives 1234567.89, "1,000" gives 1).
double to_double(const std::string& text, double default_value);

// Cuts at every separator, or at the first max_splits when it is above 0.
// The empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator, int max_splits = 0);

// The same cutting, handing each part to the callback as a non-owning array
// into text. The empty text makes no call.
void split(const std::string& text, char separator, std::function<void(array<char>&)> callback, int max_splits = 0);

// Each byte as two upper-case hexadecimal digits, high digit first.
std::string to_hex(const std::string& bytes);

// The reverse of to_hex; lower-case digits are accepted, an unpaired last
// character is ignored, and characters are not validated.
std::string from_hex(std::string text);

// printf into at most max_length characters, with "." as decimal point
// whatever the process locale; empty when formatting fails.
std::string printf_to_string(size_t max_length, const char* format, ...) __attribute__((format(printf, 2, 3)));
}  // namespace zev
