// A getter that returns a Qt widget type the panel's members do not have.
int getter_of_a_qt_type(window_type& window) { return window.mask.size_field()->text().size(); }
