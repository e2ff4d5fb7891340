/*
 * Gives the command interface's virtual destructor its one out-of-line definition.
 */
#include "src/window/remote_command_target.h"

namespace vel
{
remote_command_target::~remote_command_target() = default;
}  // namespace vel
