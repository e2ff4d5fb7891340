/*
 * Routes each read of the modifiers through one function slot, a local static built on first use,
 * so it is ready even for calls made during static initialisation.
 */
#include "toolkit/widgets/keyboard_state.h"

#include <utility>

#include <QGuiApplication>

namespace zev
{
namespace
{
std::function<Qt::KeyboardModifiers()>& modifiers_source()
{
    static std::function<Qt::KeyboardModifiers()> source;
    return source;
}
}  // namespace

Qt::KeyboardModifiers keyboard_modifiers()
{
    if (const auto& source = modifiers_source())
        return source();
    return QGuiApplication::queryKeyboardModifiers();
}

void set_keyboard_modifiers_source(std::function<Qt::KeyboardModifiers()> source)
{
    modifiers_source() = std::move(source);
}
}  // namespace zev
