// A getter that returns a guarded pointer to a widget.
void getter_of_a_guarded_pointer(window_type& window) { window.mask.guarded_field()->clear(); }
