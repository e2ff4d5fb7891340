// What the compiler knows about the build of this library: kept in a file of
// its own, since its build date changes whenever it is compiled.
#pragma once

namespace zev
{
// "GCC 12.2.0" (or the compiler's own version text).
const char* compiler_text();
// "Dec 12 2026 17:30:05": month abbreviation, day, year and time of the build.
const char* build_time_text();
}  // namespace zev
