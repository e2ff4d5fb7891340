#include "toolkit/core/simd_features.h"

#include <immintrin.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/core/cpu_report.h"
#include "toolkit/core/named_parameter.h"

namespace zev
{
sigjmp_buf simd_probe_jmp_buf;

void simd_probe_signal_handler(int signal_number)
{
    // The fault is synchronous: it comes from the probe's own test, which holds
    // no lock, so standard output may be used here.
    std::printf("SIGNAL %d\n", signal_number);
    std::fflush(stdout);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &simd_probe_signal_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGILL, &action, nullptr);
    siglongjmp(simd_probe_jmp_buf, 1);
}

namespace
{
// The probe's inputs come from volatile objects and its results are read back
// through volatile lvalues, so the compiler can neither fold a test nor keep
// its result in a register instead of scratch.
volatile float one_float = 1.0f;
volatile int32_t one_int = 1;
volatile int32_t two_int = 2;
volatile int32_t forty_two = 42;
volatile int32_t minus_one = -1;
volatile int16_t one_short = 1;

int32_t first_lane_int(const int32_t* scratch)
{
    return *static_cast<const volatile int32_t*>(scratch);
}

float first_lane_float(const int32_t* scratch)
{
    const int32_t bits = first_lane_int(scratch);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Stands for the instructions of a missing set (test hook).
[[noreturn]] __attribute__((noinline)) void illegal_instruction()
{
    __asm__ volatile("ud2");
    __builtin_unreachable();
}
}  // namespace

simd_features::simd_features()
{
    detect(simd_probe_hooks{});
}

simd_features::simd_features(const simd_probe_hooks& hooks)
{
    detect(hooks);
}

const simd_features& simd_features::get()
{
    static const simd_features record;
    return record;
}

// The tests below keep each step's vector opaque to the compiler (OPAQUE) and
// keep stores apart (STORE_FENCE), so that neither GCC nor clang can fold a
// step, drop one whose result it could predict (a MOVSHDUP of equal lanes) or
// merge two stores into one. ctest checks the instructions in the binary
// (tests/core/probe_instructions_check.sh).
#define OPAQUE(vector) __asm__ volatile("" : "+x"(vector))
#define STORE_FENCE() __asm__ volatile("" ::: "memory")

__attribute__((noinline)) void simd_features::test_sse()
{
    // SHUFPS broadcast, MOVLPS and MOVHPS stores.
    __m128 v = _mm_set1_ps(one_float);
    OPAQUE(v);
    _mm_storel_pi(reinterpret_cast<__m64*>(scratch), v);
    STORE_FENCE();
    _mm_storeh_pi(reinterpret_cast<__m64*>(scratch + 2), v);
    if (first_lane_float(scratch) == 1.0f)
        sse = true;
}

__attribute__((noinline)) void simd_features::test_sse2()
{
    // MOVD and PSHUFD broadcast, MOVUPS store.
    __m128i v = _mm_shuffle_epi32(_mm_cvtsi32_si128(one_int), 0);
    OPAQUE(v);
    _mm_storeu_ps(reinterpret_cast<float*>(scratch), _mm_castsi128_ps(v));
    if (first_lane_int(scratch) == 1)
        sse2 = true;
}

__attribute__((noinline, target("sse3"))) void simd_features::test_sse3()
{
    // Broadcast 1.0, MOVSHDUP, store.
    __m128 v = _mm_set1_ps(one_float);
    OPAQUE(v);
    v = _mm_movehdup_ps(v);
    OPAQUE(v);
    _mm_storeu_ps(reinterpret_cast<float*>(scratch), v);
    if (first_lane_float(scratch) == 1.0f)
        sse3 = true;
}

__attribute__((noinline, target("ssse3"))) void simd_features::test_ssse3()
{
    // Eight 16-bit ones broadcast with PSHUFB, PHSUBW of adjacent pairs, store.
    __m128i low_pair = _mm_set_epi8(1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0);
    __m128i one = _mm_cvtsi32_si128(static_cast<uint16_t>(one_short));
    OPAQUE(one);
    OPAQUE(low_pair);
    __m128i ones = _mm_shuffle_epi8(one, low_pair);
    OPAQUE(ones);
    __m128i v = _mm_hsub_epi16(ones, ones);
    OPAQUE(v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(scratch), v);
    if (first_lane_int(scratch) == 0)
        ssse3 = true;
}

__attribute__((noinline)) void simd_features::test_sse41()
{
    // PSHUFD broadcast of 42, MOVD of lane 0 (SSE2 only); nothing is stored.
    __m128i v = _mm_shuffle_epi32(_mm_cvtsi32_si128(forty_two), 0);
    OPAQUE(v);
    const volatile int32_t moved = _mm_cvtsi128_si32(v);
    if (moved == 42)
        sse41 = true;
}

__attribute__((noinline)) void simd_features::test_sse42()
{
    // Broadcast 1 and 2, PCMPGTD of the twos against the ones, store (SSE2 only).
    __m128i ones = _mm_shuffle_epi32(_mm_cvtsi32_si128(one_int), 0);
    __m128i twos = _mm_shuffle_epi32(_mm_cvtsi32_si128(two_int), 0);
    OPAQUE(ones);
    OPAQUE(twos);
    __m128i v = _mm_cmpgt_epi32(twos, ones);
    OPAQUE(v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(scratch), v);
    if (first_lane_int(scratch) == -1)
        sse42 = true;
}

__attribute__((noinline, target("avx"))) void simd_features::test_avx()
{
    // VBROADCASTSS to eight lanes, VMOVUPS store of 32 bytes.
    float value = one_float;
    __asm__ volatile("" : "+m"(value));  // value stays in memory, unknown to the compiler
    __m256 v = _mm256_broadcast_ss(&value);
    OPAQUE(v);
    _mm256_storeu_ps(reinterpret_cast<float*>(scratch), v);
    _mm256_zeroupper();
    if (first_lane_float(scratch) == 1.0f)
        avx = true;
}

__attribute__((noinline, target("avx2"))) void simd_features::test_avx2()
{
    // VPBROADCASTD of -1, VPABSD, VMOVDQU store of 32 bytes.
    __m128i minus = _mm_cvtsi32_si128(minus_one);
    OPAQUE(minus);
    __m256i v = _mm256_broadcastd_epi32(minus);
    OPAQUE(v);
    v = _mm256_abs_epi32(v);
    OPAQUE(v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(scratch), v);
    _mm256_zeroupper();
    if (first_lane_int(scratch) == 1)
        avx2 = true;
}

#undef OPAQUE
#undef STORE_FENCE

void simd_features::detect(const simd_probe_hooks& hooks)
{
    sse = sse2 = sse3 = ssse3 = sse41 = sse42 = avx = avx2 = false;
    std::memset(scratch, 0, sizeof scratch);
    const bool os_avx = hooks.os_avx < 0 ? cpu_report::host().os_avx : hooks.os_avx != 0;

    struct sigaction action, previous;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &simd_probe_signal_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGILL, &action, &previous);

    using test_function = void (simd_features::*)();
    static const test_function tests[8] = {&simd_features::test_sse,   &simd_features::test_sse2,
                                           &simd_features::test_sse3,  &simd_features::test_ssse3,
                                           &simd_features::test_sse41, &simd_features::test_sse42,
                                           &simd_features::test_avx,   &simd_features::test_avx2};
    // volatile: the counter keeps its value across the long jump.
    for (volatile int i = 0; i < 8; i = i + 1)
    {
        if (i >= 6 && !os_avx)
            continue;  // no instruction of the AVX tests runs
        // sigsetjmp(.., 1) saves the signal mask, so the jump back unblocks
        // SIGILL again (the handler runs with it blocked).
        if (sigsetjmp(simd_probe_jmp_buf, 1) == 0)
        {
            if (hooks.fault_tests & (1u << i))
                illegal_instruction();
            (this->*tests[i])();
        }
    }

    sigaction(SIGILL, &previous, nullptr);
}

void store_nontemporal(int32_t* address, int32_t value)
{
    _mm_stream_si32(address, value);
}

bool simd_use_avx2()
{
    if (!simd_features::get().avx2)
        return false;
    const char* force = std::getenv("VELTRIM_FORCE_BASELINE");
    if (force && std::strcmp(force, "1") == 0)
        return false;
    return !named_parameter<bool>::get("simd_force_baseline", false);
}
}  // namespace zev
