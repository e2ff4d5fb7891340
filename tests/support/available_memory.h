#pragma once

#include <cstdint>

#include "toolkit/image/load.h"

namespace test_support
{
// The memory available to the program's pictures, as the machine's figure,
// while the guard lives.
class available_memory
{
public:
    explicit available_memory(uint64_t bytes)
        : previous(zev::set_available_memory_source([bytes] { return bytes; }))
    {
    }
    ~available_memory() { zev::set_available_memory_source(previous); }
    available_memory(const available_memory&) = delete;
    available_memory& operator=(const available_memory&) = delete;

private:
    zev::available_memory_source previous;
};
}  // namespace test_support
