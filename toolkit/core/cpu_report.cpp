/*
 * Finds out which instruction sets the processor has and which register states the operating
 * system saves, and prints both, along with the contents of SIMD vectors. Queries go through a
 * cpu_queries, so a report can be built from answers other than the real processor's. detect()
 * fills the flags: first what the system supports, then the vendor, then the feature bits of the
 * CPUID leaves the processor declares. The hardware flags alone do not say that AVX code can run;
 * the summary in print() joins them with the system's.
 */
#include "toolkit/core/cpu_report.h"

#include <cpuid.h>

#include <cstring>
#include <initializer_list>
#include <iostream>

#include "toolkit/core/text.h"

namespace zev
{
namespace
{
// Shifts as unsigned, so that bit 31, the sign bit of the register, is read like the others.
bool bit(int32_t value, int index)
{
    return (static_cast<uint32_t>(value) >> index) & 1u;
}

// Leaf 1 ECX: OSXSAVE (bit 27) and AVX (bit 28) both set.
bool xsave_and_avx(const cpu_queries& queries)
{
    // This check has to come before any xgetbv call: without OSXSAVE the instruction raises an
    // invalid-opcode fault.
    int32_t registers[4] = {};
    queries.cpuid(registers, 1);
    return bit(registers[2], 27) && bit(registers[2], 28);
}

void line_end()
{
    std::cout << '\n' << std::flush;
}

// Writes the 32-bit lanes in memory order, first in hex, then in decimal. It counts on to_hex
// giving two digits a byte: for four lanes that is 32 digits, and lane 2 starts at digit 16.
template <size_t lanes>
std::string lanes_text(const void* vector)
{
    unsigned char bytes[lanes * 4];
    std::memcpy(bytes, vector, sizeof bytes);
    const std::string hex = to_hex(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    std::string text;
    text.reserve(100);
    for (size_t lane = 0; lane < lanes; ++lane)
    {
        text += lane == 0 ? "0x" : ",0x";
        text.append(hex, lane * 8, 8);
    }
    text += ' ';
    for (size_t lane = 0; lane < lanes; ++lane)
    {
        // Read in the processor's byte order, so the bytes 01 00 00 00 give 1 and 00 01 00 00 give
        // 256.
        uint32_t value;
        std::memcpy(&value, bytes + lane * 4, 4);
        if (lane != 0)
            text += ',';
        text += std::to_string(value);
    }
    return text;
}
}  // namespace

cpu_queries cpu_queries::host()
{
    return {&cpu_report::query_cpuid, &cpu_report::read_xcr};
}

cpu_report::cpu_report() : cpu_report(cpu_queries::host())
{
}

// The flags start as false because detect() leaves those of a leaf the processor does not have
// untouched.
cpu_report::cpu_report(const cpu_queries& queries)
    : vendor_amd(false), vendor_intel(false), os_x64(false), os_avx(false), os_avx512(false), mmx(false), x64(false),
      abm(false), rdrand(false), bmi1(false), bmi2(false), adx(false), prefetchwt1(false), mpx(false), sse(false),
      sse2(false), sse3(false), ssse3(false), sse41(false), sse42(false), sse4a(false), aes(false), sha(false),
      avx(false), xop(false), fma3(false), fma4(false), avx2(false), avx512_f(false), avx512_pf(false),
      avx512_er(false), avx512_cd(false), avx512_vl(false), avx512_bw(false), avx512_dq(false), avx512_ifma(false),
      avx512_vbmi(false)
{
    detect(queries);
}

// Asks for subleaf 0, which leaf 7 needs for its feature bits. The registers are stored as EAX,
// EBX, ECX, EDX, the order the indexes in detect() count on.
void cpu_report::query_cpuid(int32_t registers[4], int32_t leaf)
{
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(static_cast<unsigned int>(leaf), 0, a, b, c, d);
    registers[0] = static_cast<int32_t>(a);
    registers[1] = static_cast<int32_t>(b);
    registers[2] = static_cast<int32_t>(c);
    registers[3] = static_cast<int32_t>(d);
}

// The caller must have seen OSXSAVE set. The result comes in two halves, EDX the high and EAX the
// low one.
uint64_t cpu_report::read_xcr(uint32_t xcr)
{
    uint32_t low = 0, high = 0;
    // XGETBV by its encoding, so this file needs no -mxsave.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(xcr));
    return (static_cast<uint64_t>(high) << 32) | low;
}

bool cpu_report::os_is_64bit()
{
    return true;
}

bool cpu_report::os_supports_avx(const cpu_queries& queries)
{
    if (!xsave_and_avx(queries))
        return false;
    // Bits 1 and 2 of XCR0 say that the system saves the XMM and YMM registers on a task switch.
    // Both are needed: 7 & 6 is 6 and passes, 3 & 6 is 2 and does not.
    return (queries.xgetbv(0) & 6) == 6;
}

bool cpu_report::os_supports_avx512(const cpu_queries& queries)
{
    if (!xsave_and_avx(queries))
        return false;
    const uint64_t xcr0 = queries.xgetbv(0);
    // 0xE6 adds bits 5 to 7, the mask registers and the two parts of the ZMM state, to the two AVX
    // bits. A value of 0xE7 passes; 7 gives 6 and fails, though it is enough for AVX.
    return (xcr0 & 6) == 6 && (xcr0 & 0xE6) == 0xE6;
}

bool cpu_report::os_supports_avx()
{
    return os_supports_avx(cpu_queries::host());
}

bool cpu_report::os_supports_avx512()
{
    return os_supports_avx512(cpu_queries::host());
}

// Leaf 0 spells the name in the order EBX, EDX, ECX: "Genu", "ineI", "ntel". The thirteenth byte
// stays zero and ends the text.
std::string cpu_report::vendor(const cpu_queries& queries)
{
    int32_t registers[4] = {};
    queries.cpuid(registers, 0);
    char text[13] = {};
    std::memcpy(text + 0, &registers[1], 4);
    std::memcpy(text + 4, &registers[3], 4);
    std::memcpy(text + 8, &registers[2], 4);
    return std::string(text);  // read as a zero-terminated text
}

std::string cpu_report::vendor()
{
    return vendor(cpu_queries::host());
}

void cpu_report::detect_host()
{
    detect(cpu_queries::host());
}

// Neither vendor flag is set for a name other than the two compared here; the feature bits are
// read all the same.
void cpu_report::detect(const cpu_queries& queries)
{
    os_x64 = os_is_64bit();
    os_avx = os_supports_avx(queries);
    os_avx512 = os_supports_avx512(queries);

    const std::string name = vendor(queries);
    if (name == "GenuineIntel")
        vendor_intel = true;
    else if (name == "AuthenticAMD")
        vendor_amd = true;

    // EAX of leaf 0 is the highest basic leaf. A leaf beyond it can answer with another leaf's
    // data, which would be taken for feature bits, so each read below is guarded.
    int32_t r[4] = {};
    queries.cpuid(r, 0);
    const int32_t highest_basic = r[0];
    queries.cpuid(r, static_cast<int32_t>(0x80000000u));
    // Kept unsigned because extended leaf numbers have the top bit set and would compare as
    // negative numbers: 0x80000008 is above 0x80000000, so leaf 0x80000001 is read.
    const uint32_t highest_extended = static_cast<uint32_t>(r[0]);

    // Each flag is one bit of one register (EAX, EBX, ECX, EDX as 0 to 3) of a leaf.
    struct flag_bit
    {
        // A pointer to member lets one loop fill any flag: {avx2, ebx, 5} puts bit 5 of r[1] into
        // avx2.
        bool cpu_report::*flag;
        int register_index;
        int bit_index;
    };
    const auto read_leaf = [&](uint32_t leaf, std::initializer_list<flag_bit> flags) {
        // Overwrites r, which is why the highest leaf numbers were copied out of it before.
        queries.cpuid(r, static_cast<int32_t>(leaf));
        for (const flag_bit& f : flags)
            this->*f.flag = bit(r[f.register_index], f.bit_index);
    };
    constexpr int ebx = 1, ecx = 2, edx = 3;

    // These bits describe the processor only; avx can be true here while os_avx is false.
    if (highest_basic >= 1)
        read_leaf(1, {{&cpu_report::mmx, edx, 23},
                      {&cpu_report::sse, edx, 25},
                      {&cpu_report::sse2, edx, 26},
                      {&cpu_report::sse3, ecx, 0},
                      {&cpu_report::ssse3, ecx, 9},
                      {&cpu_report::fma3, ecx, 12},
                      {&cpu_report::sse41, ecx, 19},
                      {&cpu_report::sse42, ecx, 20},
                      {&cpu_report::aes, ecx, 25},
                      {&cpu_report::avx, ecx, 28},
                      {&cpu_report::rdrand, ecx, 30}});
    if (highest_basic >= 7)
        read_leaf(7, {{&cpu_report::bmi1, ebx, 3},
                      {&cpu_report::avx2, ebx, 5},
                      {&cpu_report::bmi2, ebx, 8},
                      {&cpu_report::mpx, ebx, 14},
                      {&cpu_report::avx512_f, ebx, 16},
                      {&cpu_report::avx512_dq, ebx, 17},
                      {&cpu_report::adx, ebx, 19},
                      {&cpu_report::avx512_ifma, ebx, 21},
                      {&cpu_report::avx512_pf, ebx, 26},
                      {&cpu_report::avx512_er, ebx, 27},
                      {&cpu_report::avx512_cd, ebx, 28},
                      {&cpu_report::sha, ebx, 29},
                      {&cpu_report::avx512_bw, ebx, 30},
                      {&cpu_report::avx512_vl, ebx, 31},
                      {&cpu_report::prefetchwt1, ecx, 0},
                      {&cpu_report::avx512_vbmi, ecx, 1}});
    if (highest_extended > 0x80000000u)
        read_leaf(0x80000001u, {{&cpu_report::x64, edx, 29},
                                {&cpu_report::abm, ecx, 5},
                                {&cpu_report::sse4a, ecx, 6},
                                {&cpu_report::xop, ecx, 11},
                                {&cpu_report::fma4, ecx, 16}});
}

// The label brings its own indent and padding, so the answers line up only if the labels in a
// block are equally long.
void cpu_report::print_flag(const char* label, bool flag)
{
    std::cout << label << (flag ? "Yes" : "No");
    line_end();
}

void cpu_report::print() const
{
    std::cout << "CPU Vendor:";
    line_end();
    print_flag("    AMD         = ", vendor_amd);
    print_flag("    Intel       = ", vendor_intel);
    line_end();

    std::cout << "OS Features:";
    line_end();
    print_flag("    64-bit      = ", os_x64);
    print_flag("    OS AVX      = ", os_avx);
    print_flag("    OS AVX512   = ", os_avx512);
    line_end();

    std::cout << "Hardware Features:";
    line_end();
    print_flag("    MMX         = ", mmx);
    print_flag("    x64         = ", x64);
    print_flag("    ABM         = ", abm);
    print_flag("    RDRAND      = ", rdrand);
    print_flag("    BMI1        = ", bmi1);
    print_flag("    BMI2        = ", bmi2);
    print_flag("    ADX         = ", adx);
    print_flag("    MPX         = ", mpx);
    print_flag("    PREFETCHWT1 = ", prefetchwt1);
    line_end();

    std::cout << "SIMD: 128-bit";
    line_end();
    print_flag("    SSE         = ", sse);
    print_flag("    SSE2        = ", sse2);
    print_flag("    SSE3        = ", sse3);
    print_flag("    SSSE3       = ", ssse3);
    print_flag("    SSE4a       = ", sse4a);
    print_flag("    SSE4.1      = ", sse41);
    print_flag("    SSE4.2      = ", sse42);
    print_flag("    AES-NI      = ", aes);
    print_flag("    SHA         = ", sha);
    line_end();

    std::cout << "SIMD: 256-bit";
    line_end();
    print_flag("    AVX         = ", avx);
    print_flag("    XOP         = ", xop);
    print_flag("    FMA3        = ", fma3);
    print_flag("    FMA4        = ", fma4);
    print_flag("    AVX2        = ", avx2);
    line_end();

    std::cout << "SIMD: 512-bit";
    line_end();
    print_flag("    AVX512-F    = ", avx512_f);
    print_flag("    AVX512-CD   = ", avx512_cd);
    print_flag("    AVX512-PF   = ", avx512_pf);
    print_flag("    AVX512-ER   = ", avx512_er);
    print_flag("    AVX512-VL   = ", avx512_vl);
    print_flag("    AVX512-BW   = ", avx512_bw);
    print_flag("    AVX512-DQ   = ", avx512_dq);
    print_flag("    AVX512-IFMA = ", avx512_ifma);
    print_flag("    AVX512-VBMI = ", avx512_vbmi);
    line_end();

    std::cout << "Summary:";
    line_end();
    // Both halves are needed: a processor with AVX under a system that does not save the YMM
    // registers prints "No".
    print_flag("    Safe to use AVX:     ", avx && os_avx);
    // Stands for the foundation set only; code using another AVX-512 extension has to look at that
    // extension's flag as well.
    print_flag("    Safe to use AVX512:  ", avx512_f && os_avx512);
    line_end();
}

// Detected once, at the first call, and kept until the program ends. The language makes the first
// call from several threads at once build it only once.
const cpu_report& cpu_report::host()
{
    static const cpu_report report;
    return report;
}

void cpu_report::print_host()
{
    host().print();
}

std::string vector_text(const __m128i& vector)
{
    return lanes_text<4>(&vector);
}

std::string vector_text(const __m256i& vector)
{
    return lanes_text<8>(&vector);
}

// The closing space lets several labelled vectors follow one another on a line; the form without a
// label adds none.
std::string vector_text(const std::string& label, const __m128i& vector)
{
    return label + ": " + vector_text(vector) + " ";
}

std::string vector_text(const std::string& label, const __m256i& vector)
{
    return label + ": " + vector_text(vector) + " ";
}

// Unlike vector_text, ends the line and flushes, so the value is out even if the program stops
// right after.
void print_vector(const __m128i& vector)
{
    std::cout << vector_text(vector);
    line_end();
}

void print_vector(const __m256i& vector)
{
    std::cout << vector_text(vector);
    line_end();
}
}  // namespace zev
