/*
 * Runs one test again in a child process under xvfb-run and judges the outcome, and gives the
 * child's body a delayed mouse click and questions to the X server. Parent and child are tied by
 * the named environment variable, set for the child alone. The X queries open and close a
 * connection of their own, so they don't depend on the one Qt holds.
 */
#include "x11_child.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <X11/Xlib.h>

namespace x11_child
{
bool is_child(const char* variable)
{
    return qEnvironmentVariableIsSet(variable);
}

verdict run(const char* variable, const QString& gtest_filter, const QString& screen_size, int seconds)
{
    verdict result;
    const QString xvfb_run = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb_run.isEmpty())
        return result;
    result.ran = true;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces a platform the parent was started with, such as offscreen, under which the child
    // would not talk to Xvfb.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // With -a xvfb-run picks a free server number, so runs side by side don't collide.
    child.start(xvfb_run, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 %1x24").arg(screen_size),
                           QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + gtest_filter});
    const bool finished = child.waitForFinished(seconds * 1000);
    result.output = child.readAll();
    // A run whose test was skipped or not matched can also exit with 0, so the output must report
    // one passed test too; a timeout fails whatever was printed.
    result.passed = finished && child.exitCode() == 0 && result.output.contains("[  PASSED  ] 1 test");
    return result;
}

std::future<bool> click_later(QPoint at, int delay_ms)
{
    // The future of std::async waits in its destructor: a caller that drops it blocks until the
    // click is done.
    return std::async(std::launch::async, [at, delay_ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        const std::string command = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                                    " click 1";
        return std::system(command.c_str()) == 0;
    });
}

unsigned long keyboard_focus()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    XCloseDisplay(display);
    return focus;
}

// Over a connection of its own, as the server holds the window.
window_facts facts_of(unsigned long window)
{
    window_facts facts;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return facts;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, Window(window), &attributes) != 0)
    {
        facts.read = true;
        facts.default_visual = attributes.visual == DefaultVisualOfScreen(attributes.screen);
        facts.default_colormap = attributes.colormap == DefaultColormapOfScreen(attributes.screen);
    }
    XCloseDisplay(display);
    return facts;
}
}  // namespace x11_child
