// The screens' profiles on a real X server: the test runs itself again on
// the xcb platform against an Xvfb whose root window carries a profile.
#include <ctime>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "colour_profiles_fixture.h"
#include "src/views/display_colour.h"
#include "toolkit/image/icc_profile.h"
#include "window_fixture.h"
#include "x11_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
const char child_variable[] = "VELTRIM_DISPLAY_COLOUR_X11_CHILD";

class DisplayColourOnX11 : public WindowTest
{
};

double process_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs the named test of this file again on the xcb platform against the
// server; its output when it did not pass.
void run_on(files_test::xvfb_server& server, const char* test)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", QString::fromLatin1(server.display_name()));
    environment.insert(child_variable, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DisplayColourOnX11.") + test});
    ASSERT_TRUE(child.waitForFinished(240000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

TEST_F(DisplayColourOnX11, TheRootWindowsProfileReachesTheWindow)
{
    if (qEnvironmentVariableIsSet(child_variable))
    {
        const auto window = make_window();
        ASSERT_NE(vel::rooms(*window).screens.monitor_profile, nullptr);
        EXPECT_EQ(zev::icc_profile_description(vel::rooms(*window).screens.monitor_profile), QStringLiteral("Wide X11 screen"));
        // The external view stands on the same screen: nothing to convert
        // between the two, so neither a transform nor a table.
        ASSERT_NE(vel::rooms(*window).screens.monitor_profile_external, nullptr);
        EXPECT_EQ(zev::icc_profile_description(vel::rooms(*window).screens.monitor_profile_external), QStringLiteral("Wide X11 screen"));
        EXPECT_EQ(vel::rooms(*window).screens.monitor_transform, nullptr);
        std::cerr << "PROFILE " << (vel::rooms(*window).screens.monitor_profile != nullptr) << std::endl;
        EXPECT_TRUE(vel::rooms(*window).screens.monitor_lut.empty());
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
// A screen profile whose table lists a quarter of a million elements is
// refused at once, and nothing goes on working on it while the window idles
// (reading such a table alone keeps a core busy for minutes).
TEST_F(DisplayColourOnX11, AScreenProfileOfEndlessStagesCostsNothingWhileTheWindowIdles)
{
    if (qEnvironmentVariableIsSet(child_variable))
    {
        const auto window = make_window();
        ASSERT_NE(vel::rooms(*window).screens.monitor_profile, nullptr);
        // A photo in a profile of its own meets the screen's, as when it is shown.
        cmsHPROFILE wide = views_test::wide_gamut_profile("Photo");
        vel::rooms(*window).pipeline.image_input_rotated.impl = zev::image_freeimage(8, 4, zev::pixel_argb(0xFF336699u));
        vel::rooms(*window).pipeline.image_input_rotated.impl.set_profile(wide);
        cmsCloseProfile(wide);
        vel::rooms(*window).screens.calculate_icc_profile_lut();
        EXPECT_TRUE(vel::rooms(*window).pipeline.icc_profile_lut.empty());
        const double before = process_cpu_seconds();
        QTest::qWait(10000);
        EXPECT_LT(process_cpu_seconds() - before, 3.0) << "processor seconds in 10 idle seconds";
        return;
    }
    const QByteArray hostile = views_test::many_element_bytes(262000);
    ASSERT_LT(hostile.size(), 4 << 20);
    files_test::xvfb_server server;
    ASSERT_TRUE(server.running()) << "Xvfb did not come up";
    ASSERT_TRUE(server.set_root_property("_ICC_PROFILE", hostile));
    run_on(server, "AScreenProfileOfEndlessStagesCostsNothingWhileTheWindowIdles");
}
}  // namespace
