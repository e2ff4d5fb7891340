// A panel widget looked up by a name held in a variable.
void found_by_a_named_string(window_type& window)
{
    const QString name = QStringLiteral("held_field");
    window.findChild<QLineEdit*>(name)->clear();
}
