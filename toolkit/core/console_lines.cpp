/*
 * Asks Qt's logging categories at each call, so changed logging rules take effect without a
 * restart.
 */
#include "toolkit/core/console_lines.h"

#include <QLoggingCategory>

namespace
{
Q_LOGGING_CATEGORY(timer_lines, "timer")
Q_LOGGING_CATEGORY(debug_lines, "console")
}  // namespace

namespace zev
{
bool timings_printed()
{
    return timer_lines().isDebugEnabled();
}

bool debug_lines_printed()
{
    return debug_lines().isDebugEnabled();
}
}  // namespace zev
