// The background panel: what the subject is put on (transparent, white,
// black or a loaded image), the background image with its folder stepping,
// blur and tinting, and the intensity of the AI shadow. Switching between a
// plain backdrop and the image also switches the photo panel's placement
// controls and the save panel's framing options, and in the composite view
// carries the visible spot over between photo and background pixels.
#include "src/window/main_window.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QIntValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "src/views/zev_graphics_view.h"
#include "src/settings/settings_keys.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/lineedit.h"
#include "toolkit/widgets/radio.h"
#include "toolkit/widgets/widget_fold.h"

namespace
{
const zev::pixel_argb icon_normal{0xff818885u};  // rgb(129,136,133)
const zev::pixel_argb icon_hover{0xfff0f0f0u};   // rgb(240,240,240)

zev::lineedit* value_field(QWidget* tip_source)
{
    auto* field = new zev::lineedit(QStringLiteral("0"));
    field->setValidator(new QIntValidator(0, 100, field));
    // Typing needs a click first, so that the window's keys keep working.
    field->setFocusPolicy(Qt::ClickFocus);
    if (tip_source != nullptr)
        field->setToolTip(tip_source->toolTip());
    return field;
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
}  // namespace

void MainWindow::add_background_cell(QVBoxLayout* column)
{
    fold_background = add_section(column, tr("Background and Shadow"), QStringLiteral("fold_background"), false);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 0, 15, 10);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(5, 1);
    grid->setRowStretch(1, 1);

    background_type_group = new QButtonGroup(this);
    background_type_group->setExclusive(true);
    const struct
    {
        zev::button_dark* MainWindow::*button;
        const char* icon;
        const char* tip;
    } types[] = {
        {&MainWindow::b_background_transparent, ":/images/button_bg_transparent.png",
         QT_TR_NOOP("Set background to transparent")},
        {&MainWindow::b_background_white, ":/images/button_bg_white.png", QT_TR_NOOP("Set background to white")},
        {&MainWindow::b_background_black, ":/images/button_bg_black.png", QT_TR_NOOP("Set background to black")},
        {&MainWindow::b_background_image, ":/images/button_bg_image.png",
         QT_TR_NOOP("Set background to loaded image")},
    };
    for (int type = 0; type < 4; ++type)
    {
        auto* button = new zev::button_dark;
        button->setFixedSize(23, 22);
        button->set_icon_keep_colors(QLatin1String(types[type].icon), -1, -1, icon_hover, icon_normal);
        button->set_state_styles(true, true, false, true);
        button->setCheckable(true);
        button->setToolTip(tr(types[type].tip));
        background_type_group->addButton(button, type);
        connect(button, &QAbstractButton::clicked, this, [this, type] { select_background_type(type); });
        this->*types[type].button = button;
        grid->addWidget(button, 0, type);
    }
    b_background_transparent->setChecked(true);
    b_background_image->hide();

    zev::button_dark* open = make_tool_button(QStringLiteral(":/images/icon_open.png"));
    open->setToolTip(tr("Load background image"));
    connect(open, &QAbstractButton::clicked, this, [this] { open_background(); });
    grid->addWidget(open, 0, 4);
    auto* path = new zev::lineedit;
    path->setReadOnly(true);
    path->setFocusPolicy(Qt::ClickFocus);
    path->setFixedHeight(22);
    le_background_file = path;
    grid->addWidget(le_background_file, 0, 5);
    zev::button_dark* previous = make_tool_button(QStringLiteral(":/images/icon_arrow_left.png"));
    previous->setToolTip(tr("Load previous background (alphabetically)"));
    connect(previous, &QAbstractButton::clicked, this, [this] {
        background_prev();
        b_background_image->click();
    });
    grid->addWidget(previous, 0, 6);
    zev::button_dark* next = make_tool_button(QStringLiteral(":/images/icon_arrow_right.png"));
    next->setToolTip(tr("Load next background (alphabetically)"));
    connect(next, &QAbstractButton::clicked, this, [this] {
        background_next();
        b_background_image->click();
    });
    grid->addWidget(next, 0, 7);

    auto* values = new QGridLayout;
    values->setContentsMargins(0, 10, 0, 0);

    values->addWidget(new zev::label(tr("Blur: ")), 0, 0);
    fader_background_blur = new zev::fader_normal(0, 100, 5, false, false);
    fader_background_blur->setToolTip(tr("Blur the background image"));
    le_background_blur = value_field(fader_background_blur);
    le_background_blur->setFixedSize(30, 20);
    // The field shows the value the fader starts with.
    le_background_blur->setText(QStringLiteral("5"));
    values->addWidget(fader_background_blur, 0, 1, Qt::AlignLeft);
    values->addWidget(le_background_blur, 0, 2);

    values->addWidget(new zev::label(tr("Tinting: ")), 1, 0);
    fader_tinting = new zev::fader_normal(0, 100, 0, false, false);
    fader_tinting->setToolTip(tr("Changes the foreground color based on the colors in the background."));
    le_tinting = value_field(fader_tinting);
    le_tinting->setFixedSize(30, 20);
    values->addWidget(fader_tinting, 1, 1, Qt::AlignLeft);
    values->addWidget(le_tinting, 1, 2);

    values->addWidget(new zev::label(tr("Shadow Intensity:")), 2, 0);
    fader_shadow_strength = new zev::fader_normal(0, 100, 88, false, false);
    le_shadow_strength = value_field(nullptr);
    le_shadow_strength->setText(QStringLiteral("88"));
    le_shadow_strength->setFixedWidth(30);
    values->addWidget(fader_shadow_strength, 2, 1);
    values->addWidget(le_shadow_strength, 2, 2);
    grid->addLayout(values, 1, 0, 1, 8, Qt::AlignLeft);

    // Blur and tinting recompose when the slider is let go; the shadow
    // recomposes at every step, through its field.
    const auto recompose = [this](float) {
        state_changed = true;
        update_images(false);
    };
    for (auto [fader, field] : {std::pair{fader_background_blur, le_background_blur}, std::pair{fader_tinting, le_tinting}})
    {
        QLineEdit* shown = field;
        fader->value_callback = [this, shown](float value) {
            state_changed = true;
            shown->setText(QString::number(value, 'g', 6));
        };
        fader->left_release_callback = recompose;
    }
    fader_shadow_strength->value_callback = [this](float value) {
        state_changed = true;
        le_shadow_strength->setText(QString::number(static_cast<int>(value)));
        store_setting(QStringLiteral("shadow_strength"), static_cast<int>(value));
    };
    connect(le_shadow_strength, &QLineEdit::textChanged, this, [this] {
        state_changed = true;
        update_images(false);
    });

    widgets_enabled_image_background = {le_tinting, fader_tinting};

    bind_setting(
        QStringLiteral("background_type"),
        [this] { return QVariant(view_main != nullptr ? int(view_main->background_mode) : 0); },
        [this](const QVariant& stored) {
            const int value = stored.toInt();
            const int type = value >= 0 && value <= 2 ? value : 3;
            // The panel follows once the last run's background is back
            // (select_stored_background_type): an image type needs it.
            if (view_main != nullptr)
                view_main->background_mode = static_cast<std::uint8_t>(type);
            background_type_button(type)->setChecked(true);
        });
    // The background the path field shows, which it does only once read.
    bind_setting(
        QStringLiteral("settings_file_last_background"), [this] { return vel::remembered_path(background_field_text()); },
        nullptr);
    bind_setting(
        QStringLiteral("shadow_strength"), [this] { return QVariant(static_cast<int>(fader_shadow_strength->get_value())); },
        [this](const QVariant& stored) {
            fader_shadow_strength->set_value(stored.toFloat(), false);
            le_shadow_strength->setText(QString::number(static_cast<int>(fader_shadow_strength->get_value())));
        });

    fold_background->set_content_layout(grid);
}

QSize MainWindow::background_size() const
{
    if (!image_background.empty())
        return image_background.size();
    if (!image_background_loaded.empty())
        return image_background_loaded.size();
    return QSize();
}

zev::button_dark* MainWindow::background_type_button(int type) const
{
    switch (type)
    {
    case 0: return b_background_transparent;
    case 1: return b_background_white;
    case 2: return b_background_black;
    default: return b_background_image;
    }
}

void MainWindow::snapshot_background_controls(vel::pipeline_controls& controls) const
{
    if (fader_background_blur == nullptr)
        return;
    controls.background_blur = fader_background_blur->value();
    controls.tint_value = fader_tinting->get_value();
    controls.background_image_button = b_background_image->isChecked();
    controls.shadow_strength = vel::whole_number(le_shadow_strength->text());
    controls.output.background_path = le_background_file->text();
}

void MainWindow::show_plain_background_controls()
{
    photo.show_placement_controls(false);
    set_visible(widgets_plain_background, true);
    set_visible(widgets_image_background, false);
    set_enabled(widgets_enabled_image_background, false);
    set_enabled(widgets_enabled_plain_background, true);
}

void MainWindow::select_stored_background_type()
{
    if (view_main != nullptr)
        select_background_type(view_main->background_mode);
}

void MainWindow::select_background_type(int type)
{
    if (view_main == nullptr)
        return;
    const int old_type = view_main->background_mode;
    const QSize background = background_size();
    const bool photo_and_background = !image_input_rotated.empty() && !background.isEmpty();
    // Background pixels per photo pixel in the composite view.
    const auto photo_to_background = [this, background] {
        return static_cast<float>(background.width()) * photo.photo_scale() / static_cast<float>(image_input_rotated.width());
    };
    // The spot under the viewport's centre, where centerOn puts the carried
    // spot back, so that switching back and forth does not drift.
    const QPointF view_middle =
        view_main->mapToScene(QPoint(view_main->viewport()->width() / 2, view_main->viewport()->height() / 2));
    const double zoom = view_main->transform().m11();

    if (type == 3)
    {
        if (background.isEmpty())
        {
            // Nothing to show: the type stays what it was, and never an
            // image type without an image.
            if (old_type == 3)
                select_background_type(0);
            else
                background_type_button(old_type)->setChecked(true);
            return;
        }
        background_type_button(3)->setChecked(true);
        if (old_type != 3)
            state_changed = true;
        photo.show_placement_controls(true);
        set_visible(widgets_plain_background, false);
        set_visible(widgets_image_background, true);
        set_enabled(widgets_enabled_image_background, true);
        set_enabled(widgets_enabled_plain_background, false);
        // The user's choice of an image background frames the output at the
        // background's size. A folder-wide save keeps the output options it
        // began with, whatever backgrounds its photos' side files bring, so
        // that the photos after one with an image background are framed
        // like those before it.
        if (rb_output_keep_size != nullptr && outputs.folder_run_start.isEmpty() &&
            (rb_output_keep_motive->isChecked() || rb_output_keep_motive_px->isChecked() ||
             rb_output_keep_motive_percent->isChecked() || rb_output_size_px->isChecked() ||
             rb_output_size_percent->isChecked() || rb_output_only_center->isChecked()))
            rb_output_keep_size->setChecked(true);
        if (view_mode == vel::view_mode::composite && old_type != 3 && photo_and_background)
        {
            const float f = photo_to_background();
            const QPointF centre = view_middle * f + QPointF(photo.photo_shift());
            set_zoom(static_cast<float>(zoom / f * 100));
            view_main->setSceneRect(0, 0, background.width(), background.height());
            view_main->centerOn(centre);
            QTimer::singleShot(0, b_background_image, &QAbstractButton::click);
        }
    }
    else
    {
        background_type_button(type)->setChecked(true);
        if (old_type != type)
            state_changed = true;
        repaint_main_view();
        photo.show_placement_controls(false);
        set_visible(widgets_plain_background, true);
        set_visible(widgets_image_background, false);
        set_enabled(widgets_enabled_image_background, false);
        set_enabled(widgets_enabled_plain_background, true);
        if (view_mode == vel::view_mode::composite && old_type == 3 && photo_and_background)
        {
            const float f = photo_to_background();
            const QPointF centre = (view_middle - QPointF(photo.photo_shift())) / f;
            set_zoom(static_cast<float>(zoom * f * 100));
            view_main->setSceneRect(0, 0, image_input_rotated.width(), image_input_rotated.height());
            view_main->centerOn(centre);
        }
    }
    view_main->background_mode = static_cast<std::uint8_t>(type);
    // The placement headings follow the photo panel's fold too.
    if (type == 3)
        display_shift_scale(!photo.folded());
    fit_views(false);
    refit_external_view();
    update_keep_size_label();
    update_images(false);
    refit_external_view();
    repaint_views();
    update();
}

void MainWindow::hide_photo_placement_controls()
{
    photo.show_placement_controls(false);
    if (b_background_image != nullptr)
    {
        b_background_image->hide();
        b_background_transparent->setChecked(true);
    }
}
