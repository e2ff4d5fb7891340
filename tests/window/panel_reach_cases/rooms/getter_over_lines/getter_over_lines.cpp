// A getter, not const, declared over several lines.
void getter_over_lines(window_type& window) { window.mask.note_field(2)->setText("x"); }
