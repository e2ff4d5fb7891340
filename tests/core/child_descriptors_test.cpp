// Both ways of keeping a child's descriptors to its own mark what is open
// from the given number on close-on-exec, and leave the ones below alone.
#include "toolkit/core/child_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zev
{
namespace
{
bool close_on_exec(int descriptor)
{
    return (::fcntl(descriptor, F_GETFD) & FD_CLOEXEC) != 0;
}

struct marking
{
    const char* name;
    bool (*mark)(int first) noexcept;
};

class ChildDescriptors : public ::testing::TestWithParam<marking>
{
};

TEST_P(ChildDescriptors, MarksEveryDescriptorFromTheFirstOnAndNoneBelow)
{
    int low[2];
    int high[2];
    ASSERT_EQ(::pipe(low), 0);
    ASSERT_EQ(::pipe(high), 0);
    // A gap in the numbers, and one far above the others.
    const int far = ::fcntl(high[1], F_DUPFD, 900);
    ASSERT_GE(far, 900);
    const int first = high[0];
    for (int descriptor : {low[0], low[1], high[0], high[1], far})
        ASSERT_FALSE(close_on_exec(descriptor));

    const bool marked = GetParam().mark(first);
    if (!marked && GetParam().mark == &child_descriptors_detail::mark_by_range)
        GTEST_SKIP() << "the kernel has no close_range";
    EXPECT_TRUE(marked);

    for (int descriptor : {high[0], high[1], far})
        EXPECT_TRUE(close_on_exec(descriptor)) << descriptor;
    for (int descriptor : {low[0], low[1]})
        EXPECT_FALSE(close_on_exec(descriptor)) << descriptor;
    for (int descriptor : {low[0], low[1], high[0], high[1], far})
        ::close(descriptor);
}

INSTANTIATE_TEST_SUITE_P(Ways, ChildDescriptors,
                         ::testing::Values(marking{"range", &child_descriptors_detail::mark_by_range},
                                           marking{"listing", &child_descriptors_detail::mark_by_listing}),
                         [](const ::testing::TestParamInfo<marking>& info) { return std::string(info.param.name); });
}  // namespace
}  // namespace zev
