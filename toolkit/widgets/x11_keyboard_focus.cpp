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
    // A window unmapped meanwhile answers with an error: nothing to do then.
    std::free(xcb_request_check(connection, xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT,
                                                                           xcb_window_t(window), XCB_CURRENT_TIME)));
}
}  // namespace zev
