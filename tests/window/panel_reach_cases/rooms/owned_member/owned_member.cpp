// A widget member held by an owning pointer.
void owned_member(window_type& window) { window.mask.owned_field->clear(); }
