// Starting a helper program with posix_spawn, never a fork of this process:
// however large the window has grown, the child costs it nothing (a fork
// would mark every page of the window copy-on-write and keep them for as
// long as the child lives). The child holds only the descriptors it is
// given, with its signal mask empty and the stop signals at their defaults.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include <QByteArray>

namespace zev
{
struct child_start
{
    QByteArray program;
    // Those after the program's own name.
    std::vector<QByteArray> arguments;
    // Each descriptor of this process (first) at its number in the child
    // (second). Nothing else is open in the child beyond the highest of those
    // numbers; the numbers below it that are not given (its standard streams,
    // say) are this process's own.
    std::vector<std::pair<int, int>> descriptors;
    // A process group of its own: a terminal's Ctrl+C reaches only the program.
    bool own_group = false;
    // "NAME=value" texts; none: this process's environment.
    const std::vector<std::string>* environment = nullptr;
};

// Starts the program; 0 with *started set, else the error number.
int spawn_child(const child_start& start, pid_t* started);
}  // namespace zev
