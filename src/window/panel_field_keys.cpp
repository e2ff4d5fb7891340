#include "src/window/panel_field_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace
{
bool ends_typing(const QEvent* event)
{
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
}
}  // namespace

vel::panel_field_keys::panel_field_keys(QWidget* panels, std::function<QWidget*()> home_widget)
    : QObject(panels), home(std::move(home_widget))
{
    for (QLineEdit* field : panels->findChildren<QLineEdit*>())
        field->installEventFilter(this);
}

bool vel::panel_field_keys::eventFilter(QObject* watched, QEvent* event)
{
    if (passing)
        return false;
    if (event->type() == QEvent::ShortcutOverride && ends_typing(event))
    {
        // The field, not a shortcut of the window, gets the key.
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress || !ends_typing(event))
        return false;
    auto* field = static_cast<QWidget*>(watched);
    // The field ends its typing first (Enter applies what was typed), then
    // leaving it applies the rest, as any focus loss does.
    passing = true;
    QCoreApplication::sendEvent(field, event);
    passing = false;
    QWidget* const view = home ? home() : nullptr;
    if (field->hasFocus())
    {
        if (view != nullptr && view->isVisible())
            view->setFocus(Qt::OtherFocusReason);
        else
            field->clearFocus();
    }
    return true;
}
