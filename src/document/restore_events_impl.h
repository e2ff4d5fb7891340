// The events a side file's read-back lets run while it restores values.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

namespace vel
{
// Runs the events waiting but the user's input, which waits until the
// read-back has ended: a click handled while the values are restored would
// count as restored, and the photo would not show it unsaved.
inline void process_events_while_restoring()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
}  // namespace vel
