/*
 * Serves the revision strings compiled in through the macros from one constant map, which the
 * three accessors read.
 */
#include "toolkit/core/build_info.h"

#include "build_revisions.h"

namespace zev::build_info
{
namespace
{
const std::map<std::string, std::string>& registry()
{
    // Built on the first call, so start-up code in another source file finds it filled whatever
    // the order of initialization.
    static const std::map<std::string, std::string> revisions = {
        {"application", VELTRIM_REVISION_APPLICATION},
        {"zev_infrastructure", VELTRIM_REVISION_INFRASTRUCTURE},
        {"zev_toolkit", VELTRIM_REVISION_TOOLKIT},
    };
    return revisions;
}

// Filled before main runs; read-only afterwards, so no lock is needed.
const bool filled_at_start_up = !registry().empty();
}  // namespace

std::string application_revision()
{
    // Throws std::out_of_range if registry() has no such key.
    return registry().at("application");
}

std::string components_text()
{
    std::string text;
    for (const auto& [component, revision] : registry())
        text += "Component: " + component + "\tVersion: " + revision + "\n";
    return text;
}

std::map<std::string, std::string> components()
{
    return registry();
}
}  // namespace zev::build_info
