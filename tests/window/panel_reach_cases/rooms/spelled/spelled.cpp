// Reaches the widget by the whole path from the window, unaliased.
bool spelled(window_type& window) { return window.mask.cb_tool->isChecked(); }
