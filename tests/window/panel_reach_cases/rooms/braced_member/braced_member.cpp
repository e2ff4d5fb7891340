// A widget member set to null by braces.
void braced_member(window_type& window) { window.mask.braced_field->clear(); }
