// What the image views ask of the window they show: its pipeline's images and
// planes, its other views and items, and the values of the tool controls
// around them. The window's view keeper implements it; the views reach the
// window only through these calls.
#pragma once

#include <memory>

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <qnamespace.h>

#include "src/pipeline/view_mode.h"

class QSettings;
class QWidget;
class scene_image;
struct scene_image_watch;
class zev_graphics_view;
class zev_graphics_view_external;
class zev_graphics_view_navigation;

namespace views
{
struct display_copies;
}  // namespace views

namespace vel
{
class mask_pipeline;
class tool_controls;
struct update_images_parameters;

class view_host
{
public:
    virtual ~view_host();

    // ---- the window ----

    virtual QWidget* window_widget() = 0;
    virtual QSettings& settings_store() = 0;
    virtual void save_settings() = 0;
    // Sets the main view's zoom in percent.
    virtual void set_zoom(float percent) = 0;

    // ---- the photo's images and the views ----

    virtual mask_pipeline& working_pipeline() = 0;
    virtual const mask_pipeline& working_pipeline() const = 0;
    virtual view_mode current_view_mode() const = 0;
    // The main view's and the external view's scene item of the photo.
    virtual scene_image* photo_item(bool external) const = 0;
    virtual zev_graphics_view* main_view() const = 0;
    virtual zev_graphics_view_navigation* navigator_view() const = 0;
    // Null while there is no external view.
    virtual zev_graphics_view_external* external_view() const = 0;
    virtual scene_image_watch& scene_watch() = 0;
    virtual views::display_copies& shown_copies() = 0;
    // Subtracted from the crop rectangle and the subject box for display.
    virtual QPoint display_offset() const = 0;
    // Counts the photos loaded; a stroke belongs to the load it was drawn on.
    virtual long long photo_loads() const = 0;

    // A new composition of the whole photo, or of params' region.
    virtual void update_images(bool fast_mode) = 0;
    virtual void update_images(std::unique_ptr<update_images_parameters>& params, bool fast_mode) = 0;
    // A press that selects, adds or removes a polygon vertex; true when handled.
    virtual bool handle_polygon_press(QPoint view_position, Qt::MouseButton button) = 0;
    virtual void commit_image_shift() = 0;
    // The crop rectangle the user drew.
    virtual void set_user_crop(const QRectF& crop) = 0;

    // ---- the tool controls ----

    virtual tool_controls& tools() = 0;
    virtual const tool_controls& tools() const = 0;
    virtual int polygon_vertex_radius(bool selected) const = 0;
    // The alignment line's start in scene coordinates (null: none yet).
    virtual QPointF& alignment_anchor() = 0;
};
}  // namespace vel
