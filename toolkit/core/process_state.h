// A look at a helper process kept between calls: whether it can answer at
// all. A kept helper is only a saving, and one that is stopped (SIGSTOP, a
// debugger) or ending is replaced by a fresh one before it is handed work.
#pragma once

#include <sys/types.h>

namespace zev
{
// False when the process is gone, stopped, traced or ending (its state in
// /proc); true while it runs or sleeps. A look costs tens of microseconds.
bool process_can_answer(pid_t pid);
// Whether it is stopped or traced: it lives, and answers nothing until it
// is continued.
bool process_stopped(pid_t pid);
// Whether it waits only for a processor (runnable): slow on a busy
// machine, not stuck.
bool process_runnable(pid_t pid);
}  // namespace zev
