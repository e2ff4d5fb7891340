/*
 * Turns a failed condition into one line of text and throws it; a condition that holds returns
 * before any string is built.
 */
#include "toolkit/core/assert.h"

#include <string>

namespace zev
{
void zev_assert(bool ok, const char* file, int line, const char* function, const char* expression)
{
    if (ok)
        return;
    std::string text = "assert \"";
    text += expression;
    text += "\" failed at ";
    text += file;
    text += ":";
    text += std::to_string(line);
    text += " in ";
    text += function;
    text += "\n";
    throw text;
}
}  // namespace zev
