// The output saver's saving dialog: one for the window's life, application-modal,
// made when a save first asks for it: it is hidden at start, and as the
// first styled window it would hold up the window's first paint.
//
// Modal, it takes the keyboard from the window while it shows: the window's
// step keys pressed meanwhile would be lost, and without a window manager
// nobody gives the window the keyboard back when it hides. The dialog takes
// the step keys itself and hands the keyboard back.
#include "src/document/output_saver.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QProgressBar>
#include <QShortcut>
#include <QTimer>

#include "src/dialogs/vel_dialog_saving.h"

namespace
{
// Watches the dialog's showing and hiding: it takes the keyboard when shown
// and gives it back to the widget of the window that had it when hidden.
class keyboard_handover final : public QObject
{
public:
    keyboard_handover(QWidget& dialog, QWidget* window) : QObject(&dialog), dialog(dialog), window(window)
    {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &dialog || window == nullptr)
            return false;
        if (event->type() == QEvent::Show)
        {
            // The window that had the keyboard (the main window, the external
            // view, the log), and its widget that had it.
            QWidget* const active = QApplication::activeWindow();
            had_window = active != nullptr && active != &dialog ? active : window->window();
            QWidget* const focus = QApplication::focusWidget();
            had_keyboard = focus != nullptr && focus->window() == had_window ? focus : nullptr;
            dialog.activateWindow();
        }
        else if (event->type() == QEvent::Hide)
            QTimer::singleShot(0, this, [this] { hand_back(); });
        return false;
    }

private:
    // On the next turn of the event loop, unless the dialog shows again or
    // another window (a box asking something) has taken the keyboard meanwhile.
    void hand_back()
    {
        QWidget* const top = had_window != nullptr && had_window->isVisible() ? had_window.data()
                             : window != nullptr                              ? window->window()
                                                                              : nullptr;
        if (top == nullptr || !top->isVisible() || dialog.isVisible() || QApplication::activeModalWidget() != nullptr)
            return;
        QWidget* const active = QApplication::activeWindow();
        if (active != nullptr && active != &dialog && active != top)
            return;
        top->activateWindow();
        if (had_keyboard != nullptr && had_keyboard->isVisible() && had_keyboard->window() == top)
            had_keyboard->setFocus(Qt::ActiveWindowFocusReason);
    }

private:
    QWidget& dialog;
    QPointer<QWidget> window;
    QPointer<QWidget> had_window;
    QPointer<QWidget> had_keyboard;
};
}  // namespace

vel_dialog_saving* vel::output_saver::saving_dialog()
{
    if (dialog_saving == nullptr)
    {
        dialog_saving = new vel_dialog_saving(services.window_widget());
        dialog_saving->setWindowModality(Qt::ApplicationModal);
        for (auto& [key, step] : host.step_keys())
        {
            auto* shortcut = new QShortcut(key, dialog_saving);
            QObject::connect(shortcut, &QShortcut::activated, dialog_saving, step);
        }
        new keyboard_handover(*dialog_saving, services.window_widget());
    }
    return dialog_saving;
}

bool vel::output_saver::saving_cancelled() const
{
    return dialog_saving != nullptr && dialog_saving->cancelled;
}

void vel::output_saver::clear_saving_cancelled()
{
    if (dialog_saving != nullptr)
        dialog_saving->cancelled = false;
}

void vel::output_saver::advance_saving_progress()
{
    if (dialog_saving == nullptr)
        return;
    dialog_saving->progress_bar->setValue(dialog_saving->progress_bar->value() + 1);
    dialog_saving->update_time_estimate();
}
