// What the side panels are built from: icon tool buttons, sections, and the
// step of an arrow click.
#include "src/window/panel_blocks.h"

#include <QAbstractButton>
#include <QVariant>

#include <QVBoxLayout>

#include "src/pipeline/editing_state.h"
#include "src/settings/settings_keeper.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/keyboard_state.h"
#include "toolkit/widgets/panel.h"
#include "toolkit/widgets/widget_fold.h"

namespace
{
const zev::pixel_argb tool_icon_normal{0xff818885u};  // rgb(129,136,133)
const zev::pixel_argb tool_icon_hover{0xfff0f0f0u};   // rgb(240,240,240)
constexpr int section_width = 400;
}  // namespace

zev::button_dark* vel::make_tool_button(const QString& icon_path, QWidget* parent)
{
    auto* button = new zev::button_dark(parent);
    if (!icon_path.isEmpty())
        button->set_icon(icon_path, -1, -1, tool_icon_hover, tool_icon_normal);
    button->setFixedSize(23, 22);
    return button;
}

int vel::modifier_step()
{
    // Each modifier is read anew, so that a key pressed or released between
    // the readings counts as the state at its own reading.
    if (zev::keyboard_modifiers() & Qt::AltModifier)
        return 500;
    if (zev::keyboard_modifiers() & Qt::ControlModifier)
        return 100;
    if (zev::keyboard_modifiers() & Qt::ShiftModifier)
        return 10;
    return 1;
}

zev::widget_fold* vel::add_section(settings_keeper& settings, editing_state& editing, QVBoxLayout* column,
                                   const QString& title, const QString& key, bool topless)
{
    // Made in place, from the column down: the panels then make their
    // widgets inside the fold's content (content_parent), and nothing built
    // is moved under a styled parent and styled again.
    auto* section = new zev::panel(topless, column->parentWidget());
    section->setFixedWidth(section_width);
    column->addWidget(section);
    auto* fold = new zev::widget_fold(title, nullptr, 300, true, section->content_parent());
    section->set_content(fold);
    fold->set_closed(editing.section_closed(key));
    // The header flips at once, whoever flips it (a click, the header bar's
    // box); the animation follows.
    QObject::connect(fold->header, &QAbstractButton::clicked, fold,
                     [&editing, key](bool open) { editing.set_section_closed(key, !open); });
    QObject::connect(&editing, &vel::editing_state::section_closed_changed, fold,
                     [fold, key](const QString& changed, bool closed) {
                         if (changed == key)
                             fold->set_closed(closed);
                     });
    settings.bind_setting(
        key, [&editing, key] { return QVariant(editing.section_closed(key)); },
        [&editing, key](const QVariant& closed) { editing.set_section_closed(key, closed.toBool()); });
    return fold;
}
