/*
 * Runs the filters through their member functions and compares the results with the fixture's
 * references. One test does so with simd_force_baseline set to true and then to false, another
 * from four threads at once. The last test leaves images aside and checks that scratch_buffer
 * hands a released block out again when the size suits.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filter_fixture.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/filters/blur_box.h"
#include "toolkit/filters/blur_transparent_adjacent.h"
#include "toolkit/filters/scratch_buffer.h"
#include "toolkit/filters/shrink_from_transparent.h"

namespace
{
using namespace filter_test;

// Forces the baseline build for one scope.
class forced_baseline
{
public:
    // The parameter is written for false as well as true, and the destructor erases it so that no
    // later test inherits it. The object must outlive the filter calls it is meant to affect.
    explicit forced_baseline(bool force) { zev::named_parameter<bool>::set("simd_force_baseline", force); }
    ~forced_baseline() { zev::named_parameter<bool>::erase("simd_force_baseline"); }
};

TEST(FilterDispatch, TheOperationsGiveTheSameBytesInEitherBuild)
{
    const bytes_image mask = random_image(45, 19, 1, 12);
    const bytes_image photo = random_image(45, 19, 4, 13);
    for (bool force : {true, false})
    {
        forced_baseline build(force);
        auto m = to_image<simple1>(mask);
        m.blur_box(3, true, true);
        EXPECT_EQ(difference(box_blur_reference(mask, 3), from_image(m)), "") << force;
        // Each filter gets a fresh copy, because the calls work in place and a reference describes
        // one filter applied to the untouched source.
        m = to_image<simple1>(mask);
        m.blur_transparent_adjacent(2);
        EXPECT_EQ(difference(feather_reference(mask, 2), from_image(m)), "") << force;
        m = to_image<simple1>(mask);
        m.shrink_from_transparent(2);
        EXPECT_EQ(difference(shrink_reference(mask, 2), from_image(m)), "") << force;
        auto p = to_image<zev::image_crossbreed>(photo);
        p.blur_box(4, true, true);
        EXPECT_EQ(difference(box_blur_reference(photo, 4), from_image(p)), "") << force;
        p = to_image<zev::image_crossbreed>(photo);
        p.blur_transparent_adjacent(3);
        EXPECT_EQ(difference(feather_reference(photo, 3), from_image(p)), "") << force;
        p = to_image<zev::image_crossbreed>(photo);
        // The longer side is 45 pixels, so the fractions truncate to a shadow blur of 2, a mask
        // blur of 1, an offset of 1 and a spread of 4; none of the steps drops out.
        p.shadow_artificial(1.2f, 0.05f, 0.03f, 0.04f, 0.1f);
        EXPECT_EQ(difference(shadow_reference(photo, 1.2f, 0.05f, 0.03f, 0.04f, 0.1f), from_image(p)), "") << force;
    }
}

TEST(FilterDispatch, FiltersRunFromSeveralThreadsAtOnce)
{
    // Calls on one kind share its band pool, and shadows share their own
    // pool: every call must still return only once its own image is done.
    const bytes_image photo = random_image(70, 50, 4, 14);
    const bytes_image mask = random_image(70, 50, 1, 15);
    const bytes_image shadow = shadow_reference(photo, 1.5f, 0.04f, 0.02f, 0.05f, 0.08f);
    const bytes_image blurred = box_blur_reference(mask, 5);
    // Sized before the threads start: each thread assigns only its own element, so no lock is
    // needed as long as the vectors are not resized.
    std::vector<bytes_image> shadows(4), blurs(4);
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop goes on changing i while earlier threads run.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round)
            {
                auto p = to_image<simple4>(photo);
                p.shadow_artificial(1.5f, 0.04f, 0.02f, 0.05f, 0.08f);
                shadows[i] = from_image(p);
                auto m = to_image<simple1>(mask);
                m.blur_box(5, true, true);
                blurs[i] = from_image(m);
            }
        });
    // Joining must come before the comparison, which reads what the threads wrote.
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(difference(shadow, shadows[i]), "") << "thread " << i;
        EXPECT_EQ(difference(blurred, blurs[i]), "") << "thread " << i;
    }
}
}  // namespace

namespace
{
TEST(ScratchBuffer, RecyclesBlocksThatFitAndFreesThemOnRequest)
{
    // Starts with an empty cache, so that a block kept from earlier work cannot influence which
    // addresses match.
    zev::scratch_buffer::release_cached();
    unsigned char* first = nullptr;
    {
        zev::scratch_buffer block(1000);
        // The address outlives the block and serves only for comparison afterwards; it must not be
        // dereferenced then.
        first = block.data();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    }
    {
        zev::scratch_buffer again(900);  // fits: the kept block comes back
        EXPECT_EQ(again.data(), first);
        zev::scratch_buffer other(800);  // the kept block is in use: a new one
        EXPECT_NE(other.data(), first);
    }
    {
        zev::scratch_buffer small(100);  // a quarter or less of a kept block: a new one
        EXPECT_NE(small.data(), first);
    }
    zev::scratch_buffer::release_cached();
}
}  // namespace
