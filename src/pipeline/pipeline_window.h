// What the mask pipeline asks of the window that shows its images. The main
// window implements it; tests record it. Every call has an empty default so
// that an implementer overrides only what it shows.
#pragma once

#include <QFileInfoList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

#include "src/pipeline/pipeline_types.h"
#include "src/pipeline/view_mode.h"

class QWidget;

namespace vel
{
class mask_pipeline;
struct pipeline_controls;

class pipeline_window
{
public:
    virtual ~pipeline_window();

    // Refreshes the "Keep original size" label from the photo size.
    virtual void update_keep_size_label() {}
    // Commits the current shift of both image items.
    virtual void commit_image_shift() {}
    // Writes every control state to the settings store.
    virtual void save_settings() {}
    // Converts a composed image for the external view window into output,
    // when that window shows colour-managed images.
    virtual void update_external_image(const view_image& composed, view_image& output) {}
    // The output view's size changed: the scene rectangle of the main view,
    // of the navigator and of the external view become rect.
    virtual void set_view_scene_rects(const QRectF& rect) {}
    // Fits the navigator to the photo item, keeping the aspect ratio.
    virtual void fit_navigation_to_photo() {}
    // Repaints the photo item and the main view, and fits the external view to its scene.
    virtual void repaint_output_view() {}
    // Repaints the external view's image item.
    virtual void repaint_external_image() {}
    // Repaints the main view and the navigator after an update.
    virtual void repaint_views() {}
    // The pixels of image_result changed inside region only, since its
    // cache key was key_before (the views convert only that part again).
    virtual void result_pixels_changed(qint64 key_before, QRect region) {}
    // Repaints every thumbnail of the strip.
    virtual void repaint_thumbnails() {}

    // ---- mask geometry ----

    // The AI progress bar (0..100), set from the presence of the AI results.
    virtual void set_ai_progress(int percent) {}
    // Repaints the main view (the subject box or its extreme points changed).
    virtual void repaint_main_view() {}
    // The main view: screen pixels per photo pixel, a view position in
    // pixels of the working photo (mapped as every mask tool maps it), a
    // global screen position in view coordinates, and the view's size.
    virtual double main_view_photo_scale() const { return 1.0; }
    virtual QPointF main_view_to_photo(QPoint position) const { return position; }
    virtual QPoint main_view_from_global(QPoint global) const { return global; }
    virtual QSize main_view_size() const { return QSize(); }

    // ---- the control values ----

    // What the window shows and follows beside the editing state, put into
    // a snapshot the pipeline builds: the view mode, the settings of the
    // output composition and of the AI requests. The default leaves the
    // snapshot's neutral values.
    virtual void add_window_controls(pipeline_controls& controls) const {}
    // The view mode the main view shows.
    virtual vel::view_mode shown_view_mode() const { return vel::view_mode::photo; }

    // ---- AI requests ----

    // The mask histogram takes its new source: after an AI result arrived,
    // and as the keepers open a photo and read its side file.
    virtual void update_optimizer_histogram() {}
    // The main view's scene rectangle becomes rect when it differs.
    virtual void set_main_view_scene_rect(const QRectF& rect) {}
    // The parent of the failure boxes.
    virtual QWidget* box_parent() const { return nullptr; }
    // An AI request failed: by default a box tells the user (an unattended
    // run, which nobody watches, tells its summary and the log instead).
    virtual void tell_ai_failure(const QString& title, const QString& text);
    // The readable photos of a folder, files only, sorted by name, brush side
    // files left out.
    virtual QFileInfoList folder_photos(const QString& folder) { return {}; }
    // Writes the current photo's brush side file when its state changed;
    // false when its edits could not be written (the run stops at it).
    virtual bool save_current_brush() { return true; }
    // Loads the photo with its brush state as the current photo (it calls
    // the pipeline's note_photo_loaded); the run's pipeline is given.
    virtual void load_photo_for_folder_run(const QString& path, const mask_pipeline& pipeline) {}
    // The saving dialog's cancel flag.
    virtual bool saving_cancelled() const { return false; }
    virtual void clear_saving_cancelled() {}
    // The folder run ended: "Calculate Mask" and "Calculate All in Folder"
    // are enabled again, the latter with its own text.
    virtual void enable_ai_buttons() {}
};
}  // namespace vel
