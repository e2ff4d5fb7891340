// A widget member held by value.
void member_by_value(window_type& window) { window.mask.held_field.clear(); }
