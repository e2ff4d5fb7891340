// The processor feature probe: once per process, which SIMD
// instruction sets the processor can really execute under the running
// operating system. Each set's test executes a few instructions of the set and
// the illegal-instruction fault of a missing set is caught. Dispatchers read
// avx2 only: the AVX2 build of a heavy pass runs when it is set.
#pragma once

#include <csetjmp>
#include <cstdint>

namespace zev
{
// Test seams of the probe; the record of get() uses none of them.
struct simd_probe_hooks
{
    // -1: the host report's os_avx decides whether the AVX tests run; 0 or 1 overrides it.
    int os_avx = -1;
    // Bit i (0 for sse ... 7 for avx2): test i+1 executes an undefined
    // instruction (UD2) in place of its own, as a processor without the set would.
    unsigned fault_tests = 0;
};

class simd_features
{
public:
    // The one record, built by the first call (thread-safe static initialisation).
    static const simd_features& get();

    // A separate record probed with test seams; for tests only. The probe is
    // not thread-safe: run it only while no other probe runs.
    explicit simd_features(const simd_probe_hooks& hooks);

    simd_features(const simd_features&) = delete;
    simd_features& operator=(const simd_features&) = delete;

    bool sse;
    bool sse2;
    bool sse3;
    bool ssse3;
    bool sse41;
    bool sse42;
    bool avx;
    bool avx2;
    int32_t scratch[8];  // the tests' result vectors; means nothing afterwards

private:
    simd_features();
    void detect(const simd_probe_hooks& hooks);

    void test_sse();
    void test_sse2();
    void test_sse3();
    void test_ssse3();
    void test_sse41();
    void test_sse42();
    void test_avx();
    void test_avx2();
};

// The jump buffer of the probe and its illegal-instruction handler, which
// writes "SIGNAL <number>" and a line end to standard output, installs itself
// again and long-jumps to the buffer with 1.
extern sigjmp_buf simd_probe_jmp_buf;
[[noreturn]] void simd_probe_signal_handler(int signal_number);

// Writes value to *address with a non-temporal store (MOVNTI).
void store_nontemporal(int32_t* address, int32_t value);

// The dispatchers' choice: true when the AVX2 builds of the twin-built passes
// run. The probe decides (avx2, found once per process); the environment
// variable VELTRIM_FORCE_BASELINE=1 or the named parameter
// "simd_force_baseline" (bool) set to true force the baseline build, so tests
// can run and compare both builds.
bool simd_use_avx2();
}  // namespace zev
