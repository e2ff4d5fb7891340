// What the side panels are built from: icon tool buttons, sections whose
// fold is kept in the settings, and the step of an arrow click.
#pragma once

class QString;
class QVBoxLayout;
class QWidget;

namespace zev
{
class button_dark;
class widget_fold;
}  // namespace zev

namespace vel
{
class editing_state;
class settings_keeper;

// A 23 x 22 icon tool button inside parent (none by default); the icon
// (when path is not empty) in the panels' grey, light under the mouse.
zev::button_dark* make_tool_button(const QString& icon_path, QWidget* parent = nullptr);
// The step of one arrow click: 500 with Alt, 100 with Ctrl, 10 with
// Shift, else 1, read from the keyboard at the moment of the call.
int modifier_step();
// A panel section: the fold with its title, 300 ms, open, in a panel of
// width 400, appended to the column. Whether it is closed is the editing
// state's (section_closed under key), which its header writes and the
// settings keep under key; the fold shows it.
zev::widget_fold* add_section(settings_keeper& settings, editing_state& editing, QVBoxLayout* column,
                              const QString& title, const QString& key, bool topless);
}  // namespace vel
