// Where start-up spends its time: when the environment variable
// VELTRIM_START_TIMELINE is set (to anything but "0"), each step of the
// start names itself on standard error with the milliseconds since the
// process began and the calling thread's processor time in milliseconds,
// straight to the file descriptor. Without the variable a
// mark costs one test of a flag.
#pragma once

namespace views
{
// Writes "start <ms> <thread cpu ms> <step>" when the timeline is asked for.
void mark_start_step(const char* step);

// Whether the variable asks for the timeline (read once).
bool start_timeline_asked();
}  // namespace views
