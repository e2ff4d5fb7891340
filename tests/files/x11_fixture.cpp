/*
 * Runs an Xvfb server of its own and writes properties on its root window. The constructor starts
 * the process and polls until a client can connect; only then is running_ set, so callers check
 * running() before they use the display. Setting a property opens and closes a separate
 * connection, and the destructor ends the server through stop().
 */
#include "tests/files/x11_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace files_test
{
xvfb_server::xvfb_server()
{
    // Starting from the process id keeps test programs running side by side apart: id 1234 gives
    // 90 + 234 = 324. The loop then steps past numbers whose lock file or socket exists.
    int number = 90 + int(QCoreApplication::applicationPid() % 500);
    while (QFile::exists(QString("/tmp/.X%1-lock").arg(number)) ||
           QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    display_name_ = ":" + QByteArray::number(number);
    // -noreset: a server that resets when its last client leaves would drop
    // the properties between the tests' connections.
    process_.start("Xvfb", {display_name_, "-screen", "0", "64x64x24", "-nolisten", "tcp", "-noreset"});
    if (!process_.waitForStarted(10000))
        return;
    // Polls for the server instead of sleeping a fixed time.
    for (int attempt = 0; attempt < 400 && !running_; ++attempt)
    {
        if (Display* display = XOpenDisplay(display_name_.constData()))
        {
            XCloseDisplay(display);
            running_ = true;
        }
        else if (process_.state() != QProcess::Running)
            return;
        else
            QThread::msleep(25);
    }
}

xvfb_server::~xvfb_server()
{
    stop();
}

void xvfb_server::stop()
{
    // Lets a test call stop() itself and the destructor call it again.
    if (process_.state() != QProcess::NotRunning)
    {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    running_ = false;
}

bool xvfb_server::set_root_property(const char* name, const QByteArray& bytes)
{
    Display* display = XOpenDisplay(display_name_.constData());
    if (display == nullptr)
        return false;
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), XA_CARDINAL, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    // Waits until the server has handled the change, so that a reader on another connection finds
    // it.
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
}  // namespace files_test
