// The mask panel's lower rows: the tools for manual mask markings with their
// clipboard, and the brush smoothness, the stain removers, the mask enlarge
// and the mask blur.
//
// The faders stand on a decimal logarithm: position p is the size
// 10^(p/1000) (the smoothness 10^(p/1000) - 1.26). Both directions round, so
// that a typed size comes back as typed after a restart.
#include "src/window/mask_panel.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <QButtonGroup>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>

#include "src/pipeline/editing_state.h"
#include "src/document/window_services.h"
#include "src/settings/settings_keeper.h"
#include "src/window/ai_requester.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keys.h"
#include "src/window/edit_mirrors.h"
#include "src/window/edit_value_binder.h"
#include "src/pipeline/pipeline_controls.h"
#include "src/views/tool_controls.h"
#include "src/window/panel_blocks.h"
#include "toolkit/core/number_text.h"
#include "src/window/mask_amounts.h"
#include "src/views/zev_graphics_view.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/lineedit.h"

namespace
{
const zev::pixel_argb mask_icon_normal{0xff818885u};  // rgb(129,136,133)
const zev::pixel_argb mask_icon_hover{0xfff0f0f0u};   // rgb(240,240,240)
constexpr float smoothness_offset = 1.26f;

zev::button_dark* icon_button(const QString& tooltip, QWidget* parent)
{
    auto* button = new zev::button_dark(parent);
    button->setFixedSize(23, 22);
    button->setToolTip(tooltip);
    return button;
}

zev::lineedit* number_field(QValidator* validator, QWidget* parent)
{
    auto* field = new zev::lineedit(QStringLiteral("0"), parent);
    field->setFixedWidth(30);
    validator->setParent(field);
    field->setValidator(validator);
    return field;
}
}  // namespace

namespace vel
{
int size_position(int size)
{
    if (size <= 0)
        return 0;
    // Position 0 stands for no size, so a size of 1 takes the next one. The
    // estimate lies at most a step above the answer: walk down while the
    // position before still shows the size, then up until it is shown.
    int position = std::max(1, static_cast<int>(std::ceil(1000.0 * std::log10(double(size)))));
    while (position > 1 && position_size(float(position - 1), size) >= size)
        --position;
    while (position_size(float(position), size) < size)
        ++position;
    return position;
}

int position_size(float position, int cap)
{
    if (position == 0)
        return 0;
    return std::min(cap, static_cast<int>(std::pow(10.0, double(position) / 1000.0)));
}

QString smoothness_text(float position)
{
    if (position == 0)
        return QStringLiteral("0");
    const double pixels = std::clamp(std::pow(10.0, double(position) / 1000.0) - smoothness_offset, 0.0, 100.0);
    QString text = QString::number(pixels, 'f', 2).left(3);
    if (text.size() == 3 && text.at(2) == QLatin1Char('.'))
        text.chop(1);
    return text;
}

int smoothness_position(float pixels)
{
    constexpr int lowest = 100;
    constexpr int highest = 2010;
    const auto shown = [](int position) { return zev::read_field_number(smoothness_text(float(position))).value_or(0); };
    // What the field can show of the typed amount: it keeps three characters.
    const double wanted = std::min(double(pixels), 100.0);
    const double estimate = std::floor(1000.0 * std::log10(std::max(0.0, wanted) + smoothness_offset)) - 2;
    int position = static_cast<int>(std::clamp(std::isfinite(estimate) ? estimate : double(lowest), double(lowest), double(highest)));
    // The typed number comes as a float: a hair below it still shows it.
    const double tolerance = 1e-4;
    while (position > lowest && shown(position - 1) >= wanted - tolerance)
        --position;
    while (position < highest && shown(position) < wanted - tolerance)
        ++position;
    return position;
}

float smoothness_pixels(const QString& text)
{
    return static_cast<float>(zev::read_field_number(text).value_or(0.0));
}
}  // namespace vel

void vel::mask_panel::add_tool_rows(QGridLayout* grid, QWidget* area)
{
    add_tool_buttons(grid, area);
    add_size_block(grid, area);
    bind_tool_values();
    connect_tool_handlers();
    bind_smoothness_setting();
}

// Row 5: the tools, and the buttons of the markings.
void vel::mask_panel::add_tool_buttons(QGridLayout* grid, QWidget* area)
{
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(4);

    button_brush_black = icon_button(tr("Mark parts of the mask as fully transparent. Zoom the viewport for "
                                        "coarser/finer detailed masking.\nHotkey: 1"), area);
    button_brush_black->set_icon_keep_colors(QStringLiteral(":/images/icon_brush_black.png"), -1, -1, mask_icon_hover,
                                             mask_icon_normal);
    button_brush_white = icon_button(tr("Mark parts of the mask as fully opaque. Zoom the viewport for "
                                        "coarser/finer detailed masking.\nHotkey: 2"), area);
    button_brush_white->set_icon_keep_colors(QStringLiteral(":/images/icon_brush_white.png"), -1, -1, mask_icon_hover,
                                             mask_icon_normal);
    button_eraser =
        icon_button(tr("Erase manual mask markings. Zoom the viewport for coarser/finer detailed erasing.\nHotkey: 3"), area);
    button_eraser->set_icon(QStringLiteral(":/images/icon_brush_eraser.png"), -1, -1, mask_icon_hover,
                            mask_icon_normal);

    const QString polygon_modes =
        QStringLiteral("One point fills the area it lies in, two points draw a rectangle, three or more points draw "
                       "a polygon.\nRight-click a point to remove it; Enter finishes the polygon.\nHotkey: %1");
    button_polygon_black = make_tool_button(QStringLiteral(":/images/icon_polygon_white.png"), area);
    button_polygon_black->set_icon(QStringLiteral(":/images/icon_polygon_white.png"), -1, -1,
                                   zev::pixel_argb{0xff505050u}, zev::pixel_argb{0xff000000u});
    button_polygon_black->set_image_name(QStringLiteral("header"));
    button_polygon_black->setToolTip(QStringLiteral("Black polygon mode: marks the enclosed area as fully "
                                                    "transparent.\n") +
                                     polygon_modes.arg(4));
    button_polygon_white = make_tool_button(QStringLiteral(":/images/icon_polygon_white.png"), area);
    button_polygon_white->setToolTip(QStringLiteral("White polygon mode: marks the enclosed area as fully "
                                                    "opaque.\n") +
                                     polygon_modes.arg(5));

    b_copy_markings = icon_button(tr("Copy manual mask markings"), area);
    b_copy_markings->set_icon(QStringLiteral(":/images/icon_copy.png"), -1, -1, mask_icon_hover, mask_icon_normal);
    b_paste_markings = icon_button(tr("Paste manual mask markings"), area);
    b_paste_markings->set_icon(QStringLiteral(":/images/icon_paste.png"), -1, -1, mask_icon_hover, mask_icon_normal);
    b_highlight_markings = icon_button(tr("Highlight manual mask markings"), area);
    b_highlight_markings->set_icon(QStringLiteral(":/images/mask_active.png"), -1, -1, mask_icon_hover,
                                   mask_icon_normal);
    b_highlight_markings->set_checked_icon_keep_colors(QStringLiteral(":/images/mask_inactive.png"), -1, -1,
                                                       mask_icon_hover, mask_icon_normal);
    b_highlight_markings->set_state_styles(zev::button_dark::state_style::pressed_border);
    b_highlight_markings->setCheckable(true);
    b_highlight_markings->setChecked(true);
    b_clear_markings = icon_button(tr("Clear manual mask markings"), area);
    b_clear_markings->set_icon(QStringLiteral(":/images/icon_undo.png"), -1, -1, mask_icon_hover, mask_icon_normal);

    brush_group = new QButtonGroup(services.window_widget());
    brush_group->setExclusive(false);
    int id = static_cast<int>(vel::mask_tool::black_brush);
    for (zev::button_dark* tool :
         {button_brush_black, button_brush_white, button_eraser, button_polygon_black, button_polygon_white})
    {
        tool->setCheckable(true);
        brush_group->addButton(tool, id++);
        tools->addWidget(tool);
    }
    show_tool(editing.mask_tool());
    for (zev::button_dark* button : {b_copy_markings, b_paste_markings, b_highlight_markings, b_clear_markings})
        tools->addWidget(button);
    tools->addStretch();
    grid->addLayout(tools, 5, 0, 1, 7);
}

// Row 7: smoothness, stains, enlarge and blur.
void vel::mask_panel::add_size_block(QGridLayout* grid, QWidget* area)
{
    auto* block = new QGridLayout;
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(2);

    add_smoothness_row(block, area);

    const QString stain_tip =
        tr("Masks small groups of pixels to be fully transparent or opaque depending on whether they are inside or "
           "outside the subject. Pixel groups up to this size will be removed.");
    fader_stain_remover = new zev::fader_medium(0, 3000, 0, false, area);
    le_stain_remover = number_field(new QIntValidator(0, 999), area);
    fader_hole_remover = new zev::fader_medium(0, 3000, 0, false, area);
    le_hole_remover = number_field(new QIntValidator(0, 999), area);
    const QString enlarge_tip = tr("Increases the size of the mask / transparent areas. Can be used to remove "
                                   "unwanted artifacts at the edges.");
    fader_mask_enlarge = new zev::fader_medium(0, 2000, 0, false, area);
    le_mask_enlarge = number_field(new QIntValidator(0, 100), area);
    const QString blur_tip = tr("Blurs the mask. Can be used to smooth sharp edges.");
    fader_mask_blur = new zev::fader_medium(0, 2000, 0, false, area);
    le_mask_blur = number_field(new QIntValidator(0, 100), area);
    for (auto [fader, field, tip] : {std::tuple{fader_stain_remover, le_stain_remover, stain_tip},
                                     std::tuple{fader_hole_remover, le_hole_remover, stain_tip},
                                     std::tuple{fader_mask_enlarge, le_mask_enlarge, enlarge_tip},
                                     std::tuple{fader_mask_blur, le_mask_blur, blur_tip}})
    {
        fader->setToolTip(tip);
        field->setToolTip(tip);
    }

    b_show_stain_remover = new zev::button_dark(area);
    b_show_stain_remover->set_icon_keep_colors(QStringLiteral(":/images/icon_stain_on.png"), -1, -1, mask_icon_hover,
                                               mask_icon_normal);
    b_show_stain_remover->set_checked_icon(QStringLiteral(":/images/icon_stain_off.png"), -1, -1, mask_icon_hover,
                                           mask_icon_normal);
    b_show_stain_remover->set_state_styles(zev::button_dark::state_style::pressed_border);
    b_show_stain_remover->setCheckable(true);
    b_show_stain_remover->setChecked(true);
    b_show_stain_remover->setFixedSize(23, 22);

    mask_blur_alt = new zev::checkbox(tr("In"), area);
    mask_blur_alt->setToolTip(tr("Activates the alternate blur mode which only blurs towards opaque areas.\nUseful "
                                 "to smooth out the edge without making fully transparent pixels semi transparent "
                                 "again."));

    block->addWidget(new zev::label(tr("Dust remover:"), area), 1, 0);
    block->addWidget(fader_stain_remover, 1, 1);
    block->addWidget(le_stain_remover, 1, 2);
    block->addWidget(b_show_stain_remover, 1, 3);
    block->addWidget(new zev::label(tr("Hole remover:"), area), 2, 0);
    block->addWidget(fader_hole_remover, 2, 1);
    block->addWidget(le_hole_remover, 2, 2);
    block->addWidget(new zev::label(tr("Mask enlarge:"), area), 3, 0);
    block->addWidget(fader_mask_enlarge, 3, 1);
    block->addWidget(le_mask_enlarge, 3, 2);
    block->addWidget(new zev::label(tr("Mask blur:"), area), 4, 0);
    block->addWidget(fader_mask_blur, 4, 1);
    block->addWidget(le_mask_blur, 4, 2);
    block->addWidget(mask_blur_alt, 4, 3);
    grid->addLayout(block, 7, 0, 1, 7);
}

// The brush smoothness: its label, fader and field, in the block's first row.
void vel::mask_panel::add_smoothness_row(QGridLayout* block, QWidget* area)
{
    const QString smoothness_tip =
        tr("Makes the brush fade more smoothly. The value is in pixel width from edge.\nIf the pen and the label "
           "here are colored red, the pen is too small to draw the desired smoothness.\nZoom out to draw with a "
           "bigger pen that can have such a big smoothness.");
    label_brush_smoothness = new zev::label(tr("Brush smoothness:"), area);
    // Built with the style the main view's paints give it: the window's
    // first paint shows it so, and the view's paint within it changes
    // nothing that would need a second round of painting (which, under X,
    // waits for the server to take the first one).
    label_brush_smoothness->setStyleSheet(vel::smoothness_label_style());
    // Both show the editing state's smoothness from the start.
    fader_brush_smoothness =
        new zev::fader_medium(100, 2010, editing.brush_smoothness_position(), false, area);
    le_brush_smoothness = new zev::lineedit(QString::number(editing.brush_smoothness()), area);
    le_brush_smoothness->setFixedWidth(30);
    le_brush_smoothness->setValidator(new QDoubleValidator(0, 100, 2, le_brush_smoothness));
    // Both show the editing state; the field's typed number is the smoothness.
    QObject::connect(&editing, &vel::editing_state::brush_smoothness_position_changed, fader_brush_smoothness,
                     [this](int position) { fader_brush_smoothness->set_value(float(position), false); });
    QObject::connect(&editing, &vel::editing_state::brush_smoothness_changed, le_brush_smoothness,
                     [this] { show_smoothness_field(); });
    QObject::connect(le_brush_smoothness, &QLineEdit::textEdited, &editing,
                     [this](const QString& text) { editing.set_brush_smoothness(vel::smoothness_pixels(text)); });
    for (QWidget* widget : {static_cast<QWidget*>(label_brush_smoothness), static_cast<QWidget*>(fader_brush_smoothness),
                            static_cast<QWidget*>(le_brush_smoothness)})
        widget->setToolTip(smoothness_tip);
    block->addWidget(label_brush_smoothness, 0, 0);
    block->addWidget(fader_brush_smoothness, 0, 1);
    block->addWidget(le_brush_smoothness, 0, 2);
}

// The faders, their fields and the switches show the editing state, and
// write it on the user's hand only (a fader's reported move, a typed size, a
// click), before any handler of theirs runs.
void vel::mask_panel::bind_tool_values()
{
    using edits = vel::photo_edits;
    for (const size_row& row : size_rows())
    {
        row.fader->setValue(editing.edits().*row.position);
        row.fader->last_position = row.fader->value();
        vel::show_position(row.fader, editing, row.position);
        vel::bind_field(row.field, editing, row.size);
    }
    vel::bind_tick(mask_blur_alt, editing, &edits::mask_blur_inward);
    vel::bind_tick(b_highlight_markings, editing, &edits::edits_highlighted, true);
    vel::bind_tick(b_show_stain_remover, editing, &edits::stains_highlighted, true);
}

void vel::mask_panel::connect_tool_handlers()
{
    using edits = vel::photo_edits;
    for (QAbstractButton* tool : {button_brush_black, button_brush_white, button_eraser})
        QObject::connect(tool, &QAbstractButton::clicked, services.window_widget(),
                         [this, tool] { on_tool_clicked(tool); });
    for (QAbstractButton* tool : {button_polygon_black, button_polygon_white})
        QObject::connect(tool, &QAbstractButton::clicked, services.window_widget(),
                         [this, tool] { on_polygon_tool_clicked(tool); });
    // The tool buttons (the manipulations panel's modes among them) show the
    // editing state's tool whoever chose it.
    QObject::connect(&editing, &vel::editing_state::mask_tool_changed, services.window_widget(),
                     [this](vel::mask_tool tool) { show_tool(tool); });
    QObject::connect(b_copy_markings, &QAbstractButton::clicked, services.window_widget(), [this] { copy_markings(); });
    QObject::connect(b_paste_markings, &QAbstractButton::clicked, services.window_widget(), [this] { paste_markings(); });
    QObject::connect(b_highlight_markings, &QAbstractButton::clicked, services.window_widget(),
                     [this] { services.update_images(false); });
    QObject::connect(b_clear_markings, &QAbstractButton::clicked, services.window_widget(),
                     [this] { clear_markings(); });

    fader_brush_smoothness->value_callback = [this](float position) {
        editing.set_brush_smoothness_position(fader_brush_smoothness->value());
        on_smoothness_changed(position);
    };
    QObject::connect(le_brush_smoothness, &QLineEdit::textEdited, services.window_widget(),
            [this](const QString& text) { on_smoothness_typed(text); });
    for (const size_row& row : size_rows())
    {
        QObject::connect(row.field, &QLineEdit::textEdited, services.window_widget(),
                [this, row](const QString& text) { on_size_typed(row, text); });
        // The blur's fader has handlers of its own (below).
        if (row.fader == fader_mask_blur)
            continue;
        // The fader's report: the user's move, or a size typed or restored.
        row.fader->value_callback = [this, row](float position) {
            editing.set_edit(row.position, row.fader->value());
            on_size_changed(row.field, row.size, row.cap, position);
        };
    }
    // The blur follows a drag at once, in the fast mode, and in full where
    // it rests: a position the user, a typed size or a restore gave it.
    QObject::connect(fader_mask_blur, &QSlider::sliderMoved, services.window_widget(), [this](int position) {
        editing.set_edit(&edits::mask_blur, position);
        on_blur_moved(position);
    });
    fader_mask_blur->value_callback = [this](float) { editing.set_edit(&edits::mask_blur, fader_mask_blur->value()); };
    vel::follow_edit(editing, &edits::mask_blur, services.window_widget(), [this](int) { on_blur_changed(); });
    QObject::connect(fader_mask_blur, &QSlider::sliderReleased, services.window_widget(), [this] { on_blur_changed(); });

    QObject::connect(mask_blur_alt, &QCheckBox::clicked, services.window_widget(),
                     [this] { services.update_images(false); });
    QObject::connect(b_show_stain_remover, &QAbstractButton::clicked, services.window_widget(),
                     [this] { services.update_images(false); });
}

void vel::mask_panel::bind_smoothness_setting()
{
    settings.bind_setting(
        setting::brush_smoothness.name(),
        [this] { return QVariant(editing.brush_smoothness_position()); },
        [this](const QVariant& value) {
            // Taken as the fader takes a value handed to it; the field shows
            // the smoothness of where the fader stands.
            if (const std::optional<zev::linear_fader_move> move =
                    zev::linear_fader_taking(value.toFloat(), editing.brush_smoothness_position(),
                                             static_cast<int>(setting::brush_smoothness.row().minimum),
                                             static_cast<int>(setting::brush_smoothness.row().maximum)))
                editing.set_brush_smoothness_position(move->position);
            editing.set_brush_smoothness(
                vel::smoothness_pixels(vel::smoothness_text(float(editing.brush_smoothness_position()))));
        });
}

// ---- tools ----

void vel::mask_panel::on_tool_clicked(QAbstractButton* clicked)
{
    // The group is not exclusive: at most one tool (or mode) stays checked,
    // and clicking the checked one leaves none.
    editing.set_mask_tool(clicked->isChecked() ? static_cast<vel::mask_tool>(brush_group->id(clicked))
                                               : vel::mask_tool::none);
    // A click that left the tool as it was (none held, a button checked by
    // code) shows it too.
    show_tool(editing.mask_tool());
    services.repaint_main_view();
}

void vel::mask_panel::show_tool(vel::mask_tool tool)
{
    if (brush_group == nullptr)
        return;
    // The checked button of an exclusive group unchecks only while the group
    // is not; its exclusiveness is kept.
    const bool exclusive = brush_group->exclusive();
    brush_group->setExclusive(false);
    for (QAbstractButton* button : brush_group->buttons())
    {
        const bool checked = brush_group->id(button) == static_cast<int>(tool);
        if (button->isChecked() != checked)
            button->setChecked(checked);
    }
    brush_group->setExclusive(exclusive);
}

void vel::mask_panel::on_polygon_tool_clicked(QAbstractButton* clicked)
{
    pipeline.document.clear_polygon_selection();
    on_tool_clicked(clicked);
}

void vel::mask_panel::copy_markings()
{
    image_mask_brush_clipboard = pipeline.document.brush();
    polygons_clipboard = pipeline.document.polygons().polygons();
}

void vel::mask_panel::paste_markings()
{
    vel::mask_pipeline& images = pipeline;
    // Nothing copied yet (a copy of a photo always holds its brush plane):
    // the photo's own markings stay, and nothing is marked unsaved.
    if (image_mask_brush_clipboard.empty() && polygons_clipboard.empty())
        return;
    // Composed once, as the document announces it.
    const vel::photo_document::one_change pasted(images.document);
    images.document.replace_polygons(polygons_clipboard);
    if (!image_mask_brush_clipboard.empty() && !images.image_input_rotated.empty())
    {
        const int width = images.image_input_rotated.width();
        const int height = images.image_input_rotated.height();
        if (image_mask_brush_clipboard.width() == width && image_mask_brush_clipboard.height() == height)
            images.document.replace_brush(image_mask_brush_clipboard);
        else
            images.document.replace_brush(image_mask_brush_clipboard.scaled_bilinear(width, height));
    }
}

void vel::mask_panel::clear_markings()
{
    vel::mask_pipeline& images = pipeline;
    // Composed once, as the document announces it.
    const vel::photo_document::one_change cleared_markings(images.document);
    if (!images.image_input_rotated.empty())
    {
        vel::plane cleared(images.image_input_rotated.width(), images.image_input_rotated.height());
        cleared.fill(zev::pixel_w{{vel::plane_untouched}});
        images.document.replace_brush(std::move(cleared));
    }
    else
    {
        images.document.replace_brush(vel::plane());
    }
    // The strokes and the polygons are the brush's: no control value changed.
    images.document.replace_polygons({});
}

// ---- smoothness, stains, enlarge and blur ----

void vel::mask_panel::on_smoothness_changed(float position)
{
    if (le_brush_smoothness == nullptr || le_brush_smoothness != field_being_typed)
        editing.set_brush_smoothness(vel::smoothness_pixels(vel::smoothness_text(position)));
    write_setting(settings, setting::brush_smoothness, static_cast<int>(std::lround(position)));
}

void vel::mask_panel::show_smoothness_field()
{
    const float pixels = editing.brush_smoothness();
    // A number being typed stays as typed.
    if (vel::smoothness_pixels(le_brush_smoothness->text()) == pixels)
        return;
    const QString of_fader = vel::smoothness_text(float(editing.brush_smoothness_position()));
    le_brush_smoothness->setText(vel::smoothness_pixels(of_fader) == pixels ? of_fader : QString::number(pixels));
}

void vel::mask_panel::on_smoothness_typed(const QString& text)
{
    const std::optional<double> pixels = zev::read_field_number(text);
    if (!pixels)
        return;
    editing.set_brush_smoothness_position(vel::smoothness_position(static_cast<float>(*pixels)));
    services.update_images(false);
}

void vel::mask_panel::on_size_changed(zev::lineedit* field, std::optional<int> photo_edits::*size, int cap,
                                      float position)
{
    if (!field->hasFocus() && field != field_being_typed)
        editing.set_edit(size, vel::position_size(position, cap));
    services.update_images(false);
}

void vel::mask_panel::on_size_typed(const size_row& row, const QString& text)
{
    const std::optional<int> typed = zev::read_field_whole_number(text);
    if (!typed)
        return;
    // Only a move, to a whole position in the row's range.
    const auto [minimum, maximum] = vel::edit_range(row.position);
    const std::optional<zev::linear_fader_move> move =
        zev::linear_fader_taking(static_cast<float>(vel::size_position(std::min(*typed, row.cap))),
                                 editing.edits().*row.position, static_cast<int>(minimum), static_cast<int>(maximum));
    if (!move)
        return;
    // The typed field keeps its text; the blur follows its position
    // (on_blur_changed), the others as their fader's report.
    field_being_typed = row.field;
    editing.set_edit(row.position, move->position);
    if (row.position != &vel::photo_edits::mask_blur)
        on_size_changed(row.field, row.size, row.cap, move->reported);
    field_being_typed = nullptr;
}

void vel::mask_panel::on_blur_moved(int position)
{
    if (!le_mask_blur->hasFocus() && le_mask_blur != field_being_typed)
        editing.set_edit(&vel::photo_edits::mask_blur_field, vel::position_size(float(position), 100));
    services.update_images(true);
}

void vel::mask_panel::on_blur_changed()
{
    if (fader_mask_blur->isSliderDown())
        return;
    const int position = editing.edits().mask_blur;
    if (!le_mask_blur->hasFocus() && le_mask_blur != field_being_typed)
        editing.set_edit(&vel::photo_edits::mask_blur_field, vel::position_size(float(position), 100));
    services.update_images(false);
}

std::vector<vel::key_binding> vel::mask_panel::key_bindings() const
{
    return {
        {QKeySequence(QKeySequence::Copy), b_copy_markings},
        {QKeySequence(QKeySequence::Paste), b_paste_markings},
        {QKeySequence(Qt::Key_1), button_brush_black},
        {QKeySequence(Qt::Key_2), button_brush_white},
        {QKeySequence(Qt::Key_3), button_eraser},
        {QKeySequence(Qt::Key_4), button_polygon_black},
        {QKeySequence(Qt::Key_5), button_polygon_white},
        {QKeySequence(Qt::Key_B), b_highlight_markings},
    };
}

void vel::mask_panel::reset_tools()
{
    editing.set_mask_tool(vel::mask_tool::none);
    if (b_highlight_markings != nullptr)
        editing.set_edit(&vel::photo_edits::edits_highlighted, false);
}

void vel::mask_panel::release_tools()
{
    editing.set_mask_tool(vel::mask_tool::none);
}

void vel::mask_panel::add_tool_button(QAbstractButton* button, vel::mask_tool tool)
{
    if (brush_group == nullptr)
        return;
    brush_group->addButton(button, static_cast<int>(tool));
    show_tool(editing.mask_tool());
    QObject::connect(button, &QAbstractButton::clicked, services.window_widget(),
                     [this, button] { on_tool_clicked(button); });
}

std::vector<vel::mask_panel::size_row> vel::mask_panel::size_rows() const
{
    using edits = vel::photo_edits;
    return {
        {fader_stain_remover, le_stain_remover, 999, &edits::stain_remover,
         &edits::dust_remover_field},
        {fader_hole_remover, le_hole_remover, 999, &edits::hole_remover,
         &edits::hole_remover_field},
        {fader_mask_enlarge, le_mask_enlarge, 100, &edits::mask_enlarge,
         &edits::mask_enlarge_field},
        {fader_mask_blur, le_mask_blur, 100, &edits::mask_blur, &edits::mask_blur_field},
    };
}

void vel::mask_panel::follow_taken_values(edit_value_binder& values)
{
    // "Shrink Mask" read back from a side file is that photo's: its key
    // keeps the user's last click, which a photo without a side file shows
    // after a restart.
    values.keep_setting_while(&vel::photo_edits::shrink_mask, [this] { return editing.restoring_values(); });
    // A ratio typed is stored as the user gave it, also the number the
    // field held (the state, and so the binder, sees no change then).
    for (const auto& [field, number] : ratio_fields())
        QObject::connect(field, &QLineEdit::textEdited, fold_mask,
                         [&values, number = number] { values.write_key_by_hand(number); });
    // A size fader's value restored or read back is shown in its field as
    // handed, not as the position it was cut to, and recomposes; the blur's
    // follows its position (on_blur_changed).
    for (const size_row& row : size_rows())
        if (row.position != &vel::photo_edits::mask_blur)
            for (const vel::taken_from from : {vel::taken_from::settings, vel::taken_from::side_file})
                values.after_taking(row.position, from, [this, row](float handed) {
                    on_size_changed(row.field, row.size, row.cap, handed);
                });
}
