// What the main window takes from the process around it: the command line,
// the remote-control endpoint and the way the process ends when remote mode
// cannot start. Tests replace them before they build a window.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

namespace zev
{
class monitor_profile_source;
}

namespace vel
{
struct window_environment
{
    // The process arguments, the program first (QCoreApplication::arguments()).
    std::function<QStringList()> arguments;
    // The endpoint name the remote-control server listens under: "zev.veltrim.ipc",
    // or the value of VELTRIM_REMOTE_ENDPOINT when that is set (a test seam).
    QString remote_endpoint;
    // The port the server listens at instead of the endpoint's own; 0 lets the
    // system pick a free one. Tests set it so that servers running side by
    // side never meet on one port.
    std::optional<quint16> remote_port;
    // Ends the process with the code (std::exit); in tests it may return,
    // and the constructor then returns at once.
    std::function<void(int code)> exit_process;
    // Ends the application's event loop (QCoreApplication::quit); tests
    // record it instead, since a quit ends every later event loop of theirs.
    std::function<void()> quit_application;
    // Where the screen-profile trackers of the main window (external false)
    // and of the external view (true) learn screens and profiles; empty: the
    // platform's.
    std::function<std::unique_ptr<zev::monitor_profile_source>(bool external)> monitor_profile_source;
};

// The process-wide environment, with the defaults above.
window_environment& main_window_environment();
// The environment's source for a screen-profile tracker, or null for the platform's.
std::unique_ptr<zev::monitor_profile_source> monitor_profile_source_for(bool external);
// Puts the defaults back.
void reset_main_window_environment();
}  // namespace vel
