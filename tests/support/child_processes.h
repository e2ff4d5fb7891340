// The child processes of this process, found by name in /proc, for tests of
// the helper programs it starts (decoders, ExifTool).
#pragma once

#include <sys/types.h>

#include <vector>

#include <QString>

namespace test_support
{
// The ids of this process's children whose name (the kernel's, at most 15
// characters) is name.
std::vector<pid_t> children_named(const QString& name);

// The ids of the process's children, their children and so on, as /proc
// shows them now (a process whose parent ended is no longer among them).
std::vector<pid_t> descendants_of(pid_t process);

// The process's state letter in /proc ('R', 'S', 'T', 'Z' ...); 0 when it
// is gone.
char process_state(pid_t pid);

// Sends SIGSTOP and waits until the process is stopped (its state in /proc),
// at most 20 seconds: a signal takes effect only once the process runs.
bool stop_process(pid_t pid);
}  // namespace test_support
