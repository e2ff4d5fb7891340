// Asks the panel (a getter that hands out no widget among it), places the
// frame its build makes, reads a member of the same name of something else,
// and looks up widgets by type or by a name no panel widget has.
bool asks_the_panel(window_type& window, other_type& other)
{
    auto& m = window.mask;
    window.layout()->addWidget(m.build(&window));
    return m.tool_ticked() && !m.tool_name().isEmpty() && other.cb_tool != nullptr && window.masks.cb_tool;
}

QLabel* asks_the_panel_labels(window_type& window)
{
    const QString name = QStringLiteral("status_note");
    for (QLineEdit* field : window.findChildren<QLineEdit*>())
        field->clear();
    window.findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    window.findChild<QLabel*>(QStringLiteral("icon_label"));
    return window.findChild<QLabel*>(name);
}
