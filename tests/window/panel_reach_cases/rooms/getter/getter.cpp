// The widget handed out by the panel's getter is the panel's widget still.
void getter(window_type& window) { window.mask.tool_box()->setChecked(true); }
