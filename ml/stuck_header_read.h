// Qt's HTTP thread reads a reply's header a byte at a time for as long as
// bytes wait on its socket, all inside one event: a peer that sends a header
// without end, faster than those reads take it, holds that thread there for
// ever, a core busy and the header growing in memory, and the abort of the
// reply queued to the thread is never served, so the connection stays open.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace stellon
{
// Looks, on a short-lived thread of its own, for TCP connections of this
// process to one of the peers (a host and port) whose received bytes never
// run out while they are watched although their reader keeps taking them (a
// reader a byte at a time that never catches up; a reply whose reader paused
// is left alone), and ends them: the socket is disconnected, so that the read
// ends (Qt sees the connection closed and goes back to its events) and the
// peer sees the connection go. Returns at once.
void end_stuck_header_reads(const QList<QPair<QString, int>>& peers);

// How many connections were ended so far.
int stuck_header_reads_ended();
}  // namespace stellon
