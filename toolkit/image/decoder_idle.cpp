#include "toolkit/image/decoder_idle.h"

namespace zev::decoder
{
bool idle_memory::memory_is_short(uint64_t physical, uint64_t available)
{
    return physical > 0 && available * 100 < physical * short_percent;
}

void idle_memory::picture_done(clock::time_point now)
{
    last_picture = now;
    keeps = true;
}

bool idle_memory::gives_back(clock::time_point now, uint64_t physical, uint64_t available)
{
    if (!keeps)
        return false;
    if (now - last_picture < long_idle && !memory_is_short(physical, available))
        return false;
    keeps = false;
    return true;
}
}  // namespace zev::decoder
