// The brush state record of the current photo: captured from the editing
// state's values and the pipeline's planes, and applied back through the
// panels' bindings when a side file is loaded.
#include "src/document/side_file_keeper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>

#include "src/document/brush_record.h"
#include "src/document/restore_events_impl.h"
#include "src/document/recorded_edit_fields.h"
#include "src/document/side_file.h"
#include "src/document/lut_keeper.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/timer.h"
#include "toolkit/image/sample_grid.h"

namespace
{
// Applies the record's edit values of one phase, each as it is present.
template <typename Apply>
void apply_recorded_phase(const vel::brush_record& record, vel::record_phase phase, Apply apply)
{
    for (const vel::recorded_edit_field& field : vel::recorded_edit_fields())
    {
        if (field.phase != phase)
            continue;
        std::optional<double> stored;
        if (field.vector == vel::record_vector::flag)
        {
            if (const auto flag = record.flag(field.index))
                stored = *flag;
        }
        else if (field.vector == vel::record_vector::number)
        {
            if (const auto number = record.number(field.index))
                stored = *number;
        }
        else if (const auto value = record.value(field.index))
            stored = *value;
        if (stored)
            apply(field.name, *stored);
    }
}

// Shifts far beyond any photo are taken as that far.
int shift_within_limit(int32_t shift)
{
    constexpr int32_t limit = 1000000;
    return std::clamp(shift, -limit, limit);
}
}  // namespace

void vel::side_file_keeper::bind_brush_value(const QString& name, std::function<void(double value)> apply)
{
    brush_value_bindings[name] = std::move(apply);
}

double vel::side_file_keeper::brush_control_value(const QString& name, double fallback) const
{
    if (const vel::recorded_edit_field* field = vel::find_recorded_edit_field(name))
        return vel::recorded_value(*field, editing.edits());
    return fallback;
}

void vel::side_file_keeper::apply_brush_control_value(const QString& name, double value)
{
    // Values come from side files and partners: a key of the settings table
    // takes its range (or its default), any other one must be finite.
    if (const vel::settings_key* row = vel::find_settings_key(name))
        value = vel::settings_value_checked(*row, value, vel::settings_default(*row)).toDouble();
    else if (!std::isfinite(value))
        return;
    const auto own = brush_value_bindings.find(name);
    if (own != brush_value_bindings.end() && own->second)
        own->second(value);
}

vel::brush_record vel::side_file_keeper::capture_brush_state(bool with_preview)
{
    namespace flag = vel::record_flag;
    namespace number = vel::record_number;
    namespace value = vel::record_value;
    const QRectF& crop_rect = pipeline.document.crop();
    vel::photo_image& image_input_rotated = pipeline.image_input_rotated;
    // Whatever writes the record, a change still waiting is in it.
    editing.settle_held_changes();
    // The preview is cut to the subject's box as the planes have it now,
    // however soon after the last change it is taken.
    pipeline.border_current();
    // The record and its preview read one snapshot.
    const vel::mask_pipeline::controls_scope snapshot(pipeline);
    const vel::pipeline_controls& controls = snapshot.controls();
    vel::brush_record record;

    // Auto Optimize and the chroma key's colour, factor and desaturation have
    // their places in the record but no control: written as 0, never applied.
    record.flags.assign(flag::count, 0);
    record.flags[flag::has_ai_mask] = pipeline.ai_mask_present ? 1 : 0;
    record.flags[flag::has_ai_shadow] = pipeline.ai_shadow_present ? 1 : 0;

    record.numbers.assign(number::count, 0);
    record.numbers[number::mask_shift_x] = pipeline.document.mask_shift_x();
    record.numbers[number::mask_shift_y] = pipeline.document.mask_shift_y();
    record.numbers[number::crop_left] = static_cast<int32_t>(crop_rect.x());
    record.numbers[number::crop_right] = static_cast<int32_t>(crop_rect.x() + crop_rect.width());
    record.numbers[number::crop_top] = static_cast<int32_t>(crop_rect.y());
    record.numbers[number::crop_bottom] = static_cast<int32_t>(crop_rect.y() + crop_rect.height());
    record.numbers[number::photo_shift_x] = controls.output.photo_shift.x();
    record.numbers[number::photo_shift_y] = controls.output.photo_shift.y();

    record.values.assign(value::count, 0.0f);
    const vel::photo_edits& edits = editing.edits();
    record.values[value::photo_scale] = controls.output.photo_scale;

    // The photo's edit values, each where its row puts it.
    for (const vel::recorded_edit_field& field : vel::recorded_edit_fields())
    {
        const double held = vel::recorded_value(field, edits);
        // A switch is 1 or 0; a background kind its stored integer.
        if (field.vector == vel::record_vector::flag)
            record.flags[field.index] = static_cast<uint8_t>(held);
        else if (field.vector == vel::record_vector::number)
            record.numbers[field.index] = static_cast<int32_t>(held);
        else
            record.values[field.index] = static_cast<float>(held);
    }

    if (vel::is_image_background(controls.background_type))
        record.background_path = controls.output.background_path;
    record.lut_path = editing.edits().lut_path;
    record.polygons = pipeline.document.polygons().polygons();

    const QRect subject = pipeline.rect_border;
    if (!with_preview || !subject.isValid() || image_input_rotated.empty() || image_input_rotated.width() == 0)
        return record;

    zev::timer timer("saving thumbnail");
    const double aspect = static_cast<double>(subject.width()) / subject.height();
    const QSize size = vel::preview_size(aspect);
    if (size.width() < 1 || size.height() < 1)
        return record;
    const float scale = std::min({static_cast<float>(size.height()) / subject.height(),
                                  static_cast<float>(size.width()) / subject.width(), 1.0f});
    const QSize cut_size(static_cast<int>(subject.width() * scale), static_cast<int>(subject.height() * scale));
    if (cut_size.width() < 1 || cut_size.height() < 1)
        return record;

    // The pipeline's stages run on the photo's own planes as for the view,
    // but the composite is made only at the pixels the shrunken subject
    // shows: the whole composite would take fresh memory the size of the
    // photo only to be scaled down.
    zev::sample_grid samples = zev::qt_fast_scale_samples(subject.size(), cut_size);
    for (int& column : samples.columns)
        column += subject.left();
    for (int& row : samples.rows)
        row += subject.top();
    vel::view_image composite;
    auto params = pipeline.default_parameters(vel::view_mode::composite);
    params->image_result = &composite;
    params->samples = &samples;
    params->overlay = false;
    const QRectF crop_before = crop_rect;
    services.update_images(params, false);
    pipeline.document.fit_crop(crop_before);

    QImage preview(size, QImage::Format_ARGB32);
    preview.fill(Qt::transparent);
    if (!composite.impl.isNull() && composite.size() == cut_size)
    {
        QPainter painter(&preview);
        painter.drawImage(QPoint(0, 0), zev::qt_fast_scaled_from_samples(composite.impl, subject.size()));
    }
    QBuffer buffer(&record.preview_png);
    buffer.open(QIODevice::ReadWrite);
    preview.save(&buffer, "PNG");
    const QString key = vel::thumbnail_key(editing.photo_path());
    pipeline.thumbnail_previews[key] = preview;
    pipeline.last_captured_thumbnail_key = key;
    return record;
}

void vel::side_file_keeper::apply_brush_record(const vel::brush_record& record)
{
    namespace flag = vel::record_flag;
    namespace number = vel::record_number;
    namespace value = vel::record_value;
    vel::photo_document& document = pipeline.document;
    const QRectF& crop_rect = pipeline.document.crop();
    const vel::photo_image& image_input_rotated = pipeline.image_input_rotated;
    zev::timer timer("apply brush state");

    // Values the record does not reach leave their controls as they are.
    if (const auto x = record.number(number::mask_shift_x))
        document.place_mask_shift(shift_within_limit(*x), pipeline.document.mask_shift_y());
    if (const auto y = record.number(number::mask_shift_y))
        document.place_mask_shift(pipeline.document.mask_shift_x(), shift_within_limit(*y));

    // The optimizer's points lie within 0..1; anything else takes the default.
    const auto point = [&record](int index, float fallback) -> std::optional<float> {
        const std::optional<float> stored = record.value(index);
        if (!stored)
            return std::nullopt;
        return std::isfinite(*stored) && *stored >= 0 && *stored <= 1 ? *stored : fallback;
    };
    const auto black = point(value::black_point_manual, 0.0f);
    const auto white = point(value::white_point_manual, 1.0f);
    if (black && white)
        emit announce.optimizer_points_loaded(
            vel::optimizer_points{*black, *white, point(value::midrange, 0.5f).value_or(0.5f)});
    if (const auto scale = record.value(value::photo_scale))
        editing.set_photo_scale(*scale);
    const auto apply_value = [this](const char* name, double stored) { apply_brush_control_value(name, stored); };
    apply_recorded_phase(record, vel::record_phase::faders, apply_value);

    apply_recorded_phase(record, vel::record_phase::switches, apply_value);

    const std::optional<int> crop_left = record.number(number::crop_left);
    const std::optional<int> crop_right = record.number(number::crop_right);
    const std::optional<int> crop_top = record.number(number::crop_top);
    const std::optional<int> crop_bottom = record.number(number::crop_bottom);
    const bool has_crop = crop_left && crop_right && crop_top && crop_bottom;
    if (has_crop)
    {
        // In doubles: the difference of two stored int32 may not fit one.
        const double left = *crop_left;
        const double top = *crop_top;
        document.fit_crop(QRectF(left, top, *crop_right - left, *crop_bottom - top));
        document.read_crop_user_defined();
    }
    timer.checkpoint("set optimizer");

    if (record.has_paths)
    {
        emit announce.recorded_background_named(record.background_path);
        vel::process_events_while_restoring();
        timer.checkpoint("load_background");
        luts.load_lut(record.lut_path);
        vel::process_events_while_restoring();
        timer.checkpoint("load_lut");
    }
    // After the record's background: the image type needs it.
    apply_recorded_phase(record, vel::record_phase::background, apply_value);
    if (!record.preview_png.isEmpty())
    {
        zev::timer preview_timer("loading thumbnail");
        const QString key = vel::thumbnail_key_of_side_file(brush_path);
        pipeline.thumbnail_previews.erase(key);
        const QImage preview = vel::read_record_preview(record.preview_png, brush_path);
        if (!preview.isNull())
            pipeline.thumbnail_previews[key] = preview;
    }
    if (record.has_polygons)
        document.read_polygons(record.polygons);

    // The photo's shift came into the record with the background blur after
    // it: a record that ends before the blur leaves the placement as it is.
    if (record.number(number::background_blur))
    {
        editing.set_photo_shift(QPoint(shift_within_limit(*record.number(number::photo_shift_x)),
                                       shift_within_limit(*record.number(number::photo_shift_y))));
        apply_recorded_phase(record, vel::record_phase::placement, apply_value);
    }
    pipeline.window.commit_image_shift();
    apply_recorded_phase(record, vel::record_phase::dials, apply_value);
    // Last: whatever the record or the steps above did, the crop lies in the photo.
    if (has_crop)
    {
        document.fit_crop(vel::crop_within_photo(
            crop_rect, image_input_rotated.empty() ? QSize() : QSize(int(image_input_rotated.width()), int(image_input_rotated.height()))));
        if (crop_rect.width() > 1.0 && crop_rect.height() > 1.0)
            last_crop_rect = crop_rect;
    }
}
