/*
 * Joins the compiler's predefined macros into string literals; Clang is tested first because it
 * defines __GNUC__ too.
 */
#include "toolkit/log/build_stamp.h"

namespace zev
{
const char* compiler_text()
{
#if defined(__clang__)
    return "Clang " __clang_version__;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#else
    return "unknown compiler";
#endif
}

const char* build_time_text()
{
    return __DATE__ " " __TIME__;
}
}  // namespace zev
