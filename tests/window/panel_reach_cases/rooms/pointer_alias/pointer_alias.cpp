// Reaches the panel's widget through a local pointer to the panel.
void pointer_alias(window_type* window)
{
    const auto* panel = &window->mask;
    if (panel->cb_tool)
        return;
}
