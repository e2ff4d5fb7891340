// Any text reads to a value without crashing, and that value writes; the
// reader's steps also run on the raw text from a position taken from the input,
// as a damaged text can leave them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "toolkit/core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const zev::json::value read = zev::json::value::parse(text);
    const std::string pretty = read.to_json(true, 0, "%f");
    read.to_json(false, 0, "%g");
    zev::json::value::parse(pretty);

    const uint64_t start = size > 0 ? data[0] % (size + 2) : 0;
    uint64_t position = start;
    zev::json::value::parse_at(text, position);
    if (position < start)
        std::abort();
    position = start;
    zev::json::value::parse_object(text, position);
    position = start;
    zev::json::value::parse_array(text, position);
    position = start;
    zev::json::value::parse_string(text, position);
    if (position <= start)
        std::abort();
    return 0;
}
