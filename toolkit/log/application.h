// The application object: a QApplication that also hands every application
// event to its main window while that window is visible.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QPointer>

namespace zev
{
template <class W>
class application : public QApplication
{
public:
    application(int& argc, char** argv) : QApplication(argc, argv) {}

    // The application handles the event first; a visible window then sees the
    // same event, and its result is the one returned.
    bool event(QEvent* e) override
    {
        const bool handled = QApplication::event(e);
        if (window && window->isVisible())
            return static_cast<QObject*>(window.data())->event(e);
        return handled;
    }

    // Null until start-up creates the window, and again once it is destroyed.
    QPointer<W> window;
};
}  // namespace zev
