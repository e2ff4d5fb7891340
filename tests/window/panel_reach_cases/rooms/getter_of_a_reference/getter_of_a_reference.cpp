// A getter that returns a reference to a widget.
void getter_of_a_reference(window_type* window) { window->mask.name_field().clear(); }
