// A panel's widget as a test reaches it. Panels keep their widgets to
// themselves and give each the object name of the member that holds it; a
// test that must act on the widget itself (a click, typed text, what it
// shows) finds it by that name under the window or the panel's parent.
#pragma once

#include <stdexcept>

#include <QList>
#include <QString>
#include <QWidget>

// The one widget of type T named name under root; a test that names none or
// an ambiguous one fails at that line (gtest reports the exception).
template <typename T>
T& panel_widget(const QWidget& root, const QString& name)
{
    const QList<T*> found = root.findChildren<T*>(name);
    if (found.size() != 1)
    {
        throw std::runtime_error(QStringLiteral("%1 widgets named \"%2\" of the type asked for")
                                     .arg(found.size())
                                     .arg(name)
                                     .toStdString());
    }
    return *found.front();
}
