// Whether the session bus answers, asked without the D-Bus library: the
// library's own connection waits for as long as the bus takes (or a launch
// of one), and holds a lock every other connection of the process waits on.
// So the bus is asked here first, within a deadline, and the program goes on
// without it when it does not answer.
#pragma once

#include <chrono>
#include <string>

namespace zev
{
enum class bus_answer
{
    answered,     // the bus answered its first call (or refused the authentication offered)
    unreachable,  // no address, or none of its addresses could be connected
    silent,       // connected, and no answer came before the deadline
};

// Connects to the addresses of a D-Bus address text ("unix:path=...",
// "unix:abstract=..." and "tcp:host=...,port=...", separated by ";") in
// order, and on the first that connects offers the EXTERNAL authentication
// and makes the bus's first call ("Hello"), waiting for the answers until
// the deadline.
bus_answer probe_bus(const std::string& address, std::chrono::steady_clock::time_point deadline);
}  // namespace zev
