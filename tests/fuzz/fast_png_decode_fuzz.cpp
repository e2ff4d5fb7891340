// libFuzzer target of the fast PNG decoder: any bytes must give a result code
// without reading or writing out of bounds, and whatever decodes must survive
// a round trip through the encoder.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "toolkit/core/fast_png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    const uint32_t length = static_cast<uint32_t>(size);
    uint32_t width = 0, height = 0, channels = 0;
    zev::fast_png_info(data, length, width, height, channels);
    for (uint32_t wanted : {3u, 4u})
    {
        std::vector<uint8_t> pixels;
        const zev::fast_png_result result =
            zev::fast_png_decode(data, length, pixels, width, height, channels, wanted);
        if (result != zev::fast_png_ok)
            continue;
        if (pixels.size() != size_t(width) * height * wanted)
            std::abort();
        std::vector<uint8_t> file;
        if (!zev::fast_png_encode(pixels.data(), width, height, wanted, file, 0))
            std::abort();
        std::vector<uint8_t> again;
        uint32_t width2, height2, channels2;
        if (zev::fast_png_decode(file.data(), static_cast<uint32_t>(file.size()), again, width2, height2, channels2,
                                 wanted) != zev::fast_png_ok ||
            again != pixels)
            std::abort();
    }
    return 0;
}
