#include "toolkit/widgets/screen_colormap.h"

#include <string>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWindow>
#include <QtPlatformHeaders/QXcbScreenFunctions>
#include <QtPlatformHeaders/QXcbWindowFunctions>

// Xlib's Display, declared as Xlib declares it.
struct _XDisplay;

namespace zev
{
namespace
{
// The window id whose colormap was set, kept on the window: a window made
// anew gets another id and is set again.
const char* const set_for_id = "zev_screen_colormap_set_for";

class screen_colormap_filter : public QObject
{
public:
    screen_colormap_filter(QGuiApplication& application, const char* display_name)
        : QObject(&application), display_name_(display_name != nullptr ? display_name : "")
    {
    }
    ~screen_colormap_filter() override;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window exists on the server once it is exposed; Qt's requests
        // go over Qt's own connection, so an earlier change from this one
        // could reach the server before the window.
        if (event->type() == QEvent::Expose)
            if (auto* window = qobject_cast<QWindow*>(watched); window != nullptr && window->handle() != nullptr)
            {
                const WId id = window->winId();
                if (window->property(set_for_id).toULongLong() != id)
                {
                    window->setProperty(set_for_id, qulonglong(id));
                    set_default_colormap(*window);
                }
            }
        return false;
    }

private:
    void set_default_colormap(QWindow& window);

    std::string display_name_;
    _XDisplay* display_ = nullptr;
    bool opened_ = false;
};
}  // namespace
}  // namespace zev

// After Qt's headers: Xlib's macros (None, Bool, Status, Expose) clash with Qt's names.
#include <X11/Xlib.h>

namespace zev
{
namespace
{
screen_colormap_filter::~screen_colormap_filter()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

void screen_colormap_filter::set_default_colormap(QWindow& window)
{
    if (display_ == nullptr && !opened_)
    {
        opened_ = true;
        display_ = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
    }
    if (display_ == nullptr)
        return;
    const int screen = window.screen() != nullptr ? QXcbScreenFunctions::virtualDesktopNumber(window.screen())
                                                  : DefaultScreen(display_);
    if (screen < 0 || screen >= ScreenCount(display_))
        return;
    // A window in another visual (one with an alpha channel) needs a
    // colormap of that visual: Qt's is kept.
    if (QXcbWindowFunctions::visualId(&window) != XVisualIDFromVisual(DefaultVisual(display_, screen)))
        return;
    // A window gone meanwhile makes an error that Qt's handler drops.
    XSetWindowColormap(display_, Window(window.winId()), DefaultColormap(display_, screen));
    XFlush(display_);
}
}  // namespace

void use_screen_default_colormap(QGuiApplication& application, const char* display_name)
{
    application.installEventFilter(new screen_colormap_filter(application, display_name));
}
}  // namespace zev
