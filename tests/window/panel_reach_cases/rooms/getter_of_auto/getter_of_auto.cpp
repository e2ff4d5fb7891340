// A getter whose return type the compiler works out.
void getter_of_auto(window_type& window) { window.mask.tool_box_again()->setChecked(true); }
