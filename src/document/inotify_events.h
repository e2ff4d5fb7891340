// The events waiting in an inotify queue, read whole.
#pragma once

#include <sys/inotify.h>

#include <functional>

#include <QByteArray>

namespace vel
{
// Reads every event waiting in queue (opened non-blocking) and hands each to
// seen with its name (empty when it has none); a cut-short event ends the read.
void read_inotify_events(int queue, const std::function<void(const inotify_event&, const QByteArray& name)>& seen);
}  // namespace vel
