// The background panel: what the subject is put on (transparent, white,
// black or a loaded image), the background image with its folder stepping,
// blur and tinting, and the intensity of the AI shadow. Switching between a
// plain backdrop and the image also switches the photo panel's placement
// controls and the save panel's framing options, and in the composite view
// carries the visible spot over between photo and background pixels.
#include "src/window/background_panel.h"

#include <algorithm>
#include <array>
#include <iterator>

#include <QButtonGroup>
#include <QGridLayout>
#include <QIntValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "src/document/photo_browser.h"
#include "src/document/window_services.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keeper.h"
#include "src/window/photo_panel.h"
#include "src/window/view_keeper.h"
#include "src/pipeline/pipeline_controls.h"
#include "src/settings/settings_keys.h"
#include "src/window/edit_mirrors.h"
#include "src/window/edit_value_binder.h"
#include "src/window/panel_blocks.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/fader_field.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/lineedit.h"
#include "toolkit/widgets/widget_fold.h"

namespace
{
const zev::pixel_argb background_icon_normal{0xff818885u};  // rgb(129,136,133)
const zev::pixel_argb background_icon_hover{0xfff0f0f0u};   // rgb(240,240,240)

zev::lineedit* value_field(QWidget* tip_source, QWidget* parent)
{
    auto* field = new zev::lineedit(QStringLiteral("0"), parent);
    field->setValidator(new QIntValidator(0, 100, field));
    // Typing needs a click first, so that the window's keys keep working.
    field->setFocusPolicy(Qt::ClickFocus);
    if (tip_source != nullptr)
        field->setToolTip(tip_source->toolTip());
    return field;
}

// A fader and its number field (if any) show a position; the fader takes it
// without its report, and keeps it as reported, so that no later paint
// reports it as a move of the user's.
void show_fader_position(zev::fader* fader, QLineEdit* field, int position)
{
    fader->set_value(static_cast<float>(position), false);
    if (field != nullptr)
        field->setText(QString::number(fader->value()));
}

void set_visible(const std::vector<QWidget*>& widgets, bool visible)
{
    for (QWidget* widget : widgets)
        if (widget != nullptr)
            widget->setVisible(visible);
}

void set_enabled(const std::vector<QWidget*>& widgets, bool enabled)
{
    for (QWidget* widget : widgets)
        if (widget != nullptr)
            widget->setEnabled(enabled);
}

// How the panel offers each background kind: a button in the first row, in
// the order of the kinds.
struct type_button_row
{
    vel::background_kind kind;
    const char* icon;
    const char* tip;
};

constexpr type_button_row type_buttons[] = {
    {vel::background_kind::transparent, ":/images/button_bg_transparent.png",
     QT_TRANSLATE_NOOP("MainWindow", "Set background to transparent")},
    {vel::background_kind::white, ":/images/button_bg_white.png",
     QT_TRANSLATE_NOOP("MainWindow", "Set background to white")},
    {vel::background_kind::black, ":/images/button_bg_black.png",
     QT_TRANSLATE_NOOP("MainWindow", "Set background to black")},
    {vel::background_kind::image, ":/images/button_bg_image.png",
     QT_TRANSLATE_NOOP("MainWindow", "Set background to loaded image")},
};
constexpr bool one_button_per_kind()
{
    if (std::size(type_buttons) != std::size(vel::background_kinds))
        return false;
    for (std::size_t index = 0; index < std::size(type_buttons); ++index)
        if (type_buttons[index].kind != vel::background_kinds[index].kind)
            return false;
    return true;
}
static_assert(one_button_per_kind(), "every background kind has its button, in the kinds' order");

// The first row: the type buttons, then the background's open button, path
// field and stepping arrows.
constexpr int open_column = static_cast<int>(std::size(type_buttons));
constexpr int path_column = open_column + 1;
constexpr int previous_column = open_column + 2;
constexpr int next_column = open_column + 3;
constexpr int column_count = open_column + 4;
}  // namespace

void vel::background_panel::build(QVBoxLayout* column)
{
    fold_background = add_section(settings, editing, column, tr("Background and Shadow"),
                                  vel::setting::fold_background.name(), false);
    QWidget* const area = fold_background->content_parent();
    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 0, 15, 10);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(path_column, 1);
    grid->setRowStretch(1, 1);

    background_type_group = new QButtonGroup(services.window_widget());
    background_type_group->setExclusive(true);
    for (int column = 0; column < open_column; ++column)
    {
        const type_button_row& row = type_buttons[column];
        auto* button = new zev::button_dark(area);
        button->setFixedSize(23, 22);
        button->set_icon_keep_colors(QLatin1String(row.icon), -1, -1, background_icon_hover, background_icon_normal);
        using style = zev::button_dark::state_style;
        button->set_state_styles(style::checked_frame | style::checked_border | style::pressed_border);
        button->setCheckable(true);
        button->setToolTip(tr(row.tip));
        background_type_group->addButton(button, column);
        const background_kind kind = row.kind;
        QObject::connect(button, &QAbstractButton::clicked, services.window_widget(), [this, kind] { select_type(kind); });
        this->*type_button_member(kind) = button;
        grid->addWidget(button, 0, column);
        // The image's button waits for a background.
        if (is_image_background(kind))
            button->hide();
    }
    // The buttons show the kind the editing state holds, whoever chose it.
    type_button(editing.background())->setChecked(true);
    QObject::connect(&editing, &vel::editing_state::background_changed, background_type_group,
                     [this](background_kind kind) { type_button(kind)->setChecked(true); });

    zev::button_dark* open = make_tool_button(QStringLiteral(":/images/icon_open.png"), area);
    open->setToolTip(tr("Load background image"));
    QObject::connect(open, &QAbstractButton::clicked, services.window_widget(), [this] { browsing.open_background(); });
    grid->addWidget(open, 0, open_column);
    auto* path = new zev::lineedit(QString(), area);
    path->setReadOnly(true);
    path->setFocusPolicy(Qt::ClickFocus);
    path->setFixedHeight(22);
    le_background_file = path;
    // Read-only: it shows the background the editing state names.
    le_background_file->setText(editing.edits().background_path);
    vel::show_text(le_background_file, editing, &vel::photo_edits::background_path);
    grid->addWidget(le_background_file, 0, path_column);
    zev::button_dark* previous = make_tool_button(QStringLiteral(":/images/icon_arrow_left.png"), area);
    previous->setToolTip(tr("Load previous background (alphabetically)"));
    QObject::connect(previous, &QAbstractButton::clicked, services.window_widget(), [this] {
        browsing.background_prev();
        select_type(background_kind::image);
    });
    grid->addWidget(previous, 0, previous_column);
    zev::button_dark* next = make_tool_button(QStringLiteral(":/images/icon_arrow_right.png"), area);
    next->setToolTip(tr("Load next background (alphabetically)"));
    QObject::connect(next, &QAbstractButton::clicked, services.window_widget(), [this] {
        browsing.background_next();
        select_type(background_kind::image);
    });
    grid->addWidget(next, 0, next_column);

    auto* values = new QGridLayout;
    values->setContentsMargins(0, 10, 0, 0);

    values->addWidget(new zev::label(tr("Blur: "), area), 0, 0);
    using edits = vel::photo_edits;
    fader_background_blur = new zev::fader_normal(0, 100, editing.edits().background_blur, false, false, area);
    fader_background_blur->setToolTip(tr("Blur the background image"));
    le_background_blur = value_field(fader_background_blur, area);
    le_background_blur->setFixedSize(30, 20);
    values->addWidget(fader_background_blur, 0, 1, Qt::AlignLeft);
    values->addWidget(le_background_blur, 0, 2);

    values->addWidget(new zev::label(tr("Tinting: "), area), 1, 0);
    fader_tinting = new zev::fader_normal(0, 100, editing.edits().tinting, false, false, area);
    fader_tinting->setToolTip(tr("Changes the foreground color based on the colors in the background."));
    le_tinting = value_field(fader_tinting, area);
    le_tinting->setFixedSize(30, 20);
    values->addWidget(fader_tinting, 1, 1, Qt::AlignLeft);
    values->addWidget(le_tinting, 1, 2);

    values->addWidget(new zev::label(tr("Shadow Intensity:"), area), 2, 0);
    fader_shadow_strength = new zev::fader_normal(0, 100, editing.edits().shadow_strength, false, false, area);
    le_shadow_strength = value_field(nullptr, area);
    le_shadow_strength->setFixedWidth(30);
    values->addWidget(fader_shadow_strength, 2, 1);
    values->addWidget(le_shadow_strength, 2, 2);
    grid->addLayout(values, 1, 0, 1, column_count, Qt::AlignLeft);

    // The faders and the fields show the editing state (its values start
    // at their rows'), and write it on the user's hand only.
    for (const position_fader& row : position_faders())
    {
        show_fader_position(row.fader, row.field, editing.edits().*row.position);
        vel::follow_edit(editing, row.position, row.fader,
                         [row](int at) { show_fader_position(row.fader, row.field, at); });
    }
    show_fader_position(fader_shadow_strength, nullptr, editing.edits().shadow_strength);
    vel::follow_edit(editing, &edits::shadow_strength, fader_shadow_strength,
                     [fader = fader_shadow_strength](int at) { show_fader_position(fader, nullptr, at); });
    vel::bind_field(le_shadow_strength, editing, &edits::shadow_strength_field);

    // Blur and tinting recompose when the slider is let go (or a typed
    // number reaches it); the fader's reports show the number in its field.
    for (const position_fader& row : position_faders())
    {
        const auto take = [this, row] {
            editing.set_edit(row.position, row.fader->value());
        };
        row.fader->value_callback = [take, row](float value) {
            take();
            row.field->setText(QString::number(value, 'g', 6));
        };
        row.fader->left_release_callback = [this, take](float) {
            take();
            services.update_images(false);
        };
    }
    // The shadow's fader reports its position and the whole number its
    // field then shows, and stores it.
    fader_shadow_strength->value_callback = [this](float value) {
        editing.set_edit(&edits::shadow_strength, fader_shadow_strength->value());
        editing.set_edit(&edits::shadow_strength_field, static_cast<int>(value));
    };
    // The image update reads the field's number: it recomposes at every
    // change of it, typed, reported by the fader or restored.
    vel::follow_edit(editing, &edits::shadow_strength_field, services.window_widget(),
                     [this](std::optional<int>) { services.update_images(false); });
    // A number typed into a field moves its fader once Enter is pressed or
    // the field is left, and blur and tinting recompose as on a release.
    for (auto [fader, field] : {std::pair{fader_background_blur, le_background_blur}, std::pair{fader_tinting, le_tinting},
                                std::pair{fader_shadow_strength, le_shadow_strength}})
        zev::link_field_to_fader(field, fader);

    widgets_enabled_image_background = {le_tinting, fader_tinting};

    // The background the path field shows, which it does only once read.
    settings.bind_setting(
        vel::setting::settings_file_last_background.name(),
        [this] { return vel::remembered_path(editing.edits().background_path); }, nullptr);

    fold_background->set_content_layout(grid);
}

auto vel::background_panel::position_faders() const -> std::array<position_fader, 2>
{
    return {{{fader_background_blur, le_background_blur, &vel::photo_edits::background_blur},
             {fader_tinting, le_tinting, &vel::photo_edits::tinting}}};
}

auto vel::background_panel::type_button_member(background_kind kind) -> type_button_slot
{
    switch (kind)
    {
    case background_kind::transparent:
        return &background_panel::b_background_transparent;
    case background_kind::white:
        return &background_panel::b_background_white;
    case background_kind::black:
        return &background_panel::b_background_black;
    case background_kind::image:
        break;
    }
    return &background_panel::b_background_image;
}

zev::button_dark* vel::background_panel::type_button(background_kind kind) const
{
    return this->*type_button_member(kind);
}

void vel::background_panel::show_image_controls(bool image)
{
    photo_controls.show_placement_controls(image);
    set_visible(widgets_plain_background, !image);
    set_visible(widgets_image_background, image);
    set_enabled(widgets_enabled_image_background, image);
    set_enabled(widgets_enabled_plain_background, !image);
}

void vel::background_panel::show_plain_controls()
{
    show_image_controls(false);
}

void vel::background_panel::select_stored_type()
{
    select_type(editing.background());
}

void vel::background_panel::select_type(background_kind kind)
{
    const background_kind old_kind = editing.background();
    const bool was_image = is_image_background(old_kind);
    if (is_image_background(kind))
    {
        if (browsing.background_size().isEmpty())
        {
            // Nothing to show: the type stays what it was, and never an
            // image type without an image.
            if (was_image)
                select_type(background_kind::transparent);
            else
                type_button(old_kind)->setChecked(true);
            return;
        }
        type_button(kind)->setChecked(true);
        show_image_controls(true);
        host.frame_output_at_background();
        if (!was_image && host.carry_composite_view(true))
            QTimer::singleShot(0, type_button(kind), [this, kind] { select_type(kind); });
    }
    else
    {
        type_button(kind)->setChecked(true);
        services.repaint_main_view();
        show_image_controls(false);
        if (was_image)
            host.carry_composite_view(false);
    }
    editing.set_background(kind);
    host.background_type_shown(kind);
}

void vel::background_panel::reset()
{
    editing.set_edit(&vel::photo_edits::background_path, QString());
    photo_controls.show_placement_controls(false);
    if (b_background_image != nullptr)
    {
        b_background_image->hide();
        type_button(background_kind::transparent)->setChecked(true);
    }
}

void vel::background_panel::show_image_type()
{
    if (b_background_image != nullptr)
        b_background_image->show();
}

void vel::background_panel::select_image_type_later(int delay_ms)
{
    // Nothing before the panel is built: the type goes with its buttons.
    if (background_type_group == nullptr)
        return;
    QTimer::singleShot(delay_ms, background_type_group, [this] { select_type(background_kind::image); });
}

void vel::background_panel::reset_faders()
{
    editing.set_edit(&vel::photo_edits::background_blur, 0);
    editing.set_edit(&vel::photo_edits::tinting, 0);
    // A field that shows a number of its own shows the position again.
    if (fader_background_blur != nullptr)
        for (const position_fader& row : position_faders())
            show_fader_position(row.fader, row.field, editing.edits().*row.position);
}

void vel::background_panel::add_plain_background_widgets(const std::vector<QWidget*>& widgets)
{
    widgets_plain_background.insert(widgets_plain_background.end(), widgets.begin(), widgets.end());
}

void vel::background_panel::follow_taken_values(edit_value_binder& values)
{
    // The kind the settings restore is the state's alone: the rest of the
    // panel follows once the last run's background is back
    // (select_stored_type), since an image type needs it. One read back
    // from a side file goes through select_type, which arranges the panel
    // and never keeps an image type without an image; an unchanged kind
    // leaves the panel as it is arranged.
    values.choose_with(&vel::photo_edits::background, [this](double handed) {
        const background_kind kind = background_kind_from_stored(static_cast<int>(handed));
        if (editing.background() != kind)
            select_type(kind);
    });
    // The shadow's strength restored shows its whole number in the field;
    // read back from a side file, the field shows the whole number of the
    // value as handed, as for the fader's report.
    using edits = vel::photo_edits;
    values.after_taking(&edits::shadow_strength, vel::taken_from::settings, [this](float) {
        editing.set_edit(&edits::shadow_strength_field, editing.edits().shadow_strength);
    });
    values.after_taking(&edits::shadow_strength, vel::taken_from::side_file, [this](float handed) {
        editing.set_edit(&edits::shadow_strength_field, static_cast<int>(handed));
    });
}
