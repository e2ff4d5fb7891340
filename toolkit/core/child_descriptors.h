// What a child process inherits. A descriptor that another part of the
// program (a library's pipe to a helper it launched, a socket) opened without
// close-on-exec would otherwise reach every program started meanwhile, and
// that part would wait for its other end to close for as long as the child
// lives.
#pragma once

namespace zev
{
// Marks every descriptor from `first` on close-on-exec, so that the program
// about to be executed holds only the descriptors below `first`. For the
// child between fork and exec: it allocates nothing and makes only
// async-signal-safe calls. Returns false when the descriptors could not be
// listed (they are then left as they are).
bool keep_only_descriptors_below(int first) noexcept;

namespace child_descriptors_detail
{
// The two ways of keep_only_descriptors_below, apart for tests: the kernel's
// close_range, and the listing of /proc/self/fd where that is missing.
bool mark_by_range(int first) noexcept;
bool mark_by_listing(int first) noexcept;
}  // namespace child_descriptors_detail
}  // namespace zev
