/*
 * Checks that a bytes-per-pixel number known only at run time reaches a generic kernel as a
 * compile-time constant. A listed depth runs the kernel once, while an unlisted one throws before
 * a call is made.
 */
#include <type_traits>

#include <gtest/gtest.h>

#include "toolkit/core/exception.h"
#include "toolkit/image/pixel_depth.h"

namespace
{
TEST(PixelDepth, RunsTheKernelOfTheImagesDepthOnly)
{
    for (int depth : {1, 4, 8})
    {
        int seen = 0;
        int calls = 0;
        zev::with_pixel_depth<1, 4, 8>("test", depth, [&](auto bytes) {
            // The depth is read from the argument's type, so it shows which instantiation ran.
            seen = decltype(bytes)::value;
            ++calls;
        });
        EXPECT_EQ(seen, depth);
        EXPECT_EQ(calls, 1);
    }
}

TEST(PixelDepth, RefusesOtherDepthsBeforeAnyKernelRuns)
{
    int calls = 0;
    try
    {
        zev::with_pixel_depth<1, 4>("blur", 3, [&](auto) { ++calls; });
        FAIL() << "no refusal";
    }
    catch (const zev::exception& refusal)
    {
        EXPECT_EQ(refusal.message, "ERROR: blur does not support images with 3 bytes per pixel (supported: 1, 4).");
    }
    EXPECT_EQ(calls, 0);
    EXPECT_THROW(zev::require_pixel_depth("gamma", 0, {1, 4, 8}), zev::exception);
    EXPECT_NO_THROW(zev::require_pixel_depth("gamma", 8, {1, 4, 8}));
}
}  // namespace
