// The process-wide handler of Qt's messages: every debug, info and warning line
// goes to standard output, critical and fatal ones to standard error, each
// prefixed with its level and flushed at once. A fatal message on the GUI
// thread also tells the user in a box before the process ends.
//
// While the application log captures the streams, it keeps every line, but
// the console shows only what the category "veltrim.terminal" lets through:
// by default warnings, critical and fatal messages; QT_LOGGING_RULES
// ("veltrim.terminal=true") shows debug and info messages and the rest of
// standard output (the profiling timers' lines) as well.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

namespace zev
{
const QLoggingCategory& terminal_category();
// Whether the console shows a message of the type; QtDebugMsg also stands
// for text written to standard output outside a message.
bool terminal_shows(QtMsgType type);

// Stores verbose (source positions on every message, not only fatal ones),
// then installs message_handler (enable) or restores Qt's default handler.
void install_message_handler(bool enable, bool verbose);

void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
}  // namespace zev
