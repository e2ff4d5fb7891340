// Any bytes, as a damaged brush side file may hold, parse without reading past
// the end, and what was parsed writes bytes that parse back to the same values.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "toolkit/core/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const zev::packet parsed(std::string(reinterpret_cast<const char*>(data), size));
    for (bool per_value : {false, true})
    {
        const std::string written = parsed.serialize(per_value);
        zev::packet again("");
        if (!again.deserialize(written) || again.serialize(per_value) != written || again.size() != parsed.size())
            std::abort();
    }
    parsed.dump(true, false);
    return 0;
}
