#include "toolkit/core/scope.h"

#include <iostream>

namespace zev
{
scope_logger::scope_logger(std::string scope_name) : name(std::move(scope_name))
{
    std::cout << "{" << name << std::endl;
}

scope_logger::~scope_logger()
{
    std::cout << "}" << name << std::endl;
}
}  // namespace zev
