#include "src/views/view_host.h"

#include "src/views/tool_controls.h"

namespace vel
{
namespace
{
view_host* no_window()
{
    return nullptr;
}

view_host* (*find_window)() = no_window;
}  // namespace

view_host::~view_host() = default;

tool_controls::~tool_controls() = default;

view_host* view_host::current()
{
    return find_window();
}

void view_host::set_locator(view_host* (*locator)())
{
    find_window = locator != nullptr ? locator : no_window;
}
}  // namespace vel
