// The main view's state and the window's view work: the five view modes, the
// zoom, the fitting of the views to what they show and the stored view at
// start. It is what the image views reach through vel::view_host. It is
// given the window's services, the settings keeper, the screens and the
// panels' tools; the navigation panel, made after it, hands it the navigator
// once built (follow_with); the rest it needs of the window it asks through
// vel::view_keeper_host.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <qnamespace.h>

#include "src/kinds/background_kind.h"
#include "src/pipeline/view_mode.h"
#include "src/views/display_pixels.h"
#include "src/views/scene_image.h"
#include "src/views/tool_controls.h"
#include "src/views/view_host.h"

class QGraphicsScene;
class QSettings;
class QWidget;
class zev_graphics_view;
class zev_graphics_view_external;
class zev_graphics_view_navigation;

namespace vel
{
class mask_pipeline;
class screen_colours;
class settings_keeper;
struct update_images_parameters;
class window_services;

// What the view keeper asks of the window beyond its services: the
// pipeline's entry points that run with the control values the window
// gathers from the panels.
class view_keeper_host
{
public:
    virtual ~view_keeper_host();

    virtual bool handle_polygon_press(QPoint view_position, Qt::MouseButton button) = 0;
    virtual void border_shrink(bool fast_mode, bool forced) = 0;
};

class view_keeper : public view_host
{
public:
    // The screens keep the external view, and tool_set is the panels' tools
    // the views read.
    view_keeper(view_keeper_host& host, window_services& services, settings_keeper& settings,
                mask_pipeline& pipeline, screen_colours& screens, tool_controls& tool_set);
    // What the navigation panel, made after the views (it steers them),
    // hands them once it has built the navigator: the navigator, which
    // follows the main view, and the panel's "Fit" and "1:1" buttons, each
    // clicked on a later turn of the event loop. Until then, and once the
    // panel has taken them back as it goes (an empty link), no navigator
    // follows the main view and no button is clicked.
    struct navigator_link
    {
        zev_graphics_view_navigation* view = nullptr;
        std::function<void()> click_fit_later;
        std::function<void()> click_one_to_one_later;
    };
    void follow_with(navigator_link link) { navigator = std::move(link); }

    // ---- the view modes (view_modes.cpp) ----

    // One of the five view switches.
    void show_view_mode(vel::view_mode mode);
    void show_photo_view();
    void show_mask_view();
    void show_background_view();
    void show_composite_view();
    void show_output_view();
    // The mode becomes mode; through_switch: the header's buttons show it
    // first, as a click on them would.
    void set_view_mode(vel::view_mode mode, bool through_switch);
    // The mode becomes mode and the header's buttons show it.
    void show_mode_on_button(vel::view_mode mode);

    // ---- fitting and the scene rectangles (view_modes.cpp) ----

    // Fits the views to what they show.
    void fit_views(bool refit_main);
    // The main view's scene rectangle becomes rect; the visible region
    // follows in proportion.
    void set_view_scene_rect(const QRectF& rect);
    // What the pipeline asks of the views: the three scene rectangles, the
    // navigator fitted to the main item, the output view repainted.
    void set_view_scene_rects(const QRectF& rect);
    void fit_navigation_to_photo();
    void repaint_output_view();
    // The pipeline rewrote its image_result inside region only.
    void result_pixels_changed(qint64 key_before, QRect region);

    // ---- the zoom (view_zoom.cpp) ----

    // One step of the zoom box's list up or down from the current zoom.
    void zoom_step(bool zoom_in);
    // The main view takes the editing state's zoom (at every change of it).
    void take_zoom();
    // The main view's scale, changed by the view itself (a wheel turn, a
    // fit), becomes the editing state's zoom.
    void report_zoom();

    // The subject's bounding box searched anew over the whole photo.
    void recompute_bounding_box();

    // ---- the stored view and the pointer (view_keeper.cpp) ----

    // The stored zoom and centre; the deferred start-up step skips it once
    // it ran.
    void restore_view();
    // A key changes what the view under the pointer shows (the brush's outline).
    void repaint_main_view_under_pointer();

    // ---- vel::view_host ----

    QWidget* window_widget() override;
    QSettings& settings_store() override;
    void save_settings() override;
    // Sets the editing state's zoom, which the main view takes (NaN, 0.01
    // and below or above 10000: 100 %); nothing before the view is built.
    void set_zoom(float percent) override;
    mask_pipeline& working_pipeline() override { return pipeline; }
    const mask_pipeline& working_pipeline() const override { return pipeline; }
    vel::view_mode current_view_mode() const override { return view_mode; }
    scene_image* photo_item(bool external) const override;
    zev_graphics_view* main_view() const override { return view_main; }
    zev_graphics_view_navigation* navigator_view() const override;
    zev_graphics_view_external* external_view() const override;
    scene_image_watch& scene_watch() override { return scene_items_watch; }
    views::display_copies& shown_copies() override { return display_copies; }
    QPoint display_offset() const override { return photo_offset; }
    long long photo_loads() const override { return photo_load_count; }
    void update_images(bool fast_mode) override;
    void update_images(std::unique_ptr<update_images_parameters>& params, bool fast_mode) override;
    bool handle_polygon_press(QPoint view_position, Qt::MouseButton button) override;
    // Copies the working shift of both scene items into what they paint.
    void commit_image_shift() override;
    void set_user_crop(const QRectF& crop) override { crop_rect_user = crop; }
    tool_controls& tools() override { return tool_set; }
    const tool_controls& tools() const override { return tool_set; }
    int polygon_vertex_radius(bool selected) const override;
    QPointF& alignment_anchor() override { return alignment_start; }

    // ---- state ----

    QGraphicsScene* scene_main = nullptr;
    scene_image* scene_image_main = nullptr;
    zev_graphics_view* view_main = nullptr;
    QRectF crop_rect_user;
    std::function<void(vel::view_mode)> on_view_mode_button;
    vel::view_mode view_mode = vel::view_mode::photo;
    // Queued composite clicks whose image update is skipped.
    int composite_updates_to_skip = 0;
    // Subtracted from the crop (pipeline.document.crop()) and rect_border for display (photo pixels).
    QPoint photo_offset;
    // The first click of the alignment tool, scene units; (0, 0) is none.
    QPointF alignment_start;
    // Raised by every photo load: the view's last stroke belongs to one load.
    long long photo_load_count = 0;
    // Shared by the scene items: the main view's transform at the last paint.
    scene_image_watch scene_items_watch;
    // The premultiplied copies the scene items paint from.
    views::display_copies display_copies;
    // The centre set_view_scene_rect keeps across calls.
    QPointF view_rect_centre;
    bool view_rect_centre_set = false;
    int vertex_radius_selected = 11;
    int vertex_radius = 7;
    bool view_restored = false;
    // True while the restored view waits for the first photo (restore_view
    // ran on an empty scene); load_photo restores it then.
    bool start_view_owed = false;

private:
    struct view_switch;
    void switch_to_photo_or_mask(vel::view_mode target);

    view_keeper_host& host;
    window_services& services;
    settings_keeper& settings;
    mask_pipeline& pipeline;
    navigator_link navigator;
    screen_colours& screens;
    tool_controls& tool_set;
};
}  // namespace vel
