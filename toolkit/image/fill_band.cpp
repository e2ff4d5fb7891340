#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "toolkit/image/image_threaded_process.h"

namespace zev
{
void fill_band(image_unified<image_simple<1>>& image, QRect band, unsigned char value)
{
    const QRect inside = band.intersected(image.rect());
    if (inside.isEmpty())
        return;
    // Streaming stores only for a plane larger than the cache: it would
    // evict everything else on its way through and is not read back soon. A
    // smaller plane stays in the cache for whatever reads it next.
    if (image.size_in_bytes() <= streaming_store_bytes)
    {
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            std::memset(image.scan_line(y) + inside.left(), value, static_cast<std::size_t>(inside.width()));
        return;
    }
    const __m128i repeated = _mm_set1_epi8(static_cast<char>(value));
    for (int y = inside.top(); y <= inside.bottom(); ++y)
    {
        unsigned char* at = image.scan_line(y) + inside.left();
        unsigned char* const end = at + inside.width();
        while (at < end && (reinterpret_cast<std::uintptr_t>(at) & 15) != 0)
            *at++ = value;
        for (; end - at >= 16; at += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(at), repeated);
        while (at < end)
            *at++ = value;
    }
    // Streaming stores are weakly ordered: make them visible before the band
    // counts as done.
    _mm_sfence();
}
}  // namespace zev
