/*
 * Tests the plain text report about system, build and components, and the two ways it is shown: by
 * a direct call and by a keyboard shortcut. The text is compared line by line because its blank
 * lines separate the sections. A recorder answers the message box in place of a user and keeps
 * what the box showed.
 */
#include "toolkit/log/information_report.h"

#include <QApplication>
#include <QSysInfo>
#include <QTest>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "toolkit/core/build_info.h"
#include "toolkit/widgets/message_box_responder.h"

namespace
{
TEST(InformationReport, PlatformBuildAndComponentsWithTheirBlankLines)
{
    const QString text = zev::application_information_text({{"Partner", "Tarnwick 3"}});
    const QStringList lines = text.split('\n');
    // Stops here if the text is short, since the lines below are read by index.
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[0], "OS: " + QSysInfo::prettyProductName());
    EXPECT_EQ(lines[1], "ABI: " + QSysInfo::buildAbi());
    EXPECT_THAT(lines[2].toStdString(), testing::MatchesRegex("Compiler: (GCC|Clang) [0-9].*"));
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Application: Veltrim");
    EXPECT_EQ(lines[5], "Version: 2.6.9");
    // The pattern wants one space before the day, so a one-digit day padded with a second space
    // would fail.
    EXPECT_THAT(lines[6].toStdString(),
                testing::MatchesRegex("Build: [A-Z][a-z][a-z] [0-9]+ [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    EXPECT_EQ(lines[7], "");
    const QString components = QString::fromStdString(zev::build_info::components_text());
    // The caller's entries come after the built-in components, each as "name: value" on a line of
    // its own.
    EXPECT_TRUE(text.endsWith("\n\n" + components + "Partner: Tarnwick 3\n")) << text.toStdString();
}
}  // namespace

namespace
{
TEST(InformationReport, ShownThroughTheResponderWithItsBlankLines)
{
    // Has to exist before the report is called, or a real box would wait for a click.
    zev::message_box_recorder boxes({QMessageBox::Ok});
    QWidget parent;
    zev::application_information_report(&parent);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes.boxes[0].title, "Application Information");
    EXPECT_EQ(boxes.boxes[0].text, zev::application_information_text());
    EXPECT_TRUE(boxes.boxes[0].text.contains("\n\nApplication: Veltrim\nVersion: 2.6.9\nBuild: "));
    EXPECT_EQ(boxes.boxes[0].buttons, QMessageBox::Ok);
}

TEST(InformationReport, TheShortcutWorksFromAnotherWindow)
{
    zev::message_box_recorder boxes({QMessageBox::Ok});
    QWidget main_window;
    // The shortcut belongs to main_window but the key goes to other_window, so the test passes
    // only if the shortcut applies to the whole application.
    zev::install_application_information_shortcut(&main_window, {{"Mode", "remote"}});
    main_window.show();
    QWidget other_window;
    other_window.show();
    other_window.activateWindow();
    // Qt matches shortcuts against the active window, so this is set directly and does not wait
    // for the platform to activate it.
    QApplication::setActiveWindow(&other_window);
    QTest::keyClick(&other_window, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.endsWith("Mode: remote\n"));
}
}  // namespace
