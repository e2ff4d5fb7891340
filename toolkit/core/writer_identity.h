// Who made a temporary file, as its name tells: the machine, the PID
// namespace, the process and when that process started. From these alone a
// sweep can prove that a temporary's writer has ended (same machine, same
// namespace, and its process gone or another one under its number); a
// temporary of another machine sharing the folder, or of another namespace
// (a container, a sandbox), cannot be proven abandoned that way.
#pragma once

#include <cstdint>
#include <string>

namespace zev
{
struct writer_identity
{
    std::string host;             // 8 hex digits from the machine id and the host name
    uint64_t pid_namespace = 0;   // inode of the PID namespace; 0 when unknown
    long process = 0;             // the process id within that namespace
    uint64_t started = 0;         // the process's start, in clock ticks after boot; 0 when unknown

    // "<host>-<namespace>-<process>-<started>", as it goes into a name.
    std::string text() const;
    bool operator==(const writer_identity& other) const;
};

// This process, worked out once.
const writer_identity& this_writer();
// Another process of this machine and namespace, by its id: its start is
// read now (0 when it does not run, or when the /proc mounted here is
// another namespace's and cannot tell).
writer_identity writer_of(long process);

enum class writer_state
{
    this_process,  // may be writing it now
    running,       // a process of this machine and namespace that still runs
    ended,         // proven gone: no such process, or another one under its number
    unknown,       // another machine or namespace, or nothing to go by
};

// Whether the writer still runs, as far as this process can prove. Where
// /proc does not show this process as itself (a PID namespace made without
// a /proc of its own), nothing is judged from /proc: only a process id that
// no process of this namespace has is an ended writer.
writer_state state_of(const writer_identity& writer);
}  // namespace zev
