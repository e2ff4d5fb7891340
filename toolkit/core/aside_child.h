// A small child process that does a user's file calls for this process: a
// call that stalls in the kernel (a share that stopped answering) then holds
// that child, never a thread of this process, whose end such a thread would
// hold up for as long as the share keeps it (and with it the process's
// sockets and files). This process only waits on the child's socket, which a
// stop ends.
//
// The child is a program of its own ("veltrim-aside"), started with
// posix_spawn: it holds none of this process's memory, whatever size the
// window has grown to (a fork would keep every page the window had at that
// moment for as long as the child lives, and mark the window's pages
// copy-on-write for its next writes).
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <utility>
#include <vector>

#include <QByteArray>

#include "toolkit/core/aside_protocol.h"

namespace zev
{
// The helper program: the one set here, else the one VELTRIM_ASIDE names
// (a build's tests), else "veltrim-aside" beside this program's own file.
void set_aside_program(const QByteArray& path);
QByteArray aside_program();

// Starts the helper program with the service's arguments. It holds none of
// this process's descriptors except its end of a connected socket pair (as
// its standard input), standard output and standard error, with the stop
// signals at their defaults, and ends when this process does. Returns the
// child's id and sets *channel to this process's end (close-on-exec); -1 when
// no child could be started (errno says why; the first such failure is told
// on standard error).
pid_t start_aside_child(const std::vector<QByteArray>& arguments, int* channel);

// Starts a program through the helper program's "exec" service, from the
// thread that starts every helper (which lives as long as this process: a
// child's PR_SET_PDEATHSIG follows the thread that started it): the helper
// makes itself end with this process, checks that this process is still
// its parent, and only then becomes the program. Nothing of this process is
// copied on the way (posix_spawn), and the child holds only the descriptors
// given (this process's descriptor, the child's number). The child's id,
// or -1 with *error set.
pid_t start_aside_exec(const QByteArray& program, const std::vector<QByteArray>& arguments,
                       const std::vector<std::pair<int, int>>& descriptors, int* error);

// Sends on the channel without a SIGPIPE when the child has ended.
bool send_to_child(int channel, const void* data, size_t length);

// Closes the channel and ends the child: one waiting for the next request
// ends at once; one caught in a call ends once the call returns, maybe never:
// it is reaped beside, and holds nothing of this process.
void end_aside_child(pid_t child, int channel);

// A child of the helper program and this process's end of its channel.
struct aside_child_handle
{
    pid_t id = -1;
    int channel = -1;
};

// Children are kept between calls, a few a service, so that a call starts
// no program (its linking costs a step between photos more than some of
// its passes over the photo). A kept child is only a saving: before it is
// handed a call it answers a ping within this bound, else it is ended and
// a fresh child serves. A healthy one answers in tens of microseconds; one
// that is still runnable at the bound (a busy machine's processors) is
// waited for up to the longer bound.
constexpr int kept_child_ping_milliseconds = 50;
constexpr int kept_child_runnable_milliseconds = 1000;
// The ping, in each service's own framing: aside_protocol.h.

// A child for the service's next call: a kept one that answered its ping
// (*reused true), else a fresh one; id -1 when none could be started.
aside_child_handle take_aside_child(const char* service, bool* reused = nullptr);
// Keeps a child whose every answer came for the service's next call; one
// more than are kept is ended.
void keep_aside_child(const char* service, const aside_child_handle& child);
// Starts children of the service until count are kept (at most as many as
// a service keeps), so that the calls that come next start no program;
// returns how many were started.
int keep_aside_children_ready(const char* service, int count);
// Ends the children kept for the service (a fresh process has none).
void end_kept_aside_children(const char* service);
int kept_aside_children(const char* service);
// For tests: children started, of every service; kept children ended
// because they did not answer their ping.
int aside_children_started();
int kept_aside_children_replaced();

// At the program's end: sends SIGKILL to every child started here and not
// reaped yet (those kept for the next call, those at work, those given up
// while stuck on a share, which end as soon as the share answers; the kernel
// holds a process stuck there until then whatever it is sent). Nothing waits
// for them: they are the init process's to reap. Returns how many were sent it.
int end_aside_children();
}  // namespace zev
