// The events a side file's read-back lets run while it restores values.
#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

namespace vel
{
// Runs the events waiting but the user's input, which waits until the
// read-back has ended: a click handled while the values are restored would
// count as restored, and the photo would not show it unsaved. Not a loop:
// one pass over what has come. The event loop is woken after it, so that
// its next turn (after the read-back, unless another pass comes first)
// hands on the input held back at once, not with the next event the
// display sends (a click would otherwise wait for the pointer to move).
inline void process_events_while_restoring()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}
}  // namespace vel
