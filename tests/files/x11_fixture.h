// An X server for the tests that need a real one: Xvfb on a free display,
// and root window properties set through Xlib (kept in its own source: Xlib's
// macros clash with Qt's names).
#pragma once

#include <QByteArray>
#include <QProcess>

namespace files_test
{
class xvfb_server
{
public:
    // Starts Xvfb on a free display and waits until it accepts clients.
    xvfb_server();
    ~xvfb_server();
    bool running() const { return running_; }
    const QByteArray& display_name() const { return display_name_; }
    // Sets an 8-bit property on the root window; true when the server took it.
    bool set_root_property(const char* name, const QByteArray& bytes);
    void stop();

private:
    QProcess process_;
    QByteArray display_name_;
    bool running_ = false;
};
}  // namespace files_test
