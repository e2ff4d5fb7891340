// A small forked child that does a user's file calls for this process: a
// call that stalls in the kernel (a share that stopped answering) then holds
// that child, never a thread of this process, whose end such a thread would
// hold up for as long as the share keeps it (and with it the process's
// sockets and files). This process only waits on the child's socket, which a
// stop ends.
#pragma once

#include <sys/types.h>

namespace zev
{
// What the child runs: it serves requests on `channel` and ends with
// _exit. It runs between fork() and nothing else in a process of many
// threads: only async-signal-safe calls, no allocation, no lock, no Qt.
using aside_service = void (*)(int channel, void* context);

// Forks a child that holds none of this process's descriptors except its
// end of a connected socket pair (as its standard input) and standard error,
// with the stop signals at their defaults, and runs serve in it. Returns the
// child's id and sets *channel to this process's end (close-on-exec); -1 when
// no child could be started (errno says why).
pid_t start_aside_child(aside_service serve, void* context, int* channel);

// Sends on the channel without a SIGPIPE when the child has ended.
bool send_to_child(int channel, const void* data, size_t length);

// Closes the channel and ends the child: one waiting for the next request
// ends at once; one caught in a call ends once the call returns, maybe never:
// it is reaped beside, and holds nothing of this process.
void end_aside_child(pid_t child, int channel);

// At the program's end: sends SIGKILL to every child started here and not
// reaped yet (those kept for the next call, those at work, those given up
// while stuck on a share, which end as soon as the share answers; the kernel
// holds a process stuck there until then whatever it is sent). Nothing waits
// for them: they are the init process's to reap. Returns how many were sent it.
int end_aside_children();
}  // namespace zev
