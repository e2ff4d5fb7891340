// The screens' colour and the external view: the profiles of the screens the
// main window and the external view stand on, the photo table (the working
// photo's profile to the main window's screen) and the display table (one
// screen to the other), the colour-managed copies for the external view, and
// the external view's window itself.
#pragma once

#include <vector>

#include <QString>

#include <lcms2.h>

#include "src/pipeline/pipeline_types.h"
#include "toolkit/files/monitor_profile_helper.h"
#include "toolkit/image/colour_transforms.h"
#include "toolkit/image/pixel.h"

class QWidget;
class scene_image;
class zev_graphics_view;
class zev_graphics_view_external;

namespace vel
{
class mask_pipeline;
class window_services;

class screen_colours
{
public:
    // The main window's screen is the one the photos are shown for; the
    // pipeline holds the working photo, the background and the photo table.
    // Made before the views: the main view is handed to build_external_view.
    screen_colours(window_services& services, mask_pipeline& pipeline);
    screen_colours(const screen_colours&) = delete;
    screen_colours& operator=(const screen_colours&) = delete;

    // Takes the main window's screen profile and follows its changes.
    void follow_main_screen();
    // Closes both profiles, drops the transform and lets the external view
    // go; the window calls it as it goes.
    void release();

    // The photo table (the pipeline's icc_profile_lut): the working photo's
    // profile to the main window's screen profile (sRGB without one).
    void calculate_icc_profile_lut();
    void update_monitor_lut();
    // Points a loaded photo's or background's colour transform at the main
    // window's screen profile (sRGB without one); loading calls it before
    // calculate_icc_profile_lut.
    void aim_at_monitor_profile(photo_image& image) const;
    // Gives image a colour transform towards the main window's screen, when
    // its profile is known.
    void aim_at_screen(photo_image& image) const;
    // out := the colour-managed copy of composed, while the external view is
    // shown colour-managed.
    void update_external_image(const view_image& composed, view_image& out);
    // The screen-profile trackers' reports; each takes the profile.
    void monitor_profile_changed(cmsHPROFILE profile, const QString& description);
    void external_monitor_profile_changed(cmsHPROFILE profile, const QString& description);
    // The external view's screen profile becomes profile, or the one of the
    // screen it stands on when null; the display table follows.
    void set_monitor_profile(cmsHPROFILE profile);

    // Builds the external view window (hidden) on a scene of its own; it
    // takes its background look from main_view (none when null).
    void build_external_view(zev_graphics_view* main_view);
    // The navigation panel's button: hides a shown external view, or shows
    // it for the screen it stands on.
    void toggle_external_view();
    // The external item paints colour-managed as color_managed_external_view says.
    void apply_external_view_color_management();
    void close_external_view();
    void release_external_view();
    void leave_external_full_screen();
    // Fits the external view, when it exists, to its scene and repaints it.
    void refit_external_view();
    // Repaints the external item; a shown external view shows the whole image again.
    void repaint_external_image();
    scene_image* external_item() const { return scene_image_external; }
    zev_graphics_view_external* external_view() const { return window_external_view; }
    // The main window moved: its profile follows the screen it now stands on.
    void follow_window_move();
    // Whether the external view shows colour-managed copies; apply_external_view_color_management
    // makes a change visible.
    void set_color_managed(bool managed) { color_managed_external_view = managed; }
    bool color_managed() const { return color_managed_external_view; }

    zev::monitor_profile_helper monitor_profile_helper;
    cmsHPROFILE monitor_profile = nullptr;
    zev::colour_transforms::shared_transform monitor_transform;
    zev::monitor_profile_helper monitor_profile_helper_external;
    cmsHPROFILE monitor_profile_external = nullptr;
    // The display table: every 24-bit colour from the main window's screen
    // profile to the external view's; empty while there is no
    // monitor_transform (the copies are then unchanged).
    std::vector<zev::pixel_argb> monitor_lut;
    bool color_managed_external_view = false;
    scene_image* scene_image_external = nullptr;
    zev_graphics_view_external* window_external_view = nullptr;

private:
    window_services& services;
    mask_pipeline& pipeline;
};
}  // namespace vel
