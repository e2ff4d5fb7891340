// Asks the panel, and reads a member of the same name of something else.
bool asks_the_panel(window_type& window, other_type& other)
{
    auto& m = window.mask;
    return m.tool_ticked() && other.cb_tool != nullptr && window.masks.cb_tool;
}
