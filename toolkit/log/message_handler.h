// The process-wide handler of Qt's messages: every debug, info and warning line
// goes to standard output, critical and fatal ones to standard error, each
// prefixed with its level and flushed at once. A fatal message on the GUI
// thread also tells the user in a box before the process ends.
// The application log mirrors both streams, so every printed line reaches the
// console and the log alike. Qt's logging rules (QT_LOGGING_RULES) decide
// which messages reach the handler at all.
#pragma once

#include <QString>
#include <QtGlobal>

namespace zev
{
// Stores verbose (source positions on every message, not only fatal ones),
// then installs message_handler (enable) or restores Qt's default handler.
void install_message_handler(bool enable, bool verbose);

void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
}  // namespace zev
