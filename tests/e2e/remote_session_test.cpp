// The real program in remote mode as the partner first meets it: reachable on
// the endpoint the test named, answering, and ending cleanly on "Quit".
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "program_setup_fixture.h"

TEST(RemoteSession, AnswersOnItsOwnEndpointAndQuitsWithCodeZero)
{
    e2e::program_world world;
    ASSERT_TRUE(world.start_service()) << "the stand-in service did not start";
    ASSERT_TRUE(e2e::starts_and_connects(world)) << world.output_tail();

    const auto version = world.call(QStringLiteral("Query"), {{QStringLiteral("Value"), QStringLiteral("Version")}});
    ASSERT_TRUE(version);
    EXPECT_EQ(version->toString(), QStringLiteral("2.6.9"));
    const auto auto_mode = [&] {
        return world.call(QStringLiteral("Query"), {{QStringLiteral("Value"), QStringLiteral("AutoModeActive")}});
    };
    EXPECT_EQ(auto_mode(), QVariant(false));
    ASSERT_TRUE(world.call(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("EnableAutoMode")}}));
    EXPECT_EQ(auto_mode(), QVariant(true));
    ASSERT_TRUE(world.call(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("DisableAutoMode")}}));
    EXPECT_EQ(auto_mode(), QVariant(false));
    // The program's machine-learning client reached the service on the
    // configured ports.
    EXPECT_TRUE(e2e::wait_until(
        [&] { return world.program_output().contains(QStringLiteral("ML Integration status chaged to: 1")); }, 30000))
        << world.output_tail();

    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
}
