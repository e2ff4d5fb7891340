// The events a side file's read-back lets run while it restores values.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

namespace vel
{
// Runs the events waiting but the user's input, which the values' restore
// holds until it has ended (editing_state::restoring): a click handled now
// would count as restored, and the photo would not show it unsaved. Not a
// loop: one pass over what has come.
inline void process_events_while_restoring()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
}  // namespace vel
