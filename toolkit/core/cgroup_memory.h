// The memory a control group lets this process have. In a container, a
// desktop's user scope or a CI runner the kernel ends processes when their
// group passes its limit, however much the machine has free; budgets that
// only read /proc/meminfo would plan with memory that is not there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zev
{
struct cgroup_memory
{
    uint64_t limit = 0;  // the smallest limit of the group and its ancestors
    uint64_t room = 0;   // the least any of them has left before its limit
};

// The limit and room of the memory groups this process belongs to (the
// unified hierarchy and the separate "memory" hierarchy, whichever are
// mounted), over the group and every ancestor up to the mount's root. The
// room counts the inactive file cache as free, since the kernel drops it
// before it ends a process. Nothing when no group sets a limit or the files
// cannot be read.
//
// `root` is put before every path read (/proc/self/cgroup,
// /proc/self/mountinfo and the mount points it lists): empty for the running
// system, a folder laid out alike in tests.
std::optional<cgroup_memory> read_cgroup_memory(const std::string& root = std::string());

// Marks a helper process (0: this process) as the first the kernel ends
// when memory runs out, before the window with its unsaved edits. Raising a
// score needs no privilege; false when it could not be written.
bool end_first_when_memory_runs_out(long pid);
}  // namespace zev
