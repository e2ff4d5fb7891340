// Asks the panel (a getter that hands out no widget among it), places the
// frame its build makes, and reads a member of the same name of something
// else.
bool asks_the_panel(window_type& window, other_type& other)
{
    auto& m = window.mask;
    window.layout()->addWidget(m.build(&window));
    return m.tool_ticked() && !m.tool_name().isEmpty() && other.cb_tool != nullptr && window.masks.cb_tool;
}
