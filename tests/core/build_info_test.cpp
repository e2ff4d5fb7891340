/*
 * Checks the build's component listing against a strict pattern and against the single values it
 * is made from.
 */
#include "toolkit/core/build_info.h"

#include <regex>

#include <gtest/gtest.h>

namespace
{
TEST(BuildInfo, ListsTheThreeComponentsInOrder)
{
    // Each use adds two groups, the whole revision and its optional suffix, so the three revisions
    // are groups 1, 3 and 5.
    const std::string revision = "([0-9a-f]{7}(-dirty)?)";
    const std::regex pattern("Component: application\tVersion: " + revision +
                             "\nComponent: zev_infrastructure\tVersion: " + revision +
                             "\nComponent: zev_toolkit\tVersion: " + revision + "\n");
    const std::string text = zev::build_info::components_text();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, pattern)) << text;
    EXPECT_EQ(match[1].str(), zev::build_info::application_revision());
    EXPECT_EQ(zev::build_info::components().size(), 3u);
}
}  // namespace
