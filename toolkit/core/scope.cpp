/*
 * Writes a scope's opening and closing lines; constructor and destructor each ask
 * debug_lines_printed() for themselves before printing.
 */
#include "toolkit/core/scope.h"

#include <iostream>

#include "toolkit/core/console_lines.h"

namespace zev
{
scope_logger::scope_logger(std::string scope_name) : name(std::move(scope_name))
{
    if (debug_lines_printed())
        std::cout << "{" << name << std::endl;
}

scope_logger::~scope_logger()
{
    if (debug_lines_printed())
        std::cout << "}" << name << std::endl;
}
}  // namespace zev
