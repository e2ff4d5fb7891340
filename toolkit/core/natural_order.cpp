#include "toolkit/core/natural_order.h"

#include <cstdint>

namespace zev
{
namespace
{
bool is_digit(QChar c)
{
    const ushort unit = c.unicode();
    if (unit <= 0x7F)
        return unit >= '0' && unit <= '9';
    return c.category() == QChar::Number_DecimalDigit;
}

// Reads the run of digits from i on: each digit's value is its unit's low byte
// minus 48 (exact for "0" to "9"), in 32-bit arithmetic that wraps.
int32_t read_digit_run(const QString& text, int& i)
{
    uint32_t value = 0;
    while (i < text.size() && is_digit(text[i]))
    {
        value = value * 10u + static_cast<uint32_t>(static_cast<int>(text[i].unicode() & 0xFF) - 48);
        ++i;
    }
    return static_cast<int32_t>(value);
}
}  // namespace

bool natural_less(const QString& a, const QString& b)
{
    int i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        const bool a_digit = is_digit(a[i]);
        const bool b_digit = is_digit(b[j]);
        if (a_digit && b_digit)
        {
            const int32_t x = read_digit_run(a, i);
            const int32_t y = read_digit_run(b, j);
            if (x != y)
                return x < y;
            continue;
        }
        if (a_digit)
            return true;
        if (b_digit)
            return false;
        if (a[i].unicode() != b[j].unicode())
            return a[i].unicode() < b[j].unicode();
        ++i;
        ++j;
    }
    if (i >= a.size())
        return j < b.size();
    return false;
}
}  // namespace zev
