// Which source revision of each component went into this program: seven
// hexadecimal digits, with "-dirty" when the tree held uncommitted changes.
#pragma once

#include <map>
#include <string>

namespace zev::build_info
{
std::string application_revision();

// One line per component in name order:
// "Component: <name>\tVersion: <revision>\n".
std::string components_text();

std::map<std::string, std::string> components();
}  // namespace zev::build_info
