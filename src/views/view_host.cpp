/*
 * Defines the destructors of view_host and tool_controls out of line.
 */
#include "src/views/view_host.h"

#include "src/views/tool_controls.h"

namespace vel
{
view_host::~view_host() = default;

tool_controls::~tool_controls() = default;
}  // namespace vel
