// A child's standard output and error reach the program's log through a pipe
// the program reads, as an excerpt: its lines, each cut to a log excerpt,
// until what they put into the log reaches a byte budget, then one line
// saying the rest is left out. A child that
// floods its streams costs the log nothing past the budget, and is never
// held: the pipe is drained. The lines are told as they come, never later
// (a decoder lives long; a count told at its end would land far from them).
#pragma once

#include <cstddef>
#include <string>

namespace zev
{
// What of one child's output reaches the log.
constexpr std::size_t child_output_budget = 16 * 1024;

// A pipe for a child's streams, both ends closed on exec: the child puts the
// write end on its descriptors 1 and 2 (dup2 clears the flag there), the
// program closes it after the start and passes the read end on. False when
// no pipe could be made.
bool open_child_output(int ends[2]);

// Reads the pipe on a thread of its own until the child's end, and closes it.
// name starts each line in the log ("picture decoder 1234").
void log_child_output(int read_end, std::string name, std::size_t budget = child_output_budget);
}  // namespace zev
