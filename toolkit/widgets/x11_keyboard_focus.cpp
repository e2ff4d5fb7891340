#include "toolkit/widgets/x11_keyboard_focus.h"

#include <cstdlib>
#include <string>

#include <xcb/xcb.h>

namespace zev
{
namespace
{
// One connection for the program's life, opened at the first request; a
// display that cannot be reached is not asked again.
xcb_connection_t* connection_to(const char* display_name)
{
    static xcb_connection_t* connection = nullptr;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        connection = xcb_connect(display_name, nullptr);
        if (xcb_connection_has_error(connection) != 0)
        {
            xcb_disconnect(connection);
            connection = nullptr;
        }
    }
    return connection;
}
}  // namespace

void x11_give_keyboard(const char* display_name, unsigned long window)
{
    xcb_connection_t* const connection = connection_to(display_name);
    if (connection == nullptr || window == 0)
        return;
    // Only a keyboard nobody has is given: where a window has it, the
    // server's order of requests holds (another program's window shown
    // later keeps it).
    xcb_get_input_focus_reply_t* const focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (focus == nullptr)
        return;
    const xcb_window_t holder = focus->focus;
    std::free(focus);
    bool lost = holder == XCB_NONE || holder == XCB_INPUT_FOCUS_POINTER_ROOT;
    for (xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
         !lost && screens.rem > 0; xcb_screen_next(&screens))
        lost = screens.data->root == holder;
    if (!lost)
        return;
    // A window unmapped meanwhile answers with an error: nothing to do then.
    std::free(xcb_request_check(connection, xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT,
                                                                           xcb_window_t(window), XCB_CURRENT_TIME)));
}
}  // namespace zev
