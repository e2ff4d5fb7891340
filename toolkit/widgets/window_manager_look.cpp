#include "toolkit/widgets/window_manager_look.h"

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace zev
{
namespace
{
// The window named by the property on the given window, or 0 (also when the
// window is gone: xcb hands the error back with the reply, never to a
// handler of the whole process).
xcb_window_t window_named_by(xcb_connection_t* connection, xcb_window_t on, xcb_atom_t property)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, on, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t named = 0;
    if (reply != nullptr && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
        xcb_get_property_value_length(reply) == int(sizeof(xcb_window_t)))
        std::memcpy(&named, xcb_get_property_value(reply), sizeof named);
    std::free(reply);
    return named;
}
}  // namespace

bool x11_window_manager_runs(const char* display_name)
{
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(display_name, &screen_number);
    if (xcb_connection_has_error(connection) != 0)
    {
        xcb_disconnect(connection);
        return true;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    // A window manager names a window of its own on the root window, and
    // names it again on that window; a name left behind by one that ended
    // names a window that is gone or does not name itself.
    bool runs = true;
    static const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    if (screens.rem > 0 && atom != nullptr)
    {
        if (atom->atom == XCB_ATOM_NONE)
            runs = false;
        else
        {
            const xcb_window_t named = window_named_by(connection, screens.data->root, atom->atom);
            runs = named != 0 && window_named_by(connection, named, atom->atom) == named;
        }
    }
    std::free(atom);
    xcb_disconnect(connection);
    return runs;
}
}  // namespace zev
