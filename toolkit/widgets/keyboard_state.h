// The keyboard modifiers held at this moment, as the program reads them
// outside of events (an arrow button's step, overlays that follow Shift).
// Tests install their own source instead of pressing real keys. GUI thread only.
#pragma once

#include <functional>

#include <Qt>

namespace zev
{
// QGuiApplication::queryKeyboardModifiers() (the physical state now, not the
// one recorded with the last event), or the installed source.
Qt::KeyboardModifiers keyboard_modifiers();

// Installs a source (tests); an empty function brings back Qt's answer.
void set_keyboard_modifiers_source(std::function<Qt::KeyboardModifiers()> source);
}  // namespace zev
