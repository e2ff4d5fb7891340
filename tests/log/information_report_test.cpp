#include "toolkit/log/information_report.h"

#include <QSysInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "toolkit/core/build_info.h"

namespace
{
TEST(InformationReport, PlatformBuildAndComponentsWithTheirBlankLines)
{
    const QString text = zev::application_information_text({{"Partner", "Tarnwick 3"}});
    const QStringList lines = text.split('\n');
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[0], "OS: " + QSysInfo::prettyProductName());
    EXPECT_EQ(lines[1], "ABI: " + QSysInfo::buildAbi());
    EXPECT_THAT(lines[2].toStdString(), testing::MatchesRegex("Compiler: (GCC|Clang) [0-9].*"));
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Application: Veltrim");
    EXPECT_EQ(lines[5], "Version: 2.6.9");
    EXPECT_THAT(lines[6].toStdString(),
                testing::MatchesRegex("Build: [A-Z][a-z][a-z] [0-9]+ [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    EXPECT_EQ(lines[7], "");
    const QString components = QString::fromStdString(zev::build_info::components_text());
    EXPECT_TRUE(text.endsWith("\n\n" + components + "Partner: Tarnwick 3\n")) << text.toStdString();
}
}  // namespace
