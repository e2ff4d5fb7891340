#include "toolkit/widgets/keyboard_keeper.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "toolkit/widgets/window_manager_look.h"
#include "toolkit/widgets/x11_keyboard_focus.h"

namespace zev
{
namespace
{
// The look for a window manager, shared by its thread and the keeper: a
// look that does not answer leaves its thread to end on its own.
struct manager_look
{
    std::mutex mutex;
    std::condition_variable answered_signal;
    bool answered = false;
    bool runs = true;
};

// Windows that take the keyboard: ordinary windows and dialogs the program
// means to be used, not menus, tooltips or windows painted off the screen.
bool takes_keyboard(const QWidget* widget)
{
    if (widget == nullptr || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    const Qt::WindowFlags flags = widget->windowFlags();
    return !(flags & (Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)) &&
           !widget->testAttribute(Qt::WA_ShowWithoutActivating) &&
           !widget->testAttribute(Qt::WA_DontShowOnScreen) && !widget->testAttribute(Qt::WA_X11DoNotAcceptFocus);
}

class keyboard_keeper final : public QObject
{
public:
    keyboard_keeper(QApplication& application, std::shared_ptr<manager_look> look, std::string display)
        : QObject(&application), look(std::move(look)), display(std::move(display))
    {
        application.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate &&
            type != QEvent::WindowDeactivate)
            return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (!takes_keyboard(window))
            return false;
        switch (type)
        {
        case QEvent::WindowActivate:
            holder = window;
            note_active(window);
            break;
        case QEvent::WindowDeactivate:
            // Hiding takes the keyboard away before the hiding is heard of:
            // that loss is the hiding's.
            if (holder == window && !window->isHidden())
                holder = nullptr;
            break;
        case QEvent::Show:
            if (!manager_runs())
                QTimer::singleShot(0, window, [this, window] { take_keyboard(window); });
            break;
        case QEvent::Hide:
            if ((holder == window || window->isActiveWindow()) && !manager_runs())
                give_back(window);
            if (holder == window)
                holder = nullptr;
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool manager_runs()
    {
        if (!known)
        {
            std::unique_lock<std::mutex> lock(look->mutex);
            look->answered_signal.wait_for(lock, std::chrono::seconds(1), [this] { return look->answered; });
            runs = !look->answered || look->runs;
            known = true;
        }
        return runs;
    }

    // A window shown takes the keyboard, unless a box of the program that
    // blocks it asks something meanwhile.
    void take_keyboard(QWidget* window)
    {
        QWidget* const modal = QApplication::activeModalWidget();
        if (!window->isVisible() || window->isActiveWindow() || (modal != nullptr && modal != window))
            return;
        activate(window);
    }

    // Qt's own request may be ignored by the server (see
    // x11_keyboard_focus.h); the second one, of the current time, is not.
    void activate(QWidget* window)
    {
        window->activateWindow();
        x11_give_keyboard(display.empty() ? nullptr : display.c_str(), window->winId());
    }

    // The keyboard goes back to the box still asking, else to the window the
    // closed one was over, else to the one that had it before.
    void give_back(QWidget* closed)
    {
        QPointer<QWidget> over = closed->parentWidget() != nullptr ? closed->parentWidget()->window() : nullptr;
        if (over == nullptr || !over->isVisible() || over == closed)
            over = nullptr;
        for (auto earlier = activated.rbegin(); over == nullptr && earlier != activated.rend(); ++earlier)
            if (*earlier != nullptr && *earlier != closed && (*earlier)->isVisible())
                over = *earlier;
        QTimer::singleShot(0, this, [this, over] {
            QWidget* const modal = QApplication::activeModalWidget();
            QWidget* const to = modal != nullptr && modal->isVisible() ? modal : over.data();
            QWidget* const active = QApplication::activeWindow();
            // Taken meanwhile by another window of the program.
            if (to == nullptr || !to->isVisible() || (active != nullptr && active->isVisible() && active != to))
                return;
            activate(to);
        });
    }

    void note_active(QWidget* window)
    {
        std::vector<QPointer<QWidget>> kept;
        for (const QPointer<QWidget>& earlier : activated)
            if (earlier != nullptr && earlier != window)
                kept.push_back(earlier);
        kept.emplace_back(window);
        activated = std::move(kept);
    }

    std::shared_ptr<manager_look> look;
    std::string display;
    bool known = false;
    bool runs = true;
    QPointer<QWidget> holder;
    // The windows that had the keyboard, the latest last.
    std::vector<QPointer<QWidget>> activated;
};
}  // namespace

void keep_keyboard_with_windows(QApplication& application, const char* display)
{
    static bool installed = false;
    if (installed || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    installed = true;
    auto look = std::make_shared<manager_look>();
    std::thread([look, name = std::string(display != nullptr ? display : "")] {
        const bool runs = x11_window_manager_runs(name.empty() ? nullptr : name.c_str());
        const std::lock_guard<std::mutex> lock(look->mutex);
        look->runs = runs;
        look->answered = true;
        look->answered_signal.notify_all();
    }).detach();
    new keyboard_keeper(application, look, display != nullptr ? display : "");
}
}  // namespace zev
