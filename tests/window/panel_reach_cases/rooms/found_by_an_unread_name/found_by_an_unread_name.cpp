// A lookup by a name the file does not spell.
void found_by_an_unread_name(window_type& window, const QString& name) { window.findChildren<QWidget*>(name); }
