/*
 * Ties a side-file keeper to the output saver for as long as the keeper lives, and carries the
 * crop from one photo to the next. The constructor hands the saver callbacks into the keeper and
 * the destructor takes them back. The crop fitting reads the size and rectangle left by its
 * previous call and then replaces them, so it depends on being called once per photo, in order.
 */
#include "src/document/side_file_keeper.h"

#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/pipeline_controls.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "src/document/output_saver.h"
#include "src/document/side_file_look.h"

vel::side_file_host::~side_file_host() = default;

vel::side_file_keeper::side_file_keeper(side_file_host& host, window_services& services, editing_state& editing,
                                        mask_pipeline& pipeline, settings_keeper& stored, shown_photo& shown,
                                        lut_keeper& luts, output_saver& outputs, operation_guard& operations)
    : host(host), services(services), editing(editing), pipeline(pipeline), stored(stored), shown(shown),
      luts(luts), outputs(outputs), operations(operations)
{
    // The callbacks hold this keeper's address. The last two move the same counter as
    // unattended_scope, so unattended stretches can nest.
    outputs.save_side_files_with(
        {[this](bool attended, std::optional<side_file_look>* seen) { return settle_side_file_clash(attended, seen); },
         [this](const QString& path) { return save_brush(path, true); },
         [this](const side_file_look& seen) { return save_own_brush(true, seen); },
         [this](bool attended) { return save_before_leaving(attended).may_leave(); },
         [this] { check_shown_photo_before_saving(); }, [this] { ++unattended_depth; },
         [this] { --unattended_depth; }});
}

vel::side_file_keeper::~side_file_keeper()
{
    // Drops the callbacks before the keeper's address goes stale; outputs must still be alive
    // here.
    outputs.save_side_files_with({});
}

bool vel::side_file_keeper::fallback_brush_exists()
{
    // The file the user chose may lie on a drive that stalls: looked at
    // beside the window, and taken as absent when it does not answer.
    const QString fallback = read_setting(stored, vel::setting::settings_fallback_brush);
    if (fallback.isEmpty())
        return false;
    const vel::side_file_look look = vel::look_at_side_file(fallback);
    return look.answered && look.regular();
}

void vel::side_file_keeper::fit_crop_to_photo(int photo_width, int photo_height)
{
    // Edges scale per axis: going from 4000 to 2000 wide, a crop from 400 to 3600 becomes 200 to
    // 1800. The size starts at -1, so the first photo skips this.
    if (last_photo_size.width() > 0 && last_photo_size.height() > 0)
    {
        const float x_ratio = static_cast<float>(photo_width) / last_photo_size.width();
        const float y_ratio = static_cast<float>(photo_height) / last_photo_size.height();
        pipeline.document.fit_crop(
            QRectF(QPointF(last_crop_rect.left() * x_ratio, last_crop_rect.top() * y_ratio),
                   QPointF(last_crop_rect.right() * x_ratio, last_crop_rect.bottom() * y_ratio)));
    }
    else if (!pipeline.document.crop_user_defined())
    {
        pipeline.document.fit_crop(QRectF(0, 0, photo_width, photo_height));
        if (editing.edits().shrink_mask)
            pipeline.mask_shrink();
    }
    // Read back because either branch may have changed it, or neither when a user's crop meets the
    // first photo.
    QRectF crop = pipeline.document.crop();
    // Only the extent shrinks, the origin stays: on a 1000-wide photo, a crop from 0 to 1000 gets
    // width 999.
    if (crop.x() + crop.width() > photo_width - 1)
        crop.setWidth(photo_width - 1 - crop.x());
    if (crop.y() + crop.height() > photo_height - 1)
        crop.setHeight(photo_height - 1 - crop.y());
    pipeline.document.fit_crop(crop);
    last_photo_size = QSize(photo_width, photo_height);
    // A crop of one pixel or less on either side is not remembered.
    if (pipeline.document.crop().width() > 1.0 && pipeline.document.crop().height() > 1.0)
        last_crop_rect = pipeline.document.crop();
}
