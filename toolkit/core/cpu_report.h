// The processor feature report: CPUID identification and feature
// bits and the operating system's enabled register state (XGETBV) as 37 flags,
// and a text report of them on standard output. The processor feature probe
// reads os_avx of the host report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <immintrin.h>

namespace zev
{
// Where a report reads its processor answers; the host report uses the real
// CPUID and XGETBV, tests give a report the answers of another processor.
struct cpu_queries
{
    // EAX, EBX, ECX, EDX of CPUID with the leaf and sub-leaf 0.
    std::function<void(int32_t registers[4], int32_t leaf)> cpuid;
    // XGETBV of an extended control register; asked only when OSXSAVE is set.
    std::function<uint64_t(uint32_t xcr)> xgetbv;

    static cpu_queries host();
};

class cpu_report
{
public:
    // All flags false, then detect_host().
    cpu_report();
    // All flags false, then detect(queries): the report of another processor.
    explicit cpu_report(const cpu_queries& queries);

    static void query_cpuid(int32_t registers[4], int32_t leaf);
    static uint64_t read_xcr(uint32_t xcr);
    static bool os_is_64bit();
    static bool os_supports_avx();
    static bool os_supports_avx512();
    static bool os_supports_avx(const cpu_queries& queries);
    static bool os_supports_avx512(const cpu_queries& queries);
    static std::string vendor();
    static std::string vendor(const cpu_queries& queries);

    void detect_host();
    void detect(const cpu_queries& queries);
    // The report of this instance, 53 lines, on standard output.
    void print() const;

    // The report of the running machine, built at its first use.
    static const cpu_report& host();
    static void print_host();
    // label, then "Yes" or "No", then a line end (newline and flush).
    static void print_flag(const char* label, bool flag);

    bool vendor_amd;
    bool vendor_intel;
    bool os_x64;
    bool os_avx;
    bool os_avx512;
    bool mmx;
    bool x64;
    bool abm;
    bool rdrand;
    bool bmi1;
    bool bmi2;
    bool adx;
    bool prefetchwt1;
    bool mpx;
    bool sse;
    bool sse2;
    bool sse3;
    bool ssse3;
    bool sse41;
    bool sse42;
    bool sse4a;
    bool aes;
    bool sha;
    bool avx;
    bool xop;
    bool fma3;
    bool fma4;
    bool avx2;
    bool avx512_f;
    bool avx512_pf;
    bool avx512_er;
    bool avx512_cd;
    bool avx512_vl;
    bool avx512_bw;
    bool avx512_dq;
    bool avx512_ifma;
    bool avx512_vbmi;
};

// "0x" and each 32-bit lane's four bytes in memory order as upper-case
// hexadecimal ("," between lanes), a blank, then the lanes as unsigned decimal
// numbers separated by ",". The vectors are taken by reference, so code built
// without AVX can call these with 256-bit vectors.
std::string vector_text(const __m128i& vector);
std::string vector_text(const __m256i& vector);
// label, ": ", the vector's text and one blank.
std::string vector_text(const std::string& label, const __m128i& vector);
std::string vector_text(const std::string& label, const __m256i& vector);
// The vector's text and a line end on standard output.
void print_vector(const __m128i& vector);
void print_vector(const __m256i& vector);
}  // namespace zev
