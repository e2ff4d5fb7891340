// Compiled twice by veltrim_add_twin_build: VELTRIM_SIMD_NS is "baseline" or
// "avx2", and VELTRIM_SIMD_AVX2 is defined in the AVX2 build.
#include <immintrin.h>

#include "tests/core/twin_example.h"
#include "tests/core/twin_example_shared.h"

namespace veltrim_twin_example
{
namespace VELTRIM_SIMD_NS
{
const char* build_name()
{
#if defined(VELTRIM_SIMD_AVX2)
    return "avx2";
#else
    return "baseline";
#endif
}

uint64_t sum_bytes(const uint8_t* data, size_t size)
{
    uint64_t total = 0;
    size_t i = 0;
#if defined(VELTRIM_SIMD_AVX2)
    __m256i sums = _mm256_setzero_si256();
    for (; i + 32 <= size; i += 32)
    {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
    }
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    total = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#else
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, _mm_setzero_si128()));
    }
    alignas(16) uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    total = lanes[0] + lanes[1];
#endif
    for (; i < size; ++i)
        total += data[i];
    return total;
}

// Plain C++ that the compiler vectorises as each build allows; with
// -ffp-contract=off and without FMA both builds round every product and sum
// the same way, so their results are byte for byte equal.
void scale_add(float* y, const float* x, size_t size, float factor)
{
    for (size_t i = 0; i < size; ++i)
        y[i] = y[i] + x[i] * factor;
}

float blend_sum(const float* a, const float* b, size_t size, float t)
{
    float total = 0;
    for (size_t i = 0; i < size; ++i)
        total += mix(a[i], b[i], t);
    return total;
}
}  // namespace VELTRIM_SIMD_NS
}  // namespace veltrim_twin_example
