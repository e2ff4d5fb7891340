/*
 * Checks the processor report against invented processors and then against the machine the test
 * runs on. A fake processor holds register values per CPUID leaf and hands them out through the
 * two query functions the report takes, so a test sets a few bits, builds a report and reads its
 * flags or its printed text. Printed reports are captured from standard output and compared whole
 * or by line index, which ties these tests to the order and number of the printed lines. The last
 * tests cover the text form of SIMD vectors.
 */
#include "toolkit/core/cpu_report.h"

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// A processor described by its CPUID answers and its XCR0.
struct fake_processor
{
    // Keyed by leaf, with the registers in the order EAX, EBX, ECX, EDX; a leaf that is not in the
    // map answers four zeros.
    std::map<uint32_t, std::array<int32_t, 4>> leaves;
    uint64_t xcr0 = 0;
    // Lets a test prove that XCR0 was not read at all, which the returned value alone could not
    // show.
    int xgetbv_calls = 0;

    // Both functions hold a pointer to this object, so it must outlive them and must not be moved;
    // changes made to the leaves later show up in queries already handed out.
    zev::cpu_queries queries()
    {
        zev::cpu_queries q;
        q.cpuid = [this](int32_t registers[4], int32_t leaf) {
            const auto found = leaves.find(static_cast<uint32_t>(leaf));
            for (int i = 0; i < 4; ++i)
                registers[i] = found == leaves.end() ? 0 : found->second[static_cast<size_t>(i)];
        };
        q.xgetbv = [this](uint32_t) {
            ++xgetbv_calls;
            return xcr0;
        };
        return q;
    }

    // CPUID leaf 0 spells the vendor in the order EBX, EDX, ECX, hence the indices 1, 3, 2:
    // "GenuineIntel" is stored as "Genu", "ineI" and "ntel". EAX holds the highest basic leaf,
    // which decides whether leaf 7 is read. The whole leaf is replaced, while bits set in other
    // leaves stay.
    void set_vendor(const char (&text)[13], int32_t highest_basic)
    {
        std::array<int32_t, 4> r{highest_basic, 0, 0, 0};
        std::memcpy(&r[1], text + 0, 4);
        std::memcpy(&r[3], text + 4, 4);
        std::memcpy(&r[2], text + 8, 4);
        leaves[0] = r;
    }
    // A leaf not yet in the map starts as zeros, and bits add up over calls. The shift is done
    // unsigned because bit 31 is used too.
    void set_bit(uint32_t leaf, int reg, int bit) { leaves[leaf][static_cast<size_t>(reg)] |= int32_t(1u << bit); }
};

// Indices into a leaf's registers; index 0 is EAX.
constexpr int ebx = 1, ecx = 2, edx = 3;

// A final newline adds no extra line, but an empty line counts as one, so the report's closing
// blank line is part of the totals below.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The capture takes over the process's standard output and cannot be nested, so nothing else may
// be capturing during the call.
std::string report_text(const zev::cpu_report& report)
{
    testing::internal::CaptureStdout();
    report.print();
    return testing::internal::GetCapturedStdout();
}

// Every flag with its source, one processor per flag: the flag alone is set.
TEST(CpuReport, EachFeatureBitSetsItsFlag)
{
    // The pointer to member lets one loop read whichever flag a row names.
    struct source
    {
        uint32_t leaf;
        int reg;
        int bit;
        bool zev::cpu_report::*flag;
    };
    const std::vector<source> table = {
        {1, edx, 23, &zev::cpu_report::mmx},          {0x80000001u, edx, 29, &zev::cpu_report::x64},
        {0x80000001u, ecx, 5, &zev::cpu_report::abm},  {1, ecx, 30, &zev::cpu_report::rdrand},
        {7, ebx, 3, &zev::cpu_report::bmi1},          {7, ebx, 8, &zev::cpu_report::bmi2},
        {7, ebx, 19, &zev::cpu_report::adx},          {7, ecx, 0, &zev::cpu_report::prefetchwt1},
        {7, ebx, 14, &zev::cpu_report::mpx},          {1, edx, 25, &zev::cpu_report::sse},
        {1, edx, 26, &zev::cpu_report::sse2},         {1, ecx, 0, &zev::cpu_report::sse3},
        {1, ecx, 9, &zev::cpu_report::ssse3},         {1, ecx, 19, &zev::cpu_report::sse41},
        {1, ecx, 20, &zev::cpu_report::sse42},        {0x80000001u, ecx, 6, &zev::cpu_report::sse4a},
        {1, ecx, 25, &zev::cpu_report::aes},          {7, ebx, 29, &zev::cpu_report::sha},
        {1, ecx, 28, &zev::cpu_report::avx},          {0x80000001u, ecx, 11, &zev::cpu_report::xop},
        {1, ecx, 12, &zev::cpu_report::fma3},         {0x80000001u, ecx, 16, &zev::cpu_report::fma4},
        {7, ebx, 5, &zev::cpu_report::avx2},          {7, ebx, 16, &zev::cpu_report::avx512_f},
        {7, ebx, 26, &zev::cpu_report::avx512_pf},    {7, ebx, 27, &zev::cpu_report::avx512_er},
        {7, ebx, 28, &zev::cpu_report::avx512_cd},    {7, ebx, 31, &zev::cpu_report::avx512_vl},
        {7, ebx, 30, &zev::cpu_report::avx512_bw},    {7, ebx, 17, &zev::cpu_report::avx512_dq},
        {7, ebx, 21, &zev::cpu_report::avx512_ifma},  {7, ecx, 1, &zev::cpu_report::avx512_vbmi},
    };
    for (size_t i = 0; i < table.size(); ++i)
    {
        fake_processor cpu;
        // The highest leaves must reach 7 and 0x80000001, or the bits set there would not be
        // looked at and their flags would stay false.
        cpu.set_vendor("GenuineIntel", 7);
        cpu.leaves[0x80000000u] = {int32_t(0x80000001u), 0, 0, 0};
        cpu.set_bit(table[i].leaf, table[i].reg, table[i].bit);
        const zev::cpu_report report(cpu.queries());
        // Checking the whole table for each source, 32 times 32 flags, also catches a bit that
        // sets a second flag or a flag that reads its neighbour's bit.
        for (size_t j = 0; j < table.size(); ++j)
            EXPECT_EQ(report.*(table[j].flag), i == j) << "source " << i << " flag " << j;
    }
}

TEST(CpuReport, VendorText)
{
    fake_processor cpu;
    cpu.set_vendor("AuthenticAMD", 1);
    EXPECT_EQ(zev::cpu_report::vendor(cpu.queries()), "AuthenticAMD");
    const zev::cpu_report amd(cpu.queries());
    EXPECT_TRUE(amd.vendor_amd);
    EXPECT_FALSE(amd.vendor_intel);

    // The same fake is reused: leaf 0 is overwritten, and a new report has to be built to see the
    // change.
    cpu.set_vendor("GenuineIntel", 1);
    const zev::cpu_report intel(cpu.queries());
    EXPECT_FALSE(intel.vendor_amd);
    EXPECT_TRUE(intel.vendor_intel);
}

TEST(CpuReport, AnotherVendorLeavesBothVendorFlagsFalse)
{
    fake_processor cpu;
    cpu.set_vendor("CentaurHauls", 1);
    const zev::cpu_report report(cpu.queries());
    EXPECT_FALSE(report.vendor_amd);
    EXPECT_FALSE(report.vendor_intel);
    const auto lines = lines_of(report_text(report));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "    AMD         = No");
    EXPECT_EQ(lines[2], "    Intel       = No");
}

TEST(CpuReport, BelowLeafSevenEveryLeafSevenFieldIsNo)
{
    fake_processor cpu;
    cpu.set_vendor("GenuineIntel", 6);
    cpu.leaves[7] = {-1, -1, -1, -1};  // would set everything, but is not read
    const zev::cpu_report report(cpu.queries());
    for (bool zev::cpu_report::*flag :
         {&zev::cpu_report::bmi1, &zev::cpu_report::bmi2, &zev::cpu_report::adx, &zev::cpu_report::prefetchwt1,
          &zev::cpu_report::mpx, &zev::cpu_report::sha, &zev::cpu_report::avx2, &zev::cpu_report::avx512_f,
          &zev::cpu_report::avx512_vbmi})
        EXPECT_FALSE(report.*flag);
}

TEST(CpuReport, ExtendedLeafOnlyAboveItsBase)
{
    fake_processor cpu;
    cpu.set_vendor("GenuineIntel", 1);
    // The highest extended leaf equals the base itself, so 0x80000001 counts as absent although
    // the fake would answer it with all bits set. Raising the highest leaf to 0x80000008 makes the
    // same bits count.
    cpu.leaves[0x80000000u] = {int32_t(0x80000000u), 0, 0, 0};
    cpu.leaves[0x80000001u] = {-1, -1, -1, -1};
    EXPECT_FALSE(zev::cpu_report(cpu.queries()).x64);
    cpu.leaves[0x80000000u][0] = int32_t(0x80000008u);
    EXPECT_TRUE(zev::cpu_report(cpu.queries()).x64);
}

TEST(CpuReport, OsAvxNeedsOsxsaveAvxAndBothRegisterStates)
{
    fake_processor cpu;
    cpu.set_vendor("GenuineIntel", 1);
    // 0xE7 has bits 0 to 2 and 5 to 7 set: the SSE and AVX register states are bits 1 and 2, the
    // three AVX-512 states are bits 5 to 7.
    cpu.xcr0 = 0xE7;
    EXPECT_FALSE(zev::cpu_report::os_supports_avx(cpu.queries()));
    EXPECT_EQ(cpu.xgetbv_calls, 0);  // XCR0 is read only with OSXSAVE and AVX
    // Bit 27 is OSXSAVE and bit 28 is AVX; one without the other is not enough. XGETBV is an
    // invalid instruction while OSXSAVE is off, so that bit has to be checked before XCR0 is read.
    cpu.set_bit(1, ecx, 27);
    EXPECT_FALSE(zev::cpu_report::os_supports_avx(cpu.queries()));
    cpu.set_bit(1, ecx, 28);
    EXPECT_TRUE(zev::cpu_report::os_supports_avx(cpu.queries()));
    EXPECT_TRUE(zev::cpu_report::os_supports_avx512(cpu.queries()));
    // 0x7 keeps bits 1 and 2 but loses the AVX-512 states; 0x3 loses bit 2 as well, so AVX fails
    // too.
    cpu.xcr0 = 0x7;
    EXPECT_TRUE(zev::cpu_report::os_supports_avx(cpu.queries()));
    EXPECT_FALSE(zev::cpu_report::os_supports_avx512(cpu.queries()));
    cpu.xcr0 = 0x3;
    EXPECT_FALSE(zev::cpu_report::os_supports_avx(cpu.queries()));
    EXPECT_FALSE(zev::cpu_report::os_supports_avx512(cpu.queries()));
}

TEST(CpuReport, AvxWithoutOsStateIsNotSafe)
{
    fake_processor cpu;
    cpu.set_vendor("GenuineIntel", 1);
    cpu.set_bit(1, ecx, 28);  // AVX, but no OSXSAVE
    const zev::cpu_report report(cpu.queries());
    // The hardware flag and the operating system flag are kept apart; the summary line needs both.
    EXPECT_TRUE(report.avx);
    EXPECT_FALSE(report.os_avx);
    const auto lines = lines_of(report_text(report));
    ASSERT_EQ(lines.size(), 53u);
    EXPECT_EQ(lines[32], "    AVX         = Yes");
    EXPECT_EQ(lines[6], "    OS AVX      = No");
    EXPECT_EQ(lines[50], "    Safe to use AVX:     No");
}

TEST(CpuReport, FullReportText)
{
    fake_processor cpu;
    cpu.set_vendor("AuthenticAMD", 7);
    cpu.leaves[0x80000000u] = {int32_t(0x80000001u), 0, 0, 0};
    cpu.set_bit(1, ecx, 27);
    cpu.set_bit(1, ecx, 28);
    cpu.set_bit(1, edx, 25);
    cpu.set_bit(0x80000001u, ecx, 6);  // SSE4a
    cpu.set_bit(7, ebx, 28);           // AVX512-CD
    cpu.set_bit(7, ebx, 16);           // AVX512-F
    cpu.set_bit(7, ebx, 14);           // MPX
    // With OSXSAVE and AVX set above, this turns on both operating system lines, and with the AVX
    // and AVX512-F flags both summary lines.
    cpu.xcr0 = 0xE7;
    const std::string expected =
        "CPU Vendor:\n"
        "    AMD         = Yes\n"
        "    Intel       = No\n"
        "\n"
        "OS Features:\n"
        "    64-bit      = Yes\n"
        "    OS AVX      = Yes\n"
        "    OS AVX512   = Yes\n"
        "\n"
        "Hardware Features:\n"
        "    MMX         = No\n"
        "    x64         = No\n"
        "    ABM         = No\n"
        "    RDRAND      = No\n"
        "    BMI1        = No\n"
        "    BMI2        = No\n"
        "    ADX         = No\n"
        "    MPX         = Yes\n"
        "    PREFETCHWT1 = No\n"
        "\n"
        "SIMD: 128-bit\n"
        "    SSE         = Yes\n"
        "    SSE2        = No\n"
        "    SSE3        = No\n"
        "    SSSE3       = No\n"
        "    SSE4a       = Yes\n"
        "    SSE4.1      = No\n"
        "    SSE4.2      = No\n"
        "    AES-NI      = No\n"
        "    SHA         = No\n"
        "\n"
        "SIMD: 256-bit\n"
        "    AVX         = Yes\n"
        "    XOP         = No\n"
        "    FMA3        = No\n"
        "    FMA4        = No\n"
        "    AVX2        = No\n"
        "\n"
        "SIMD: 512-bit\n"
        "    AVX512-F    = Yes\n"
        "    AVX512-CD   = Yes\n"
        "    AVX512-PF   = No\n"
        "    AVX512-ER   = No\n"
        "    AVX512-VL   = No\n"
        "    AVX512-BW   = No\n"
        "    AVX512-DQ   = No\n"
        "    AVX512-IFMA = No\n"
        "    AVX512-VBMI = No\n"
        "\n"
        "Summary:\n"
        "    Safe to use AVX:     Yes\n"
        "    Safe to use AVX512:  Yes\n"
        "\n";
    // "64-bit" is Yes while "x64" is No: the x64 flag comes from the extended leaf, which leaves
    // that bit clear here, and the 64-bit line does not depend on the CPUID answers.
    EXPECT_EQ(report_text(zev::cpu_report(cpu.queries())), expected);
}

TEST(CpuReport, SixtyFourBitAlwaysYes)
{
    fake_processor cpu;  // answers 0 to everything
    const zev::cpu_report report(cpu.queries());
    EXPECT_TRUE(report.os_x64);
    EXPECT_TRUE(zev::cpu_report::os_is_64bit());
    EXPECT_EQ(lines_of(report_text(report))[5], "    64-bit      = Yes");
}

TEST(CpuReport, PrintFlag)
{
    testing::internal::CaptureStdout();
    zev::cpu_report::print_flag("x = ", true);
    zev::cpu_report::print_flag("y = ", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "x = Yes\ny = No\n");
}

TEST(CpuReport, HostReportMatchesTheCompilerRuntime)
{
    __builtin_cpu_init();
    const zev::cpu_report& host = zev::cpu_report::host();
    // Equal addresses show that the host's report is one shared object and not built anew for each
    // call.
    EXPECT_EQ(&host, &zev::cpu_report::host());
    EXPECT_EQ(host.sse2, bool(__builtin_cpu_supports("sse2")));
    EXPECT_EQ(host.sse3, bool(__builtin_cpu_supports("sse3")));
    EXPECT_EQ(host.ssse3, bool(__builtin_cpu_supports("ssse3")));
    EXPECT_EQ(host.sse41, bool(__builtin_cpu_supports("sse4.1")));
    EXPECT_EQ(host.sse42, bool(__builtin_cpu_supports("sse4.2")));
    EXPECT_EQ(host.bmi1, bool(__builtin_cpu_supports("bmi")));
    EXPECT_EQ(host.bmi2, bool(__builtin_cpu_supports("bmi2")));
    // libgcc reports AVX and AVX2 only when the OS saves the AVX state.
    EXPECT_EQ(host.avx && host.os_avx, bool(__builtin_cpu_supports("avx")));
    EXPECT_EQ(host.avx2 && host.os_avx, bool(__builtin_cpu_supports("avx2")));
    EXPECT_EQ(host.vendor_intel, bool(__builtin_cpu_is("intel")));
    EXPECT_EQ(host.vendor_amd, bool(__builtin_cpu_is("amd")));
    EXPECT_TRUE(host.x64);
    EXPECT_EQ(zev::cpu_report::vendor().size(), 12u);
}

TEST(CpuReport, PrintHostWritesTheFiftyThreeLines)
{
    testing::internal::CaptureStdout();
    zev::cpu_report::print_host();
    EXPECT_EQ(lines_of(testing::internal::GetCapturedStdout()).size(), 53u);
}

// The hexadecimal groups show each lane's bytes in memory order, so 1 becomes 01 00 00 00. The
// named form puts "v: " in front and a space at the end.
TEST(VectorText, OneTwoThreeFour)
{
    const __m128i v = _mm_setr_epi32(1, 2, 3, 4);
    EXPECT_EQ(zev::vector_text(v), "0x01000000,0x02000000,0x03000000,0x04000000 1,2,3,4");
    EXPECT_EQ(zev::vector_text("v", v), "v: 0x01000000,0x02000000,0x03000000,0x04000000 1,2,3,4 ");
}

TEST(VectorText, TwoHundredFiftySixBitsGiveEightGroupsAndNumbers)
{
    // Lanes with the top bit set show that the decimals are unsigned: 0xFFFFFFFF prints as
    // 4294967295, not -1. 0x12345678 appears as 0x78563412, low byte first.
    alignas(32) const uint32_t lanes[8] = {0, 0xFFFFFFFFu, 0x12345678u, 10, 11, 12, 13, 0xABCDEF01u};
    __m256i v;
    std::memcpy(&v, lanes, sizeof v);
    EXPECT_EQ(zev::vector_text(v),
              "0x00000000,0xFFFFFFFF,0x78563412,0x0A000000,0x0B000000,0x0C000000,0x0D000000,0x01EFCDAB "
              "0,4294967295,305419896,10,11,12,13,2882400001");
    testing::internal::CaptureStdout();
    zev::print_vector(v);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), zev::vector_text(v) + "\n");
}
}  // namespace
