// The panel's own files reach its widgets in every form.
void mask_panel_tools(vel::mask_panel& panel, window_type& window)
{
    auto& own = window.mask;
    own.cb_tool->setChecked(panel.cb_tool->isChecked());
    window.findChild<QCheckBox*>("cb_tool")->setChecked(true);
}
