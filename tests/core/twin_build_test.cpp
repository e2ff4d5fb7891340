/*
 * Checks that two builds of the same functions, baseline and AVX2, link side by side, give
 * identical bytes, and are chosen between correctly at run time. The AVX2 arithmetic is called
 * directly only after the processor probe has confirmed support. The dispatcher's choice can be
 * overridden by an environment variable or a named parameter, and the fixture removes both around
 * each test.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/twin_example.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/simd_features.h"

namespace
{
namespace example = veltrim_twin_example;

// The 1 / (i + 3) term gives values that mostly have no exact float form, so a difference in
// rounding between the builds would show.
std::vector<float> ramp(size_t size, float start, float step)
{
    std::vector<float> values(size);
    for (size_t i = 0; i < size; ++i)
        values[i] = start + step * static_cast<float>(i) + 1.0f / static_cast<float>(i + 3);
    return values;
}

// Clears both switches around each test.
class TwinBuild : public testing::Test
{
protected:
    // Clearing first removes a switch set outside the tests; clearing afterwards removes one set
    // by the test itself.
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        unsetenv("VELTRIM_FORCE_BASELINE");
        zev::named_parameter<bool>::erase("simd_force_baseline");
    }
};

TEST_F(TwinBuild, BothBuildsLink)
{
    EXPECT_STREQ(example::baseline::build_name(), "baseline");
    EXPECT_STREQ(example::avx2::build_name(), "avx2");  // no AVX instruction in it
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    uint64_t expected = 0;
    for (uint8_t b : bytes)
        expected += b;
    // Only the baseline sum is called, because the AVX2 one would stop the program on a processor
    // without AVX2.
    EXPECT_EQ(example::baseline::sum_bytes(bytes.data(), bytes.size()), expected);
}

TEST_F(TwinBuild, TheDispatcherChoosesByTheProbe)
{
    EXPECT_STREQ(example::build_name(), zev::simd_features::get().avx2 ? "avx2" : "baseline");
}

TEST_F(TwinBuild, TheNamedParameterForcesTheBaseline)
{
    zev::named_parameter<bool>::set("simd_force_baseline", true);
    EXPECT_STREQ(example::build_name(), "baseline");
}

TEST_F(TwinBuild, TheEnvironmentForcesTheBaseline)
{
    setenv("VELTRIM_FORCE_BASELINE", "1", 1);
    EXPECT_STREQ(example::build_name(), "baseline");
}

TEST_F(TwinBuild, BothBuildsGiveTheSameBytes)
{
    if (!zev::simd_features::get().avx2)
        GTEST_SKIP() << "no AVX2 on this processor: only the baseline build can run";
    // 1013 bytes leave a tail in both builds: 31 blocks of 32 and 21 bytes, or 63 blocks of 16 and
    // 5 bytes.
    std::vector<uint8_t> bytes(1000 + 13);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    EXPECT_EQ(example::avx2::sum_bytes(bytes.data(), bytes.size()),
              example::baseline::sum_bytes(bytes.data(), bytes.size()));

    const auto x = ramp(1003, -3.25f, 0.013f);
    auto y_baseline = ramp(1003, 7.5f, -0.021f);
    auto y_avx2 = y_baseline;
    example::baseline::scale_add(y_baseline.data(), x.data(), x.size(), 1.1f);
    example::avx2::scale_add(y_avx2.data(), x.data(), x.size(), 1.1f);
    // Comparing bytes is stricter than comparing floats, which treats 0.0 and -0.0 as equal.
    EXPECT_EQ(std::memcmp(y_baseline.data(), y_avx2.data(), y_avx2.size() * sizeof(float)), 0);

    const float blend_baseline = example::baseline::blend_sum(x.data(), y_baseline.data(), x.size(), 0.3f);
    const float blend_avx2 = example::avx2::blend_sum(x.data(), y_baseline.data(), x.size(), 0.3f);
    EXPECT_EQ(std::memcmp(&blend_baseline, &blend_avx2, sizeof(float)), 0);
}

TEST_F(TwinBuild, TheDispatchedCallMatchesTheForcedBaseline)
{
    const auto x = ramp(77, 1.0f, 0.5f);
    auto y_dispatched = ramp(77, -2.0f, 0.25f);
    auto y_forced = y_dispatched;
    example::scale_add(y_dispatched.data(), x.data(), x.size(), 0.7f);
    // Set between the two calls, so the same dispatcher must look at the switch again and take the
    // baseline the second time.
    zev::named_parameter<bool>::set("simd_force_baseline", true);
    example::scale_add(y_forced.data(), x.data(), x.size(), 0.7f);
    EXPECT_EQ(std::memcmp(y_dispatched.data(), y_forced.data(), y_forced.size() * sizeof(float)), 0);
}
}  // namespace
