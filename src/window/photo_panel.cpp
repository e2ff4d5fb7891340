// The photo panel: opening and stepping photos, placing the photo over an
// image background (shift arrows, fit, scale), the newcomer watch, automatic
// saving, the orientation rule, and the lookup table with its intensity.
#include "src/window/photo_panel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "src/document/brush_record.h"
#include "src/document/lut_keeper.h"
#include "src/document/newcomer_watch.h"
#include "src/document/operation_guard.h"
#include "src/document/photo_browser.h"
#include "src/document/side_file_keeper.h"
#include "src/document/window_services.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/pipeline_controls.h"
#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view.h"
#include "src/settings/settings_keeper.h"
#include "src/window/edit_mirrors.h"
#include "src/window/edit_value_binder.h"
#include "src/window/image_buffer.h"
#include "src/window/screen_colours.h"
#include "src/window/view_keeper.h"
#include "src/window/panel_blocks.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/scope.h"
#include "toolkit/core/usable_cores.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/lineedit.h"
#include "toolkit/widgets/widget_fold.h"

namespace
{
const zev::pixel_argb photo_icon_normal{0xff818885u};  // rgb(129,136,133)
const zev::pixel_argb photo_icon_hover{0xfff0f0f0u};   // rgb(240,240,240)

// The scale dial's range in percent; its field takes 0.1 % to 10000 %.
constexpr int scale_dial_lowest = 1;
constexpr int scale_dial_highest = 1000;

// The scale as the settings keep it: the dial's position in millionths, as
// the dial shows the scale (its knob in thousandths of a percent, which
// stops at the dial's range).
int stored_photo_scale(float scale)
{
    const float percent = 100 * scale;
    const float knob = std::clamp(1000.0f * percent, 1000.0f * scale_dial_lowest, 1000.0f * scale_dial_highest);
    return static_cast<int>(static_cast<int>(knob) / 1000.0 * 10000);
}

bool in_remote_mode()
{
    return zev::named_parameter<bool>::get("in_remote_mode", false);
}

// The tick ring behind the panels' dials, with the knob 2 pixels further left.
void paint_dial_raster(QPainter& painter, int& x, int& y)
{
    static const QImage raster = zev::art_image(QStringLiteral(":/gui/poti/raster.png"));
    painter.drawImage(0, 0, raster);
    x -= 2;
}

// A dial above its percent field, both centred in a column.
QVBoxLayout* dial_column(zev_dial* dial, zev_dial_text* field)
{
    dial->setFixedSize(39, 41);
    dial->paint_before = paint_dial_raster;
    field->setAlignment(Qt::AlignCenter);
    field->setFixedWidth(47);
    field->setFocusPolicy(Qt::ClickFocus);
    field->dial = dial;
    dial->set_text_field(field);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(dial, 0, Qt::AlignHCenter);
    column->addWidget(field, 0, Qt::AlignHCenter);
    return column;
}
}  // namespace

void vel::photo_panel::build(QVBoxLayout* column)
{
    fold_photo = add_section(settings, editing, column, tr("Photo"), vel::setting::fold_photo.name(), false);
    // Whoever changes the scale (the dial, a wheel turn in a view, a side
    // file or the settings read back), the photo keeps its centre and the
    // dial shows it.
    QObject::connect(&editing, &vel::editing_state::placement_changed, fold_photo,
                     [this](float previous_scale) { follow_photo_scale(previous_scale); });
    QWidget* const area = fold_photo->content_parent();
    add_headings();

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 0, 15, 10);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    grid->setColumnMinimumWidth(4, 10);
    grid->setColumnMinimumWidth(9, 47);

    add_photo_row(grid, area);
    add_shift_arrows(grid, area);
    add_shift_labels(grid, area);
    add_scale_dial(grid, area);
    add_watch_row(grid, area);
    add_lut_row(grid, area);
    add_lut_dial(grid, area);
    keep_placement_room();
    bind_last_photo_settings();

    fold_photo->set_content_layout(grid);
}

// The fold's headings over the shift and scale controls, shown while the
// fold is open and the background is an image.
void vel::photo_panel::add_headings()
{
    label_heading_shift = new zev::label(tr("Shift"), fold_photo);
    label_heading_shift->setAlignment(Qt::AlignCenter);
    label_heading_shift->setFixedWidth(104);
    label_heading_scale = new zev::label(tr("Scale"), fold_photo);
    fold_photo->add_widget(label_heading_shift);
    fold_photo->add_widget(label_heading_scale);
    fold_photo->header_layout()->addSpacing(5);
    label_heading_shift->hide();
    label_heading_scale->hide();
    QObject::connect(fold_photo, &zev::widget_fold::state_changed, services.window_widget(),
                     [this](bool open) { display_shift_scale(open); });
}

// Open, the photo's path and the arrows to the previous and next photo.
void vel::photo_panel::add_photo_row(QGridLayout* grid, QWidget* area)
{
    zev::button_dark* open = make_tool_button(QStringLiteral(":/images/icon_open.png"), area);
    open->setToolTip(tr("Load a photo. This is the photo taken with a regular lighting setup."));
    QObject::connect(open, &QAbstractButton::clicked, services.window_widget(), [this] { browsing.open_photo(); });
    grid->addWidget(open, 0, 0);
    auto* photo_path = new zev::lineedit(QString(), area);
    photo_path->setReadOnly(true);
    photo_path->setFocusPolicy(Qt::ClickFocus);
    photo_path->setFixedHeight(20);
    le_open_file_input = photo_path;
    // The field shows the current photo the editing state names.
    photo_path->setText(editing.photo_path());
    QObject::connect(&editing, &vel::editing_state::photo_path_changed, photo_path, &QLineEdit::setText);
    grid->addWidget(le_open_file_input, 0, 1);
    b_photo_prev = make_tool_button(QStringLiteral(":/images/icon_arrow_left.png"), area);
    b_photo_prev->setToolTip(tr("Load previous photo (alphabetically)"));
    QObject::connect(b_photo_prev, &QAbstractButton::clicked, services.window_widget(), [this] { step_photo(false); });
    grid->addWidget(b_photo_prev, 0, 2);
    b_photo_next = make_tool_button(QStringLiteral(":/images/icon_arrow_right.png"), area);
    b_photo_next->setToolTip(tr("Load next photo (alphabetically)"));
    QObject::connect(b_photo_next, &QAbstractButton::clicked, services.window_widget(), [this] { step_photo(true); });
    grid->addWidget(b_photo_next, 0, 3);
}

// The four arrows that shift the photo over an image background.
void vel::photo_panel::add_shift_arrows(QGridLayout* grid, QWidget* area)
{
    const QString shift_tip = tr("Shift foreground image relative to the background image");
    const struct
    {
        zev::button_dark* vel::photo_panel::*button;
        const char* icon;
        int dx, dy;
    } arrows[] = {
        {&vel::photo_panel::b_shift_up, ":/images/icon_arrow_up.png", 0, -1},
        {&vel::photo_panel::b_shift_down, ":/images/icon_arrow_down.png", 0, 1},
        {&vel::photo_panel::b_shift_left, ":/images/icon_arrow_left.png", -1, 0},
        {&vel::photo_panel::b_shift_right, ":/images/icon_arrow_right.png", 1, 0},
    };
    int arrow_column = 5;
    for (const auto& arrow : arrows)
    {
        zev::button_dark* button = make_tool_button(QLatin1String(arrow.icon), area);
        button->setToolTip(shift_tip);
        const int dx = arrow.dx, dy = arrow.dy;
        QObject::connect(button, &QAbstractButton::clicked, services.window_widget(),
                         [this, dx, dy] { shift_photo(dx, dy); });
        this->*arrow.button = button;
        grid->addWidget(button, 0, arrow_column++);
    }
}

// The shift as numbers, with the fit button between them.
void vel::photo_panel::add_shift_labels(QGridLayout* grid, QWidget* area)
{
    auto* shift_row = new QHBoxLayout;
    shift_row->setContentsMargins(0, 0, 0, 0);
    shift_row->setSpacing(0);
    label_photo_shift_y = new zev::label(QStringLiteral("0"), area);
    label_photo_shift_y->setAlignment(Qt::AlignCenter);
    b_fit_photo = make_tool_button(QStringLiteral(":/images/icon_undo_small.png"), area);
    b_fit_photo->setFixedSize(17, 17);
    b_fit_photo->setToolTip(tr("Fit the foreground image into the background image"));
    QObject::connect(b_fit_photo, &QAbstractButton::clicked, services.window_widget(), [this] {
        editing.set_photo_scale(1.0f);
        reset_photo_placement();
        if (viewing.current_view_mode() == vel::view_mode::output)
            services.update_images(false);
    });
    label_photo_shift_x = new zev::label(QStringLiteral("0"), area);
    label_photo_shift_x->setAlignment(Qt::AlignCenter);
    // The labels show the shift as the editing state says it is shown.
    const auto show_shift = [this](QPoint shift) {
        label_photo_shift_x->setText(QString::number(shift.x()));
        label_photo_shift_y->setText(QString::number(shift.y()));
    };
    show_shift(editing.shown_photo_shift());
    QObject::connect(&editing, &vel::editing_state::shown_photo_shift_changed, label_photo_shift_x, show_shift);
    shift_row->addWidget(label_photo_shift_y, 1);
    shift_row->addWidget(b_fit_photo, 0, Qt::AlignTop);
    shift_row->addWidget(label_photo_shift_x, 1);
    grid->addLayout(shift_row, 1, 5, 1, 4, Qt::AlignTop);
}

void vel::photo_panel::add_scale_dial(QGridLayout* grid, QWidget* area)
{
    dial_photo_scale = new zev_dial(scale_dial_lowest, scale_dial_highest, 100, 0.1f, 10000, area);
    dial_photo_scale_text = new zev_dial_text(0.1, 10000, QStringLiteral("%1%"), area);
    dial_photo_scale->setToolTip(tr("Scale foreground image relative to the background image"));
    // The dial reports what the user turned or typed; it shows the editing
    // state's scale (follow_photo_scale).
    dial_photo_scale->value_callback = [this](float percent) { editing.set_photo_scale(percent / 100.0f); };
    grid->addLayout(dial_column(dial_photo_scale, dial_photo_scale_text), 0, 9, 3, 1);
}

// "Detect Newcomer" and "Auto Save".
void vel::photo_panel::add_watch_row(QGridLayout* grid, QWidget* area)
{
    cb_detect_newcomer = new zev::checkbox(tr("Detect Newcomer"), area);
    cb_detect_newcomer->setToolTip(tr("Automatically open new images when they appear in the folder of the "
                                      "currently loaded photo.\nAll current settings will be transferred to the new "
                                      "photo."));
    vel::bind_tick(cb_detect_newcomer, editing, &vel::photo_edits::detect_newcomer);
    cb_auto_save = new zev::checkbox(tr("Auto Save"), area);
    cb_auto_save->setToolTip(tr("Automatically save the composite image before loading a new photo"));
    vel::bind_tick(cb_auto_save, editing, &vel::photo_edits::auto_save);
    auto* watch_row = new QHBoxLayout;
    watch_row->setSpacing(8);
    watch_row->addWidget(cb_detect_newcomer);
    watch_row->addWidget(cb_auto_save);
    watch_row->addStretch();
    grid->addLayout(watch_row, 2, 0, 1, 9);
    // Whoever turns it on (a click, the partner), the watch follows.
    vel::follow_edit(editing, &vel::photo_edits::detect_newcomer, services.window_widget(), [this](bool checked) {
        if (checked)
            newcomers.refresh_known_files();
    });
    zev::named_parameter<int>::set(
        "custom_core_count",
        read_setting(settings, vel::setting::settings_custom_core_count_enabled)
            ? std::max(1, read_setting(settings, vel::setting::settings_custom_core_count))
            : zev::usable_core_count());
}

// The orientation rule, and the lookup table's file with its buttons.
void vel::photo_panel::add_lut_row(QGridLayout* grid, QWidget* area)
{
    auto* lut_grid = new QGridLayout;
    lut_grid->setContentsMargins(0, 0, 0, 0);
    lut_grid->setSpacing(4);
    cb_ignore_orientation = new zev::checkbox(tr("Ignore orientation"), area);
    cb_ignore_orientation->setToolTip(tr("Ignore orientation the photo was taken with when loading it."));
    vel::bind_tick(cb_ignore_orientation, editing, &vel::photo_edits::ignore_orientation);
    vel::follow_edit(editing, &vel::photo_edits::ignore_orientation, services.window_widget(), [this](bool) {
        // Buffered photos were decoded under the other rule.
        images_buffer.clear();
        if (viewing.current_view_mode() == vel::view_mode::output)
            services.update_images(false);
    });
    lut_grid->addWidget(cb_ignore_orientation, 0, 0, 1, 5);
    lut_grid->addWidget(new zev::label(tr("LUT:"), area), 1, 0);
    zev::button_dark* open_table = make_tool_button(QStringLiteral(":/images/icon_open.png"), area);
    open_table->setToolTip(tr("Load a lookup table with will be applied to the foreground image"));
    QObject::connect(open_table, &QAbstractButton::clicked, services.window_widget(), [this] { open_lut(); });
    lut_grid->addWidget(open_table, 1, 1);
    auto* table_path = new zev::lineedit(QString(), area);
    table_path->setReadOnly(true);
    table_path->setFocusPolicy(Qt::ClickFocus);
    table_path->setFixedHeight(20);
    le_lut_file = table_path;
    // Read-only: it shows the table the editing state names.
    le_lut_file->setText(editing.edits().lut_path);
    vel::show_text(le_lut_file, editing, &vel::photo_edits::lut_path);
    lut_grid->addWidget(le_lut_file, 1, 2);
    b_remove_lut = make_tool_button(QStringLiteral(":/images/icon_undo.png"), area);
    b_remove_lut->setToolTip(tr("Remove loaded lookup table"));
    QObject::connect(b_remove_lut, &QAbstractButton::clicked, services.window_widget(), [this] { remove_lut(); });
    lut_grid->addWidget(b_remove_lut, 1, 3);
    b_lut_enabled = new zev::button_dark(area);
    b_lut_enabled->setFixedSize(23, 22);
    b_lut_enabled->set_icon_keep_colors(QStringLiteral(":/images/icon_eye_disabled.png"), -1, -1, photo_icon_hover,
                                        photo_icon_normal);
    b_lut_enabled->set_checked_icon(QStringLiteral(":/images/icon_eye.png"), -1, -1, photo_icon_hover,
                                    photo_icon_normal);
    b_lut_enabled->set_state_styles(zev::button_dark::state_style::pressed_border);
    b_lut_enabled->setCheckable(true);
    b_lut_enabled->setToolTip(tr("Enable/Disable loaded lookup table"));
    vel::bind_tick(b_lut_enabled, editing, &vel::photo_edits::lut_enabled);
    QObject::connect(b_lut_enabled, &QAbstractButton::clicked, services.window_widget(), [this] { lut_switched(); });
    lut_grid->addWidget(b_lut_enabled, 1, 4);
    grid->addLayout(lut_grid, 3, 0, 1, 9, Qt::AlignHCenter | Qt::AlignTop);
}

void vel::photo_panel::add_lut_dial(QGridLayout* grid, QWidget* area)
{
    // The dial starts where the editing state's intensity is (its row's
    // start before any restore).
    dial_lut = new zev_dial(0, 100, editing.edits().lut_dial / 1000.0, area);
    dial_lut_text = new zev_dial_text(0, 100, QStringLiteral("%1%"), area);
    dial_lut->setToolTip(tr("Adjust lookup table intensity"));
    // Every change of the intensity is shown; one the dial did not make is
    // applied when the step that brought it ends (a turn applies its own, a
    // settings restore is the dial's as turned: follow_taken_values).
    vel::follow_edit(editing, &vel::photo_edits::lut_dial, dial_lut, [this](int) {
        show_lut_position();
        lut_intensity_brought = true;
    });
    // The dial reports what the user turned or typed.
    dial_lut->value_callback = [this](float percent) {
        editing.set_edit(&vel::photo_edits::lut_dial, dial_lut->value());
        lut_intensity_brought = false;
        lut_intensity_changed(percent);
    };
    grid->addLayout(dial_column(dial_lut, dial_lut_text), 3, 9);
}

void vel::photo_panel::keep_placement_room()
{
    photo_placement_widgets = {label_heading_shift, label_heading_scale, dial_photo_scale, dial_photo_scale_text,
                               label_photo_shift_y, label_photo_shift_x, b_fit_photo,       b_shift_up,
                               b_shift_down,        b_shift_left,        b_shift_right};
    // Shown only while the background is an image. They keep their room while
    // hidden: the fold's height is taken once, and the dial column would
    // otherwise push the lookup table's row out of it.
    for (QWidget* placement : photo_placement_widgets)
    {
        QSizePolicy policy = placement->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        placement->setSizePolicy(policy);
        placement->hide();
    }
}

void vel::photo_panel::bind_last_photo_settings()
{
    settings.bind_setting(
        vel::setting::settings_file_last_scale.name(),
        [this] { return QVariant(stored_photo_scale(editing.photo_scale())); }, nullptr);
    settings.bind_setting(
        vel::setting::settings_file_last_offset_x.name(),
        [this] { return QVariant(editing.shown_photo_shift().x()); }, nullptr);
    settings.bind_setting(
        vel::setting::settings_file_last_offset_y.name(),
        [this] { return QVariant(editing.shown_photo_shift().y()); }, nullptr);
    // The photo the path field shows, which it does only once read: the next
    // start opens it again.
    settings.bind_setting(
        vel::setting::settings_file_last_photo.name(),
        [this] { return vel::remembered_path(editing.photo_path()); }, nullptr);
}

// ---- placement ----

float vel::photo_panel::photo_scale() const
{
    return editing.photo_scale();
}

void vel::photo_panel::set_photo_shift(int x, int y)
{
    editing.set_photo_shift(QPoint(x, y));
}

void vel::photo_panel::shift_photo(int dx, int dy)
{
    // One reading of the keyboard for both items, so that they stay together.
    const int step = modifier_step();
    const QPoint shift = editing.photo_shift() + QPoint(dx * step, dy * step);
    set_photo_shift(shift.x(), shift.y());
    viewing.commit_image_shift();
    // Only the axis moved is shown anew.
    const QPoint shown = editing.shown_photo_shift();
    editing.set_shown_photo_shift(QPoint(dx != 0 ? shift.x() : shown.x(), dy != 0 ? shift.y() : shown.y()));
    settings.save_settings();
    if (viewing.current_view_mode() == vel::view_mode::output)
        services.update_images(false);
    screens.refit_external_view();
    services.repaint_views();
    services.window_widget()->update();
}

void vel::photo_panel::reset_photo_placement()
{
    set_photo_shift(0, 0);
    editing.show_photo_shift();
    viewing.commit_image_shift();
    int x = 0;
    int y = 0;
    const QSize background = browsing.background_size();
    if (!pipeline.image_input_rotated.empty() && !background.isEmpty())
    {
        const float photo_w = pipeline.image_input_rotated.width();
        const float photo_h = pipeline.image_input_rotated.height();
        const float background_w = background.width();
        const float background_h = background.height();
        const float h = photo_h / background_h;
        const float w = photo_w / background_w;
        const float m = background_w / photo_w;
        if (h > w)
        {
            editing.set_photo_scale(w / h);
            x = static_cast<int>(background.width() / 2 - photo_w * photo_scale() * m * 0.5f);
        }
        else
        {
            editing.set_photo_scale(1.0f);
            y = static_cast<int>(background.height() / 2 - photo_h * m * 0.5f);
        }
    }
    set_photo_shift(x, y);
    editing.show_photo_shift();
    viewing.commit_image_shift();
    screens.refit_external_view();
    services.repaint_views();
    services.window_widget()->update();
}

void vel::photo_panel::follow_photo_scale(float old_scale)
{
    const float scale = editing.photo_scale();
    if (scale == old_scale)
        return;
    if (dial_photo_scale != nullptr)
        dial_photo_scale->set_value(100 * scale, false);

    // The photo's centre stays where it was on the background.
    const vel::view_image& image_result = pipeline.image_result;
    if (!browsing.background_size().isEmpty() && !image_result.empty())
    {
        const double d = static_cast<double>(browsing.background_size().width()) / image_result.width();
        const double w = image_result.width();
        const double h = image_result.height();
        const int dx = (static_cast<int>(w * old_scale * d) - static_cast<int>(w * scale * d)) / 2;
        const int dy = (static_cast<int>(h * old_scale * d) - static_cast<int>(h * scale * d)) / 2;
        set_photo_shift(editing.photo_shift().x() + dx, editing.photo_shift().y() + dy);
        viewing.commit_image_shift();
        screens.refit_external_view();
        services.repaint_views();
        services.window_widget()->update();
    }
    // The labels (and with them the stored offsets) show the moved shift.
    editing.show_photo_shift();
    settings.save_settings();
    if (viewing.current_view_mode() == vel::view_mode::output)
        services.update_images(false);
}

// ---- stepping ----

void vel::photo_panel::step_photo(bool forward)
{
    // A press while a photo still loads is never lost: it follows the load.
    if (operations.defer_photo_step(forward))
        return;
    carry_out_step(forward);
}

void vel::photo_panel::carry_out_step(bool forward)
{
    // The browser holds the step's updates, settles the step and composes
    // once at its end.
    browsing.step_photo(forward ? vel::step_direction::next : vel::step_direction::previous);
}

void vel::photo_panel::take_brought_lut_intensity()
{
    if (dial_lut == nullptr || !lut_intensity_brought)
        return;
    lut_intensity_brought = false;
    lut_intensity_changed(editing.edits().lut_dial / 1000.0f);
}

void vel::photo_panel::display_shift_scale(bool display)
{
    show_placement_headings(display && is_image_background(editing.background()));
}

// ---- lookup table ----

void vel::photo_panel::open_lut()
{
    if (operations.refuses(vel::operation_request::open_lut))
        return;
    QString folder;
    if (settings.settings.contains(vel::setting::path_lut.name()))
        folder = read_setting(settings, vel::setting::path_lut);
    else if (settings.settings.contains(vel::setting::photo_path.name()))
        folder = read_setting(settings, vel::setting::photo_path);
    else
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QLatin1Char('/');
    const QString path = zev::get_open_file_name(services.window_widget(), tr("Open Lookup Table"), folder,
                                                 tr("LUT Files (*.cube *.3dl *.zevlut)"));
    // A cancelled dialog keeps the table; removing it is the remove button's.
    if (path.isEmpty())
        return;
    luts.load_lut(path);
    services.update_images(false);
}

void vel::photo_panel::remove_lut()
{
    write_setting(settings, vel::setting::path_lut, QString(""));
    editing.set_edit(&vel::photo_edits::lut_path, QString());
    luts.use_identity_lut();
    services.update_images(false);
}

void vel::photo_panel::lut_switched()
{
    services.update_images(false);
}

void vel::photo_panel::lut_intensity_changed(float percent)
{
    if (!editing.edits().lut_enabled)
    {
        editing.set_edit(&vel::photo_edits::lut_enabled, true);
        lut_switched();
    }
    services.update_images(false);
    // The panel writes this key, not the edit values' binder: the key keeps
    // the value the dial reports, finer than the whole position the editing
    // state holds (a thousandth of it, cut), and it is written when the turn
    // is taken, which for one read back from a side file is when the step
    // that read it ends, not when the value changes.
    write_setting(settings, vel::setting::dial_lut, percent);
}

void vel::photo_panel::show_lut_position()
{
    const int position = editing.edits().lut_dial;
    if (dial_lut->value() == position)
        return;
    // The dial shows the value of the position, without reporting it; a
    // value that does not come back to the same position is set as is.
    dial_lut->set_value(position / 1000.0f, false);
    if (dial_lut->value() != position)
        dial_lut->setValue(position);
}

// ---- what the rest of the window asks ----

bool vel::photo_panel::folded() const
{
    return fold_photo != nullptr && fold_photo->is_closed();
}

void vel::photo_panel::show_placement_headings(bool shown)
{
    for (QWidget* heading : {static_cast<QWidget*>(label_heading_shift), static_cast<QWidget*>(label_heading_scale)})
        if (heading != nullptr)
            heading->setVisible(shown);
}

void vel::photo_panel::show_placement_controls(bool shown)
{
    for (QWidget* placement : photo_placement_widgets)
        if (placement != nullptr)
            placement->setVisible(shown);
}

std::vector<vel::key_binding> vel::photo_panel::key_bindings() const
{
    return {
        {QKeySequence(Qt::CTRL + Qt::Key_Left), b_photo_prev},
        {QKeySequence(Qt::CTRL + Qt::Key_Right), b_photo_next},
    };
}

void vel::photo_panel::follow_taken_values(edit_value_binder& values)
{
    // While the partner drives, the watch, the automatic save and the
    // orientation rule are its: the settings keep the user's. It wants
    // newcomers opened and nothing saved by itself.
    for (const vel::edit_member member : {vel::edit_member(&vel::photo_edits::detect_newcomer),
                                          vel::edit_member(&vel::photo_edits::auto_save),
                                          vel::edit_member(&vel::photo_edits::ignore_orientation)})
        values.keep_setting_while(member, [] { return in_remote_mode(); });
    if (in_remote_mode())
    {
        editing.set_edit(&vel::photo_edits::detect_newcomer, true);
        editing.set_edit(&vel::photo_edits::auto_save, false);
    }
    // The switch read back from a side file is taken as its click: the
    // photo recomposes.
    values.after_taking(&vel::photo_edits::lut_enabled, vel::taken_from::side_file,
                        [this](float) { lut_switched(); });
    // The intensity restored is the dial's as turned; one read back from a
    // side file the dial takes as turned when the step that read it ends
    // (carry_out_step).
    values.after_taking(&vel::photo_edits::lut_dial, vel::taken_from::settings,
                        [this](float) { lut_intensity_brought = false; });
}

void vel::photo_panel::untick_detect_newcomer()
{
    if (cb_detect_newcomer != nullptr)
        editing.set_edit(&vel::photo_edits::detect_newcomer, false);
}

void vel::photo_panel::clear_lut_field()
{
    if (le_lut_file != nullptr)
        editing.set_edit(&vel::photo_edits::lut_path, QString());
}

void vel::photo_panel::switch_lut_on()
{
    if (editing.edits().lut_enabled)
        return;
    editing.set_edit(&vel::photo_edits::lut_enabled, true);
    lut_switched();
}
