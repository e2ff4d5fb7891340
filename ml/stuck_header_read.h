// Qt's HTTP thread reads a reply's header a byte at a time for as long as
// bytes wait on its socket, all inside one event: a peer that sends a header
// without end, faster than those reads take it, holds that thread there for
// ever, a core busy and the header growing in memory, and the abort of the
// reply queued to the thread is never served, so the connection stays open.
#pragma once

#include <QList>

namespace stellon
{
// Looks, on a short-lived thread of its own, for TCP connections of this
// process to one of the ports whose received bytes never run out while they
// are watched (a reader a byte at a time that never catches up), and ends
// them: the socket's descriptor is made to stand for a socket at its end, so
// that the read ends (Qt sees the connection closed and goes back to its
// events) and the connection is closed (the peer sees it go). Returns at
// once.
void end_stuck_header_reads(const QList<int>& peer_ports);

// How many connections were ended so far.
int stuck_header_reads_ended();
}  // namespace stellon
