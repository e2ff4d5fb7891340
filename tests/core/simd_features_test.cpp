/*
 * Checks the SIMD probe against independent answers from the compiler runtime, then drives it with
 * hooks that make chosen instruction tests raise SIGILL. Standard output is captured around each
 * such probe, because a caught fault is reported there as one line, and the installed SIGILL
 * handler is compared before and after. The last test covers the choice between the AVX2 path and
 * the baseline, which also depends on an environment variable and a named parameter. Both are
 * process-wide, so that test clears them before and after use.
 */
#include "toolkit/core/simd_features.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "toolkit/core/cpu_report.h"
#include "toolkit/core/named_parameter.h"

namespace
{
// __builtin_cpu_supports wants a literal.
#define cpu_has(feature) (__builtin_cpu_init(), __builtin_cpu_supports(feature) != 0)

void other_sigill_handler(int)
{
}

using handler_t = void (*)(int);

handler_t current_sigill_handler()
{
    // A null new action makes sigaction only report the current handler, so looking does not
    // disturb what is being checked.
    struct sigaction now;
    sigaction(SIGILL, nullptr, &now);
    return now.sa_handler;
}

// Installs a handler of our own for the test's length, so that a probe that
// fails to put the previous handler back is seen.
struct own_sigill_handler
{
    struct sigaction saved;
    own_sigill_handler()
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = &other_sigill_handler;
        sigemptyset(&action.sa_mask);
        sigaction(SIGILL, &action, &saved);
    }
    // Puts back whatever was installed before the test, even when an assertion leaves the test
    // body early.
    ~own_sigill_handler() { sigaction(SIGILL, &saved, nullptr); }
};

TEST(SimdFeatures, AgreesWithTheCompilerRuntime)
{
    // Capturing has to start before get(), since the shared record is built by the first call and
    // anything the probe prints appears only then.
    testing::internal::CaptureStdout();
    const zev::simd_features& features = zev::simd_features::get();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(features.sse, cpu_has("sse"));
    EXPECT_EQ(features.sse2, cpu_has("sse2"));
    EXPECT_EQ(features.sse3, cpu_has("sse3"));
    EXPECT_EQ(features.ssse3, cpu_has("ssse3"));
    // The SSE4.1 and SSE4.2 tests use SSE2 instructions only, so both are always set.
    EXPECT_TRUE(features.sse41);
    EXPECT_TRUE(features.sse42);
    // libgcc's answer includes the operating system's AVX state, like the probe.
    EXPECT_EQ(features.avx, cpu_has("avx"));
    EXPECT_EQ(features.avx2, cpu_has("avx2"));
    // A processor with AVX2 leaves nothing on standard output (unless an
    // earlier test already built the record).
    if (features.avx2)
    {
        EXPECT_EQ(output, "");
    }
}

TEST(SimdFeatures, GetReturnsTheSameRecordAndLeavesTheHandlerInPlace)
{
    own_sigill_handler own;
    const zev::simd_features& first = zev::simd_features::get();
    const zev::simd_features& second = zev::simd_features::get();
    // Comparing addresses, not contents, shows that the second call did not build another record.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(current_sigill_handler(), &other_sigill_handler);
}

TEST(SimdFeatures, AMissingSetFaultsIsReportedAndTheProbeGoesOn)
{
    own_sigill_handler own;
    zev::simd_probe_hooks hooks;
    hooks.os_avx = 1;
    // Each bit of fault_tests makes one instruction test fault: bit 2 is SSE3, bit 6 is AVX and
    // bit 7 is AVX2.
    hooks.fault_tests = 1u << 7;  // AVX2 missing: AVX without AVX2
    testing::internal::CaptureStdout();
    const zev::simd_features probed(hooks);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(probed.avx2);
    EXPECT_TRUE(probed.sse && probed.sse2 && probed.sse41 && probed.sse42);
    // Without AVX on the host the AVX test could fault by itself and add a line, so the exact
    // output is compared only where AVX works.
    if (cpu_has("avx"))
    {
        EXPECT_TRUE(probed.avx);
        EXPECT_EQ(output, "SIGNAL 4\n");
    }
    EXPECT_EQ(current_sigill_handler(), &other_sigill_handler);
}

TEST(SimdFeatures, EveryFaultingTestLeavesItsFlagFalseAndOneLine)
{
    own_sigill_handler own;
    zev::simd_probe_hooks hooks;
    hooks.os_avx = 1;
    hooks.fault_tests = 0xFF;
    testing::internal::CaptureStdout();
    const zev::simd_features probed(hooks);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(probed.sse || probed.sse2 || probed.sse3 || probed.ssse3 || probed.sse41 || probed.sse42 ||
                 probed.avx || probed.avx2);
    // Eight bits are set in 0xFF, so eight lines are due, one for each flag checked above. SIGILL
    // is signal number 4 on Linux.
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += "SIGNAL 4\n";
    EXPECT_EQ(output, eight);
    EXPECT_EQ(current_sigill_handler(), &other_sigill_handler);

    // The signal mask was restored by each jump: a later fault is caught again.
    hooks.fault_tests = 1u << 2;
    testing::internal::CaptureStdout();
    // SIGILL is blocked while its handler runs. Had a jump out of the handler left it blocked,
    // this next fault would end the process instead of being caught.
    const zev::simd_features again(hooks);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SIGNAL 4\n");
    EXPECT_FALSE(again.sse3);
    EXPECT_TRUE(again.sse2);
}

TEST(SimdFeatures, WithoutOsAvxStateTheAvxTestsDoNotRun)
{
    own_sigill_handler own;
    zev::simd_probe_hooks hooks;
    hooks.os_avx = 0;
    hooks.fault_tests = (1u << 6) | (1u << 7);  // would fault if they ran
    testing::internal::CaptureStdout();
    const zev::simd_features probed(hooks);
    // The two fault bits act as a tripwire: had either AVX test run, a signal line would be here.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(probed.avx);
    EXPECT_FALSE(probed.avx2);
    EXPECT_TRUE(probed.sse2);
}

TEST(SimdFeatures, TheProbeFollowsTheHostReportsOsAvx)
{
    zev::simd_probe_hooks hooks;  // os_avx from the host report
    const zev::simd_features probed(hooks);
    if (!zev::cpu_report::host().os_avx)
    {
        EXPECT_FALSE(probed.avx);
        EXPECT_FALSE(probed.avx2);
    }
    // A fresh probe with default hooks must reach the same answer as the shared record.
    EXPECT_EQ(probed.avx2, zev::simd_features::get().avx2);
}

TEST(SimdFeatures, StoreNontemporal)
{
    int32_t target = 0;
    zev::store_nontemporal(&target, 1234567);
    EXPECT_EQ(target, 1234567);
}

TEST(SimdDispatch, TheProbeChoosesAndBothSwitchesForceTheBaseline)
{
    // Both switches are cleared first, so that a value set in the caller's environment cannot
    // decide the result.
    unsetenv("VELTRIM_FORCE_BASELINE");
    zev::named_parameter<bool>::erase("simd_force_baseline");
    EXPECT_EQ(zev::simd_use_avx2(), zev::simd_features::get().avx2);

    zev::named_parameter<bool>::set("simd_force_baseline", true);
    EXPECT_FALSE(zev::simd_use_avx2());
    // A parameter that is present but false must behave like an absent one.
    zev::named_parameter<bool>::set("simd_force_baseline", false);
    EXPECT_EQ(zev::simd_use_avx2(), zev::simd_features::get().avx2);
    zev::named_parameter<bool>::erase("simd_force_baseline");

    setenv("VELTRIM_FORCE_BASELINE", "1", 1);
    EXPECT_FALSE(zev::simd_use_avx2());
    // The value counts, not the mere presence of the variable: "0" leaves the choice to the probe.
    setenv("VELTRIM_FORCE_BASELINE", "0", 1);
    EXPECT_EQ(zev::simd_use_avx2(), zev::simd_features::get().avx2);
    unsetenv("VELTRIM_FORCE_BASELINE");
}
}  // namespace
