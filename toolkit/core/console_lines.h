// Lines written straight to standard output rather than as Qt messages: the
// timings of zev::timer and the developer's debug lines (values of an
// update, trace scopes, what the decoder process printed). Each kind belongs
// to a logging category at debug level, "timer" and "console", so that Qt's
// logging rules quiet them as they quiet the debug messages
// (QT_LOGGING_RULES="*.debug=false" both, "timer.debug=false" only the
// timings). Without rules both are printed.
#pragma once

namespace zev
{
bool timings_printed();
bool debug_lines_printed();
}  // namespace zev
