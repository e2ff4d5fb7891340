// Scope guards: one runs an action when its scope ends, the other brackets a
// scope with "{name" and "}name" lines on standard output.
#pragma once

#include <functional>
#include <string>

namespace zev
{
class scope_exit
{
public:
    explicit scope_exit(std::function<void()> function) : action(std::move(function)), active(true) {}
    scope_exit(const scope_exit&) = delete;
    scope_exit& operator=(const scope_exit&) = delete;
    // An exception from the action ends the program: a guard runs during
    // unwinding, where there is nobody left to take it.
    ~scope_exit() noexcept
    {
        if (active)
            action();
    }

    void dismiss() { active = false; }

    std::function<void()> action;
    bool active;
};

class scope_logger
{
public:
    explicit scope_logger(std::string scope_name);
    scope_logger(const scope_logger&) = delete;
    scope_logger& operator=(const scope_logger&) = delete;
    ~scope_logger();

    std::string name;
};
}  // namespace zev

// Brackets the rest of the enclosing scope as "file:line<tab>signature".
#define ZEV_SCOPE_LOGGER(variable) \
    ::zev::scope_logger variable(std::string(__FILE__) + ":" + std::to_string(__LINE__) + "\t" + __PRETTY_FUNCTION__)
