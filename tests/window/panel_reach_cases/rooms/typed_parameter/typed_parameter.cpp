// Reaches the widget through a parameter of the panel's own type.
bool typed_parameter(const vel::mask_panel &panel) { return panel.cb_tool != nullptr; }
