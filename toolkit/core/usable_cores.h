// How many processor cores this process may run on: the cores of its
// affinity mask (taskset, a container's cpuset), not all the machine's.
// Worker pools sized by it start no more workers than can run at once.
#pragma once

namespace zev
{
// The cores the calling thread may run on (a thread started later inherits
// them), at least 1; the machine's count when the mask cannot be read.
int usable_core_count();
}  // namespace zev
