// Hands an address to the desktop (its browser, or the program the desktop
// opens such files with) through "xdg-open", started detached with only its
// standard streams: Qt's own way starts it with every descriptor of the
// program that lacks close-on-exec, which a browser it starts would then
// hold for as long as it runs.
#pragma once

#include <QUrl>

namespace zev
{
// False when "xdg-open" is not found or cannot be started; what it does with
// the address happens after this returns.
bool open_url_outside(const QUrl& address);
}  // namespace zev
