// Debug lines of the image update on standard output: each expression as
// written, ": ", its value and a blank, then where the line was written.
// Silent unless the developer starts the program with VELTRIM_TRACE=1.
#pragma once

#include <cstdlib>
#include <cstring>
#include <iostream>

#include <QSize>

namespace vel::trace
{
// Looked up at every line (a few per update), so a test can switch it.
inline bool asked_for()
{
    const char* value = std::getenv("VELTRIM_TRACE");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

inline void print_value(std::ostream& out, bool value)
{
    out << (value ? 1 : 0);
}
inline void print_value(std::ostream& out, const QSize& size)
{
    out << size.width() << "x" << size.height();
}

template <typename T>
void line(const char* expression, const T& value, const char* file, int source_line)
{
    if (!asked_for())
        return;
    std::cout << expression << ": ";
    print_value(std::cout, value);
    std::cout << " " << file << ":" << source_line << "\n";
}
}  // namespace vel::trace

#define VEL_TRACE(expression, value) ::vel::trace::line(expression, value, __FILE__, __LINE__)
