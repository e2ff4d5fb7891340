#include "screen_framebuffer_fixture.h"

#include <memory>
#include <set>

#include <QImage>

#include "program_world.h"
#include "xwd_file_fixture.h"

// After Qt's headers: Xlib's macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e
{
namespace
{
// A window that goes while it is read gives an error, not the test's end.
int ignore_error(Display*, XErrorEvent*)
{
    return 0;
}

struct display_closer
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using display_handle = std::unique_ptr<Display, display_closer>;

display_handle open_display(const QString& name)
{
    XSetErrorHandler(ignore_error);
    return display_handle(XOpenDisplay(name.toLocal8Bit().constData()));
}

struct image_destroyer
{
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using image_handle = std::unique_ptr<XImage, image_destroyer>;

// A pixel of a true-colour image as an RGB colour.
QRgb colour_of(const XImage& image, unsigned long pixel)
{
    return qRgb(masked_channel(pixel, image.red_mask), masked_channel(pixel, image.green_mask),
                masked_channel(pixel, image.blue_mask));
}

QString title_of(Display* display, Window window)
{
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr && format == 8)
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    if (data != nullptr)
        XFree(data);
    return title;
}
}  // namespace

std::optional<shown_window> find_shown_window(const QString& display_name, const QString& title)
{
    const display_handle display = open_display(display_name);
    if (!display)
        return std::nullopt;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<shown_window> found;
    // From the top of the stack down: the one a user sees.
    for (unsigned int index = count; index-- > 0 && !found;)
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display.get(), children[index], &attributes) ||
            attributes.map_state != IsViewable || !title_of(display.get(), children[index]).startsWith(title))
            continue;
        found = shown_window{children[index], QRect(attributes.x, attributes.y, attributes.width, attributes.height)};
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

framebuffer_reading read_framebuffer_under(const QString& display_name, const shown_window& window)
{
    framebuffer_reading reading;
    // The screen as "xwd -root" dumps it: it reads each window's part of the
    // screen in that window's colormap, where a plain read of the root
    // window takes the pixels as they are.
    const std::optional<QByteArray> dump =
        run_on_display(display_name, QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
    const std::optional<QImage> screen = dump ? decode_xwd(*dump) : std::nullopt;
    const display_handle display = open_display(display_name);
    if (!screen || !display)
        return reading;
    // The part of the window on the screen, in the window's own coordinates.
    const QRect seen = window.area.intersected(screen->rect()).translated(-window.area.topLeft());
    if (seen.isEmpty())
        return reading;
    const image_handle own(XGetImage(display.get(), window.id, seen.x(), seen.y(), unsigned(seen.width()),
                                     unsigned(seen.height()), AllPlanes, ZPixmap));
    if (!own)
        return reading;
    std::set<QRgb> colours;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x)
        {
            const QRgb mine = colour_of(*own, XGetPixel(own.get(), x, y));
            const QRgb shown = screen->pixel(window.area.topLeft() + seen.topLeft() + QPoint(x, y));
            ++reading.pixels;
            reading.agreeing += mine == shown;
            reading.black_on_screen += qGray(shown) == 0;
            if (colours.size() < 16)
                colours.insert(mine);
        }
    reading.colours_in_window = int(colours.size());
    return reading;
}

bool screen_shows_window(const framebuffer_reading& reading)
{
    // A caret may blink between the two reads.
    return reading.pixels > 0 && reading.colours_in_window > 2 && reading.agreeing >= reading.pixels / 100 * 99;
}
}  // namespace e2e
