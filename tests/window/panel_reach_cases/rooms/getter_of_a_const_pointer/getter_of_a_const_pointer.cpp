// A getter that returns a const pointer to a widget library's type.
bool getter_of_a_const_pointer(const vel::mask_panel& panel) { return panel.count_field()->hasFocus(); }
