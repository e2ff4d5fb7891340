// Reaches the panel's widget through a local reference to the panel.
void reference_alias(window_type& window)
{
    auto& m = window.mask;
    m.cb_tool->setChecked(true);
}
