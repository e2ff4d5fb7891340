// A getter that returns a container of widgets.
void getter_of_a_container(window_type& window) { window.mask.fields().front()->clear(); }
