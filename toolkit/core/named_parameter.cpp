/*
 * Keeps named values in one map per value type, each access holding that type's mutex throughout,
 * so callers need no lock of their own.
 */
#include "toolkit/core/named_parameter.h"

#include <map>
#include <mutex>

namespace zev
{
namespace
{
// A local static is built once, on first use, even when several threads arrive together.
template <typename T>
std::mutex& store_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Only ever touched with store_mutex<T>() held.
template <typename T>
std::map<std::string, T>& store()
{
    static std::map<std::string, T> values;
    return values;
}
}  // namespace

template <typename T>
T named_parameter<T>::get(const std::string& name, T fallback)
{
    std::lock_guard<std::mutex> lock(store_mutex<T>());
    const auto& values = store<T>();
    const auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
}

template <typename T>
void named_parameter<T>::set(const std::string& name, T value)
{
    std::lock_guard<std::mutex> lock(store_mutex<T>());
    store<T>()[name] = value;
}

template <typename T>
void named_parameter<T>::erase(const std::string& name)
{
    std::lock_guard<std::mutex> lock(store_mutex<T>());
    store<T>().erase(name);
}

// The member bodies are visible only here, so another value type needs its own line to link.
template class named_parameter<bool>;
template class named_parameter<int>;
}  // namespace zev
