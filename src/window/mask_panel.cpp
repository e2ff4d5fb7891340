// The mask panel: its frame, the AI mask commands, the crop ("shrink")
// rectangle with its aspect ratio, and the black and white point optimizer.
// The tool row and the smoothness, stain and blur block are in
// mask_panel_tools.cpp.
#include "src/window/mask_panel.h"

#include <QButtonGroup>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <optional>

#include "src/document/operation_guard.h"
#include "src/document/side_file_keeper.h"
#include "src/pipeline/editing_state.h"
#include "src/document/window_services.h"
#include "src/settings/settings_keeper.h"
#include "src/window/ai_requester.h"
#include "src/window/edit_mirrors.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/pipeline_controls.h"
#include "src/settings/settings_keys.h"
#include "src/window/member_names.h"
#include "src/window/panel_blocks.h"
#include "toolkit/core/number_text.h"
#include "toolkit/widgets/black_white_point_optimizer.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dark_bars.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/lineedit.h"
#include "toolkit/widgets/message_box.h"
#include "toolkit/widgets/widget_fold.h"

namespace
{
constexpr int optimizer_settle_ms = 50;
constexpr int midrange_guard_ms = 100;

zev::lineedit* ratio_field(const QString& text, QWidget* parent)
{
    auto* field = new zev::lineedit(text, parent);
    field->setFixedWidth(30);
    field->setValidator(new QDoubleValidator(0.1, 100, 6, field));
    return field;
}

// A number typed into a ratio field; 0 when it is none.
double ratio_number(const QString& text)
{
    return zev::read_field_number(text).value_or(0.0);
}

double ratio_number(const QLineEdit* field)
{
    return ratio_number(field->text());
}
}  // namespace

void vel::mask_panel::build(QVBoxLayout* column)
{
    fold_mask = add_section(settings, editing, column, tr("Mask"), vel::setting::fold_mask.name(), false);
    QWidget* const area = fold_mask->content_parent();

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 0, 15, 10);
    grid->setSpacing(4);

    // Row 0: the AI mask commands.
    auto* ai_block = new QGridLayout;
    ai_block->setContentsMargins(0, 0, 0, 0);
    ai_block->setSpacing(4);
    b_calculate_mask = new zev::button_dark(tr("Calculate Mask"), area);
    b_calculate_mask->set_padding(5);
    b_calculate_mask->setToolTip(tr("Creates a mask with AI based on the input image."));
    progress_ai_mask = new QProgressBar(area);
    progress_ai_mask->setFixedHeight(20);
    progress_ai_mask->setRange(0, 100);
    progress_ai_mask->setValue(0);
    zev::apply_dark_progressbar_style(progress_ai_mask);
    cb_auto_ai_mask = new zev::checkbox(tr("Auto Calculate"), area);
    cb_auto_ai_mask->setToolTip(tr("Always calculates an AI mask when an image is loaded."));
    vel::bind_tick(cb_auto_ai_mask, editing, &vel::photo_edits::auto_ai_mask);
    b_calculate_all_in_folder = new zev::button_dark(tr("Calculate All in Folder"), area);
    b_calculate_all_in_folder->set_padding(5);
    b_calculate_all_in_folder->setToolTip(
        tr("Creates a mask with AI based on the input image for every image\nin the current folder that doesn't "
           "already have an AI mask.\nWhile the folder is being processed, you can abort the process\nand it will "
           "stop after the current image."));
    ai_block->addWidget(b_calculate_mask, 0, 0);
    ai_block->addWidget(progress_ai_mask, 0, 1);
    ai_block->addWidget(cb_auto_ai_mask, 1, 0);
    ai_block->addWidget(b_calculate_all_in_folder, 1, 1);
    grid->addLayout(ai_block, 0, 0, 1, 7);

    // Row 2: the crop rectangle.
    auto* shrink_row = new QHBoxLayout;
    shrink_row->setContentsMargins(0, 0, 0, 0);
    shrink_row->setSpacing(4);
    checkbox_shrink_mask = new zev::checkbox(tr("Shrink Mask"), area);
    checkbox_shrink_mask->setToolTip(
        tr("Crop the photo by treating all pixels outside the red rectangle as fully transparent.\nThe cropping area "
           "can be adjusted by dragging the rectangle borders in the viewport."));
    shrink_row->addWidget(checkbox_shrink_mask);
    shrink_row->addStretch();
    grid->addLayout(shrink_row, 2, 0, 1, 7);

    // Row 3: its aspect ratio.
    auto* ratio_row = new QHBoxLayout;
    ratio_row->setContentsMargins(0, 0, 0, 0);
    ratio_row->setSpacing(4);
    checkbox_aspect_ratio = new zev::checkbox(tr("Aspect Ratio:"), area);
    checkbox_aspect_ratio->setToolTip(tr("Sets and keeps the shrink rect size at this specified aspect ratio."));
    le_aspect_ratio_numerator = ratio_field(QStringLiteral("4"), area);
    le_aspect_ratio_denominator = ratio_field(QStringLiteral("3"), area);
    ratio_row->addWidget(checkbox_aspect_ratio);
    ratio_row->addWidget(le_aspect_ratio_numerator);
    ratio_row->addWidget(new zev::label(QStringLiteral(":"), area));
    ratio_row->addWidget(le_aspect_ratio_denominator);
    ratio_row->addStretch();
    grid->addLayout(ratio_row, 3, 0, 1, 7);

    // Row 4: the black and white points. The editing state holds them; the
    // widget shows them, and what it makes of them (its knots lie on whole
    // pixels of its track) is what the state then holds. Until the settings
    // are read back, they start where the widget is built.
    optimizer = new zev::black_white_point_optimizer(true, area);
    take_optimizer_points();
    QObject::connect(optimizer, &zev::black_white_point_optimizer::values_changed, optimizer,
                     [this] { take_optimizer_points(); });
    QObject::connect(&editing, &vel::editing_state::edits_changed, optimizer, [this] { show_optimizer_points(); });
    optimizer->set_on_points_changed([this] { on_optimizer_points_changed(); });
    optimizer->set_on_midrange_changed([this] { on_optimizer_midrange_changed(); });
    optimizer_settle_timer.setSingleShot(true);
    QObject::connect(&optimizer_settle_timer, &QTimer::timeout, services.window_widget(),
                     [this] { editing.apply_held_change(vel::editing_state::held_change::optimizer_points); });
    grid->addWidget(optimizer, 4, 0, 1, 7);

    add_tool_rows(grid, area);
    fold_mask->set_content_layout(grid);
    // The end-to-end tests click it by this name in the button map.
    VEL_NAME_AFTER_MEMBER(b_calculate_mask);

    // The crop's controls show the editing state and write it on the user's
    // hand: a click, a typed ratio.
    QObject::connect(&editing, &vel::editing_state::edits_changed, fold_mask, [this] { show_crop(); });
    vel::bind_tick(checkbox_shrink_mask, editing, &vel::photo_edits::shrink_mask);
    vel::bind_tick(checkbox_aspect_ratio, editing, &vel::photo_edits::crop_aspect_kept);
    for (const auto& [field, number] : ratio_fields())
        QObject::connect(field, &QLineEdit::textEdited, &editing,
                         [this, field = field, number = number] { editing.set_edit(number, ratio_number(field)); });

    // The binder read their keys back before the panel was built (a ratio's
    // number as its field shows it), and writes them at each change.
    show_crop();

    QObject::connect(b_calculate_mask, &QPushButton::clicked, services.window_widget(), [this] { on_calculate_mask(); });
    QObject::connect(cb_auto_ai_mask, &QCheckBox::clicked, services.window_widget(), [this] { on_auto_calculate(); });
    QObject::connect(b_calculate_all_in_folder, &QPushButton::clicked, services.window_widget(),
                     [this] { on_calculate_all_in_folder(); });
    QObject::connect(checkbox_shrink_mask, &QCheckBox::clicked, services.window_widget(), [this] { on_shrink_mask(); });
    QObject::connect(checkbox_aspect_ratio, &QCheckBox::clicked, services.window_widget(),
                     [this] { on_aspect_ratio_changed(); });
    for (QLineEdit* field : {le_aspect_ratio_numerator, le_aspect_ratio_denominator})
        QObject::connect(field, &QLineEdit::textEdited, services.window_widget(),
                         [this] { on_aspect_ratio_changed(); });
}

void vel::mask_panel::on_aspect_ratio_changed()
{
    // The ratio is a setting, but the crop it fits is the photo's, and its
    // side file records it: a crop the user's ratio changed is an edit.
    const vel::photo_document::crop_refit refit(pipeline.document);
    services.update_images(false);
}

void vel::mask_panel::place_optimizer_midrange()
{
    if (optimizer != nullptr)
        optimizer->update_midrange_position();
}

void vel::mask_panel::enable_ai_buttons()
{
    if (b_calculate_mask != nullptr)
        b_calculate_mask->setEnabled(true);
    if (b_calculate_all_in_folder != nullptr)
    {
        b_calculate_all_in_folder->setEnabled(true);
        b_calculate_all_in_folder->setText(tr("Calculate All in Folder"));
    }
}

void vel::mask_panel::set_ai_progress(int percent)
{
    if (progress_ai_mask != nullptr)
        progress_ai_mask->setValue(percent);
}

// ---- the AI mask ----

void vel::mask_panel::on_calculate_mask()
{
    if (operations.refuses(vel::operation_request::calculate_ai_mask))
        return;
    // A request already waits for its answer (an automatic one, say): a
    // second call would ask nothing, or the same again, and leave the
    // buttons disabled.
    if (pipeline.ai_calls_running > 0)
    {
        qInfo("Calculating the AI mask: refused while another AI request waits.");
        return;
    }
    bool force = false;
    if (pipeline.ai_mask_present && pipeline.ai_shadow_present)
    {
        const int answer =
            zev::message_box::question(services.window_widget(), tr("Already exists"),
                                       tr("AI mask already calculated.\nDo you want to recalculate it?"),
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return;
        force = true;
    }
    b_calculate_mask->setEnabled(false);
    b_calculate_all_in_folder->setEnabled(false);
    // The request waits for its answer in an event loop, which repaints the
    // disabled buttons.
    ai.requests.calc_ai_mask([this] { enable_ai_buttons(); }, force);
}

void vel::mask_panel::on_auto_calculate()
{
    if (!pipeline.ai_mask_present && editing.edits().auto_ai_mask)
    {
        ai.requests.calc_ai_mask([] {}, false);
        enable_ai_buttons();
    }
}

void vel::mask_panel::on_calculate_all_in_folder()
{
    if (!b_calculate_mask->isEnabled())
    {
        // A pass runs: it stops after the current photo.
        pipeline.batch_abort_requested = true;
        b_calculate_all_in_folder->setEnabled(false);
        b_calculate_all_in_folder->setText(tr("Please wait..."));
    }
    else
    {
        // The width stays, so that the changing texts do not resize the button.
        b_calculate_all_in_folder->setFixedWidth(b_calculate_all_in_folder->width());
        b_calculate_mask->setEnabled(false);
        b_calculate_all_in_folder->setText(tr("Abort"));
        pipeline.batch_abort_requested = false;
        // Refused (another operation runs), the buttons come back at once.
        if (!ai.requests.calculate_all_in_folder())
            enable_ai_buttons();
    }
}

// ---- the crop rectangle ----

void vel::mask_panel::on_shrink_mask()
{
    vel::mask_pipeline& images = pipeline;
    images.document.fit_crop(QRectF(0, 0, images.image_mask_rotated.width(), images.image_mask_rotated.height()));
    if (editing.edits().shrink_mask && !images.document.crop_user_defined())
        host.mask_shrink();
    services.update_images(false);
}

// ---- the black and white points ----

void vel::mask_panel::on_optimizer_points_changed()
{
    if (optimizer_busy)
    {
        optimizer_points_pending = true;
        return;
    }
    optimizer_busy = true;
    // Our own knot moves would report back; they are not the user's.
    optimizer->suspend_callbacks();
    // The widget derives its values when it paints, and a move may report
    // before the next paint: take them from the knots now.
    using bw = zev::black_white_point_optimizer;
    optimizer->set_black_point(bw::value_at(optimizer->left_hand_knot()->x()));
    optimizer->black_point_manual = bw::value_at(optimizer->left_hand_knot()->manual_pos.x());
    optimizer->white_point_manual = bw::value_at(optimizer->right_hand_knot()->manual_pos.x());
    // (The set_*_manual calls below tell the editing state.)
    // The manual marks move to whichever knots are now left and right, then
    // take over the points the user has set.
    optimizer->set_black_point_manual(optimizer->black_point_manual);
    optimizer->set_white_point_manual(optimizer->white_point_manual);
    optimizer->set_black_point_manual(optimizer->black_point);
    optimizer->set_white_point_manual(optimizer->white_point);
    optimizer->set_black_point(optimizer->black_point_manual);
    optimizer->set_white_point(optimizer->white_point_manual);
    optimizer->update_midrange_position();
    optimizer->resume_callbacks();
    // The mask follows once the knots have rested, or when a write settles
    // the change held in the editing state.
    optimizer_settle_timer.start(optimizer_settle_ms);
    editing.hold_change(vel::editing_state::held_change::optimizer_points, [this] {
        optimizer_settle_timer.stop();
        on_optimizer_settled();
    });
    optimizer_busy = false;
    optimizer->update_midrange_position();
}

void vel::mask_panel::on_optimizer_settled()
{
    // Forced: the wait above already spaces the searches, and one skipped
    // for following another too closely would leave the subject's box
    // behind the new points.
    host.border_shrink(false, true);
    services.update_images(false);
    // The automatic rotation follows the new mask, when "auto correct" is ticked.
    if (editing.edits().rotation_correction)
        host.rotation_correction();
}

void vel::mask_panel::on_optimizer_midrange_changed()
{
    if (optimizer_busy)
    {
        optimizer_midrange_pending = true;
        return;
    }
    optimizer_busy = true;
    optimizer->update_midrange_from_item();
    services.update_images(false);
    // At most one midrange update per 100 ms; what arrived meanwhile is
    // applied when they end, so the handle never rests where the mask is not.
    QTimer::singleShot(midrange_guard_ms, services.window_widget(), [this] {
        optimizer_busy = false;
        const bool midrange = optimizer_midrange_pending;
        const bool points = optimizer_points_pending;
        optimizer_midrange_pending = false;
        optimizer_points_pending = false;
        if (points)
            on_optimizer_points_changed();
        if (midrange)
            on_optimizer_midrange_changed();
    });
}

// ---- what the views and the window ask ----

bool vel::mask_panel::polygon_tools_built() const
{
    return button_polygon_black != nullptr && button_polygon_white != nullptr;
}

bool vel::mask_panel::nudge_brush_smoothness(float by)
{
    // As the fader takes a move: cut to a whole position in the key's range.
    const vel::settings_key& key = vel::setting::brush_smoothness.row();
    const int position = editing.brush_smoothness_position();
    if (const std::optional<zev::linear_fader_move> move =
            zev::linear_fader_taking(static_cast<float>(position) + by, position, static_cast<int>(key.minimum),
                                     static_cast<int>(key.maximum)))
    {
        editing.set_brush_smoothness_position(move->position);
        on_smoothness_changed(move->reported);
    }
    return true;
}

void vel::mask_panel::style_smoothness_label(const QString& style)
{
    // Setting a style sheet re-polishes: only a change is set.
    if (label_brush_smoothness != nullptr && label_brush_smoothness->styleSheet() != style)
        label_brush_smoothness->setStyleSheet(style);
}

void vel::mask_panel::untick_auto_ai_mask()
{
    editing.set_edit(&vel::photo_edits::auto_ai_mask, false);
}

void vel::mask_panel::show_crop()
{
    // A field being typed keeps its text while it reads as the same number.
    for (const auto& [field, number] : ratio_fields())
        if (ratio_number(field) != editing.edits().*number)
            field->setText(QString::number(editing.edits().*number));
}

std::array<std::pair<QLineEdit*, double vel::photo_edits::*>, 2> vel::mask_panel::ratio_fields() const
{
    return {{{le_aspect_ratio_numerator, &vel::photo_edits::crop_aspect_numerator},
             {le_aspect_ratio_denominator, &vel::photo_edits::crop_aspect_denominator}}};
}

void vel::mask_panel::take_optimizer_points()
{
    if (optimizer_showing)
        return;
    // What the widget makes of the points while it is made to show them
    // (its callbacks suspended), or on a paint with no knot moved, is no
    // change: a paint works the points out again from the knots' places,
    // which a restored point need not come back from to the last float
    // step. A knot moved while the callbacks are on is the user's move, and
    // so is what the knots' report makes of it; a paint may take the move
    // here before the report comes.
    const bool knot_moved = optimizer->first_knot->move_unreported || optimizer->second_knot->move_unreported;
    std::optional<vel::editing_state::restoring> derived;
    if (!optimizer_busy && (!optimizer->first_knot->on_points_changed || !knot_moved))
        derived.emplace(editing);
    optimizer_showing = true;
    editing.set_edit(&vel::photo_edits::black_point_manual, optimizer->black_point_manual);
    editing.set_edit(&vel::photo_edits::white_point_manual, optimizer->white_point_manual);
    editing.set_edit(&vel::photo_edits::black_point, optimizer->black_point);
    editing.set_edit(&vel::photo_edits::white_point, optimizer->white_point);
    editing.set_edit(&vel::photo_edits::midrange, optimizer->midrange);
    optimizer_showing = false;
}

void vel::mask_panel::show_restored_points(const std::function<void()>& restore,
                                           const std::function<void()>& show)
{
    // The state first (restored: no change of the user's), the widget then
    // shows it; what the widget tells meanwhile is its own doing, and is
    // taken back once it shows all.
    {
        const QScopedValueRollback<bool> showing(optimizer_showing, true);
        {
            const vel::editing_state::restoring restored(editing);
            restore();
        }
        optimizer->suspend_callbacks();
        show();
        optimizer->resume_callbacks();
    }
    const vel::editing_state::restoring derived(editing);
    take_optimizer_points();
}

void vel::mask_panel::show_optimizer_points()
{
    if (optimizer == nullptr || optimizer_showing)
        return;
    const vel::photo_edits& held = editing.edits();
    const bool black = held.black_point != optimizer->black_point;
    const bool white = held.white_point != optimizer->white_point;
    const bool black_manual = held.black_point_manual != optimizer->black_point_manual;
    const bool white_manual = held.white_point_manual != optimizer->white_point_manual;
    const bool midrange = held.midrange != optimizer->midrange;
    if (!black && !white && !black_manual && !white_manual && !midrange)
        return;
    show_restored_points([] {}, [&] {
        if (black_manual)
            optimizer->set_black_point_manual(held.black_point_manual);
        if (white_manual)
            optimizer->set_white_point_manual(held.white_point_manual);
        // Both knots, twice: the first may pass the second on its way.
        for (int round = 0; round < (black && white ? 2 : 1); ++round)
        {
            if (black)
                optimizer->set_black_point(held.black_point);
            if (white)
                optimizer->set_white_point(held.white_point);
        }
        if (midrange)
            optimizer->set_midrange(held.midrange);
        optimizer->update_midrange_position();
    });
}

void vel::mask_panel::apply_optimizer_points(const vel::optimizer_points& points)
{
    if (optimizer == nullptr)
        return;
    show_restored_points(
        [&] {
            editing.set_edit(&vel::photo_edits::black_point_manual, points.black_manual);
            editing.set_edit(&vel::photo_edits::white_point_manual, points.white_manual);
            editing.set_edit(&vel::photo_edits::black_point, points.black_manual);
            editing.set_edit(&vel::photo_edits::white_point, points.white_manual);
            editing.set_edit(&vel::photo_edits::midrange, points.midrange);
        },
        [&] {
            const vel::photo_edits& held = editing.edits();
            optimizer->set_black_point_manual(held.black_point_manual);
            optimizer->set_white_point_manual(held.white_point_manual);
            for (int round = 0; round < 2; ++round)
            {
                optimizer->set_black_point(held.black_point);
                optimizer->set_white_point(held.white_point);
            }
            optimizer->set_midrange(held.midrange);
            optimizer->update_midrange_position();
        });
}

void vel::mask_panel::settle_unset_optimizer_points()
{
    if (optimizer == nullptr || editing.edits().white_point_manual >= 0.001f)
        return;
    show_restored_points(
        [&] {
            editing.set_edit(&vel::photo_edits::black_point_manual, 0.0f);
            editing.set_edit(&vel::photo_edits::white_point_manual, 1.0f);
        },
        [&] {
            optimizer->black_point_manual = editing.edits().black_point_manual;
            optimizer->white_point_manual = editing.edits().white_point_manual;
            optimizer->reset();
            optimizer->set_black_point_manual(editing.edits().black_point_manual);
            optimizer->set_white_point_manual(editing.edits().white_point_manual);
        });
    optimizer->update();
    optimizer->update_midrange_position();
}

void vel::mask_panel::show_ai_mask_histogram()
{
    show_optimizer_histogram(pipeline.document.ai_mask(), pipeline.document.ai_mask_changes());
}

void vel::mask_panel::show_optimizer_histogram(const vel::plane& ai_mask, unsigned long long changes)
{
    if (optimizer == nullptr)
        return;
    // A step asks for it several times over one mask: a 24 MP mask takes
    // tens of milliseconds to count.
    const counted_mask now{changes, ai_mask.empty() ? nullptr : ai_mask.scan_line(0), ai_mask.size(), optimizer};
    if (histogram_of && *histogram_of == now)
        return;
    histogram_of = now;
    optimizer->histogram.set_histogram(ai_mask.impl.to_image_access_w8());
    optimizer->update();
}

void vel::mask_panel::reset_optimizer(const vel::plane& ai_mask)
{
    if (optimizer == nullptr)
        return;
    show_restored_points(
        [&] {
            const vel::photo_edits neutral;
            for (float vel::photo_edits::*point : {&vel::photo_edits::black_point_manual,
                                                   &vel::photo_edits::white_point_manual, &vel::photo_edits::black_point,
                                                   &vel::photo_edits::white_point, &vel::photo_edits::midrange})
                editing.set_edit(point, neutral.*point);
        },
        [&] {
            const vel::photo_edits& held = editing.edits();
            optimizer->reset();
            optimizer->set_black_point_manual(held.black_point_manual);
            optimizer->set_white_point_manual(held.white_point_manual);
            optimizer->set_black_point(held.black_point);
            optimizer->set_white_point(held.white_point);
            optimizer->set_midrange(held.midrange);
            optimizer->update_midrange_position();
        });
    histogram_of.reset();
    optimizer->histogram.set_histogram(ai_mask.impl.to_image_access_w8());
    optimizer->viewport()->update();
}
