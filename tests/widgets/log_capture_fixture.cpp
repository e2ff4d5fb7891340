/*
 * Collects Qt's messages through a plain function, which finds the live capture by a file-wide
 * pointer set in the constructor.
 */
#include "log_capture.h"

namespace
{
log_capture* active = nullptr;

void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (active != nullptr)
        active->lines.append(message);
}
}  // namespace

log_capture::log_capture() : previous(qInstallMessageHandler(collect))
{
    active = this;
}

log_capture::~log_capture()
{
    active = nullptr;
    qInstallMessageHandler(previous);
}
