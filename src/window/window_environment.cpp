/*
 * Holds one process-wide set of replaceable hooks, made from the defaults at first use and handed
 * out by reference, so that whatever a test assigns stays in force for later callers until the
 * reset.
 */
#include "src/window/window_environment.h"

#include <cstdlib>

#include <QCoreApplication>

#include "toolkit/files/monitor_profile_source.h"

namespace vel
{
namespace
{
window_environment defaults()
{
    window_environment environment;
    environment.arguments = [] { return QCoreApplication::arguments(); };
    // A test seam: VELTRIM_REMOTE_ENDPOINT names another endpoint, so a test's
    // program never meets a running one.
    const QString endpoint = qEnvironmentVariable("VELTRIM_REMOTE_ENDPOINT");
    environment.remote_endpoint = endpoint.isEmpty() ? QStringLiteral("zev.veltrim.ipc") : endpoint;
    environment.exit_process = [](int code) { std::exit(code); };
    environment.quit_application = [] { QCoreApplication::quit(); };
    return environment;
}
}  // namespace

window_environment& main_window_environment()
{
    static window_environment environment = defaults();
    return environment;
}

std::unique_ptr<zev::monitor_profile_source> monitor_profile_source_for(bool external)
{
    // The defaults leave this hook empty, and calling an empty std::function would throw, hence
    // the check.
    const auto& make = main_window_environment().monitor_profile_source;
    return make ? make(external) : nullptr;
}

void reset_main_window_environment()
{
    // Assigns into the same object: references handed out earlier stay valid, and the endpoint
    // variable is read again.
    main_window_environment() = defaults();
}
}  // namespace vel
