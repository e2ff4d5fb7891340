// What the partner application's commands ask of the main window. The main
// window implements it; tests record it. The command handlers decide what to
// call and in which order; each operation here is one step of the window's own.
#pragma once

#include <QSize>
#include <QString>

namespace vel
{
class remote_command_target
{
public:
    virtual ~remote_command_target();

    // Loads the photo as opening it from the photo panel does (every option
    // on), without writing the brush side file of the photo it replaces, and
    // without asking anybody. Empty when it was loaded and all it saved on the
    // way was saved; else why the photo was not loaded, or what was not saved
    // (the photo's output when "Auto Save" saves on loading, a side file left
    // as it is) and why.
    virtual QString load_photo(const QString& path) = 0;
    // Rebuilds the thumbnail strip.
    virtual void update_thumbnails() = 0;
    // Rebuilds the new-file watcher's sets of known files.
    virtual void refresh_known_files() = 0;
    // The photo as read holds an image.
    virtual bool has_photo() const = 0;

    // The brush side file that brush loading falls back on for a photo
    // without its own; empty for none.
    virtual void set_remote_brush_file(const QString& path) = 0;
    // The next brush load keeps the current planes when its file is missing.
    virtual void set_force_keep_brush(bool keep) = 0;
    // Loads the brush side file in the mode photo loading uses. Empty when
    // read (or there was none); else why it was not.
    virtual QString load_brush(const QString& path) = 0;
    // Writes the brush side file: the photo's own for an empty path. Empty
    // when written (or, without a photo, nothing to write); else why the file
    // was refused or not written.
    virtual QString save_brush(const QString& path, bool pack_planes) = 0;
    // The current photo's own brush side file; empty without a photo.
    virtual QString own_brush_side_file() const = 0;
    // The working (rotated) photo and the brush plane, (0, 0) when empty.
    virtual QSize working_photo_size() const = 0;
    virtual QSize brush_plane_size() const = 0;
    // Brings the brush plane to the size by bilinear scaling.
    virtual void scale_brush_plane(const QSize& size) = 0;
    // Recomposes the images and repaints the views.
    virtual void update_images() = 0;

    // Makes the folder, which ends in "/", the output folder and shows it in
    // the save panel's output line; the "path_save" setting stays as it is.
    virtual void set_export_location(const QString& folder) = 0;
    // The save panel's single save, asking nobody, with the photo's AI mask
    // waited for (the save before the partner changes folders writes the
    // cut-out): empty when every output was written, else what was not and
    // why. The folder-wide save.
    virtual QString save_single() = 0;
    virtual void save_folder() = 0;
    virtual bool is_busy_saving() const = 0;
    virtual bool is_busy_newcomer_queue() const = 0;
    // The setting "auto_save_only_when_loading" (default false).
    virtual bool auto_save_only_when_loading() const = 0;

    // The check boxes "Auto Save" and "Ignore orientation" of the photo panel
    // and "Auto Calculate" of the mask panel. Setting one runs its own
    // handler, as a click would, when its state changes.
    virtual bool is_auto_save_checked() const = 0;
    virtual void set_auto_save_checked(bool checked) = 0;
    virtual void set_auto_calculate_checked(bool checked) = 0;
    virtual void set_ignore_orientation_checked(bool checked) = 0;

    // Activates and raises the window.
    virtual void activate_window() = 0;
    // The window's normal close.
    virtual void close_window() = 0;
    virtual void quit_application() = 0;
};
}  // namespace vel
