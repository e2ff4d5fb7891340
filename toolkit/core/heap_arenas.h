// The C library's heaps under an address-space limit. Each thread that
// allocates may get a heap of its own, and each such heap reserves 64 MiB of
// address space, up to eight heaps a processor: on a machine of many cores
// that alone passes a limit of a few GiB (a shell's "ulimit -v"), and thread
// stacks and pictures then find no room. Under a limit the heaps are few.
#pragma once

namespace zev
{
// The most heaps the process keeps under an address-space limit.
constexpr int heaps_under_address_limit = 2;

// Keeps the heaps few when an address-space limit is in force; call before
// the first thread starts. True when a limit is in force and the library
// took the bound.
bool bound_heaps_under_address_limit();
}  // namespace zev
