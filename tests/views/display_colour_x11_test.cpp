// The screens' profiles on a real X server: the test runs itself again on
// the xcb platform against an Xvfb whose root window carries a profile.
#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include "colour_profiles_fixture.h"
#include "src/views/display_colour.h"
#include "toolkit/image/icc_profile.h"
#include "window_fixture.h"
#include "x11_fixture.h"

namespace
{
const char child_variable[] = "VELTRIM_DISPLAY_COLOUR_X11_CHILD";

class DisplayColourOnX11 : public WindowTest
{
};

TEST_F(DisplayColourOnX11, TheRootWindowsProfileReachesTheWindow)
{
    if (qEnvironmentVariableIsSet(child_variable))
    {
        const auto window = make_window();
        ASSERT_NE(window->screens.monitor_profile, nullptr);
        EXPECT_EQ(zev::icc_profile_description(window->screens.monitor_profile), QStringLiteral("Wide X11 screen"));
        // The external view stands on the same screen: nothing to convert
        // between the two, so neither a transform nor a table.
        ASSERT_NE(window->screens.monitor_profile_external, nullptr);
        EXPECT_EQ(zev::icc_profile_description(window->screens.monitor_profile_external), QStringLiteral("Wide X11 screen"));
        EXPECT_EQ(window->screens.monitor_transform, nullptr);
        EXPECT_TRUE(window->screens.monitor_lut.empty());
        return;
    }
    files_test::xvfb_server server;
    ASSERT_TRUE(server.running()) << "Xvfb did not come up";
    ASSERT_TRUE(server.set_root_property("_ICC_PROFILE", views_test::wide_gamut_bytes("Wide X11 screen")));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", QString::fromLatin1(server.display_name()));
    environment.insert(child_variable, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=DisplayColourOnX11.TheRootWindowsProfileReachesTheWindow"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}
}  // namespace
