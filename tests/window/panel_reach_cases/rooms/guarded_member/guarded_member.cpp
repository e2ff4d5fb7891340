// A widget member held by a guarded pointer.
void guarded_member(window_type& window) { window.mask.guarded_box->setChecked(true); }
