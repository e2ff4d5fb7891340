// The toolkit's invariant check. A failed check throws its text as a
// std::string (not an exception object), so code that must survive a broken
// invariant catches everything. The check stays in release builds.
#pragma once

namespace zev
{
// Throws "assert \"<expression>\" failed at <file>:<line> in <function>\n"
// when ok is false.
void zev_assert(bool ok, const char* file, int line, const char* function, const char* expression);
}  // namespace zev

using zev::zev_assert;

// The usual call site: the condition as written, with the full signature of
// the enclosing function.
#define ZEV_ASSERT(condition) \
    ::zev::zev_assert(static_cast<bool>(condition), __FILE__, __LINE__, __PRETTY_FUNCTION__, #condition)
