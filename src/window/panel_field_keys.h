// The keyboard of the side panels' text fields. A field takes Enter and Esc
// itself (rather than the window's shortcuts on those keys) and then hands
// the keyboard back to the main view, so that the window's keys, stepping
// with Ctrl+Left/Right among them, work again at once. While a field has the
// keyboard it keeps Ctrl+Left/Right for its own cursor, as text fields do.
#pragma once

#include <functional>

#include <QObject>

class QEvent;
class QWidget;

namespace vel
{
class panel_field_keys : public QObject
{
public:
    // Watches every line edit inside panels (owned by panels); home gives
    // the widget the keyboard goes back to.
    panel_field_keys(QWidget* panels, std::function<QWidget*()> home);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QWidget*()> home;
    // Set while a field handles the key it ends with.
    bool passing = false;
};
}  // namespace vel
