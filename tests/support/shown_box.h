#pragma once
// The message box with a title on screen, for tests that act while it shows.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace test_support
{
// The visible top-level box titled so; null while none is.
inline QMessageBox* shown_box_titled(const QString& title)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<QMessageBox*>(window);
            shown != nullptr && shown->isVisible() && shown->windowTitle() == title)
            return shown;
    return nullptr;
}

// The "Saving" box of a write's wait.
inline QMessageBox* shown_saving_box()
{
    return shown_box_titled(QStringLiteral("Saving"));
}
}  // namespace test_support
