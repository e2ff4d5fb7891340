/*
 * Stores the error text and prints it in the constructor; copying an exception prints nothing.
 */
#include "toolkit/core/exception.h"

#include <iostream>

namespace zev
{
exception::exception(const std::string& text) : message(text)
{
    std::cerr << message << std::endl;
}

exception::~exception() = default;

const char* exception::what() const noexcept
{
    return message.c_str();
}
}  // namespace zev
