// A settings file shared by every user of the machine.
#pragma once

namespace zev
{
// When the environment variable "PUBLIC" names a folder that holds
// "<organisation>/<application>.ini", settings are read from INI files in that
// folder from then on. Otherwise nothing changes.
void use_device_global_configuration();
}  // namespace zev
