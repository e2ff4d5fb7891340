/*
 * Pins down the exact text and timing of the small diagnostic helpers: the assertion, which throws
 * a plain std::string, the exception, which prints when it is made, and the scope guards, which
 * act when their block ends. Output is captured around the code under test and compared as a
 * whole.
 */
#include "toolkit/core/assert.h"
#include "toolkit/core/exception.h"
#include "toolkit/core/scope.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace
{
TEST(Assert, ThrowsTheExactTextAsAString)
{
    try
    {
        zev::zev_assert(false, "f.cpp", 12, "void g()", "x>0");
        // FAIL records the failure and returns without throwing, so a missing throw cannot end up
        // in the handler below.
        FAIL() << "no throw";
    }
    catch (const std::string& text)
    {
        EXPECT_EQ(text, "assert \"x>0\" failed at f.cpp:12 in void g()\n");
        EXPECT_EQ(text.size(), 44u);
    }
}

TEST(Assert, PassesWhenTrue)
{
    EXPECT_NO_THROW(zev::zev_assert(true, "f.cpp", 1, "void g()", "true"));
}

TEST(Assert, MacroCarriesConditionAndSignature)
{
    // The signature is spelt by the compiler (GCC and clang differ), so the
    // expected text takes it from the same function.
    const std::string signature = __PRETTY_FUNCTION__;
    int bpp = 3;
    int line = 0;
    try
    {
        // Names the line right after this one, so the macro must stay directly below.
        line = __LINE__ + 1;
        // With bpp at 3 both halves are false, so the assertion has to throw.
        ZEV_ASSERT(bpp == 4 || bpp == 8);
        FAIL() << "no throw";
    }
    catch (const std::string& text)
    {
        EXPECT_EQ(text, "assert \"bpp == 4 || bpp == 8\" failed at " + std::string(__FILE__) + ":" +
                            std::to_string(line) + " in " + signature + "\n");
        EXPECT_NE(signature.find("Assert_MacroCarriesConditionAndSignature_Test::TestBody()"), std::string::npos)
            << signature;
    }
}

TEST(Exception, WritesItsMessageToStandardErrorWhenMade)
{
    // The capture must start first, as the constructor itself does the printing.
    testing::internal::CaptureStderr();
    zev::exception error("boom");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "boom\n");
    EXPECT_STREQ(error.what(), "boom");
}

TEST(ScopeGuards, ExitRunsOnceUnlessDismissed)
{
    int runs = 0;
    {
        zev::scope_exit guard([&] { ++runs; });
    }
    {
        zev::scope_exit guard([&] { ++runs; });
        guard.dismiss();
    }
    // The first guard counts to 1 as its block ends; the dismissed one adds nothing.
    EXPECT_EQ(runs, 1);
}

TEST(ScopeGuards, LoggerBracketsTheScope)
{
    testing::internal::CaptureStdout();
    {
        zev::scope_logger logger("f.cpp:3\tvoid g()");
        std::cout << "work\n";
    }
    // The closing brace line is written as the logger is destroyed, so the output is read after
    // the inner block.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "{f.cpp:3\tvoid g()\nwork\n}f.cpp:3\tvoid g()\n");
}
}  // namespace
