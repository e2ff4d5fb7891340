// Sweeping the temporaries that writes killed half way left in a folder (up
// to a whole file's size each). Only what is provably abandoned goes: a
// temporary of this machine and PID namespace whose writer has ended, or
// any temporary of ours not changed for leftover_age (another machine's,
// another namespace's, or one named by an earlier version, whose writer
// cannot be proven gone). The sweep runs on a thread of its own, never on
// the caller's, and says what it removed in one line per folder.
#pragma once

#include <chrono>

class QString;

namespace zev
{
// How long a temporary whose writer cannot be proven gone must have stayed
// unchanged before it counts as left over.
constexpr std::chrono::hours leftover_age{24};

// Removes the leftovers of folder now, on the calling thread (regular files
// only, named as is_temporary_name knows); the number removed. Logs one
// line with that number when it is not 0.
int remove_leftover_temporaries(const QString& folder);

// Has the leftovers of folder removed on the sweeping thread and returns at
// once. Each folder is looked through once per process.
void sweep_leftover_temporaries_beside(const QString& folder);

// Removes the leftovers of folder now, on the calling thread (a thread
// beside the window), unless that folder was looked through before in this
// process; the number removed.
int remove_leftover_temporaries_once(const QString& folder);

// Waits until the sweeps asked for so far have ended (tests).
void wait_for_leftover_sweeps();
}  // namespace zev
