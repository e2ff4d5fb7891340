// Process-wide named values of type bool or int, shared by distant parts of
// the program ("custom_core_count", "in_remote_mode", ...). One map and one
// mutex per value type; nothing is persisted, and readers give their own
// fallback at every read.
#pragma once

#include <string>

namespace zev
{
template <typename T>
class named_parameter
{
public:
    // The stored value, or fallback when the name is absent (never inserts it).
    static T get(const std::string& name, T fallback);
    static void set(const std::string& name, T value);
    static void erase(const std::string& name);
};

extern template class named_parameter<bool>;
extern template class named_parameter<int>;
}  // namespace zev
