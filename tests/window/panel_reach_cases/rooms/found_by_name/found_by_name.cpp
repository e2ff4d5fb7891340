// A panel widget looked up by its object name.
void found_by_name(window_type& window) { window.findChild<QCheckBox*>("cb_tool")->setChecked(true); }
