// The window's side of display colour management: the photo table and the
// display table, the transform between the two screens, the colour-managed
// copies for the external view, and following either screen's profile.
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

#include <QDebug>

#include "src/views/display_colour.h"
#include "src/views/zev_graphics_view_external.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/window/screen_colours.h"
#include "src/document/window_services.h"
#include "src/window/view_keeper.h"
#include "src/window/window_environment.h"
#include "toolkit/core/timer.h"

namespace
{
// Builds the table through the transform, or empties it (the identity) when
// there is none or no memory for it.
void build_or_clear(std::vector<zev::pixel_argb>& table, cmsHTRANSFORM transform)
{
    if (transform == nullptr)
    {
        // Swapping with an empty temporary gives the memory back, which clear() would not.
        std::vector<zev::pixel_argb>().swap(table);
        return;
    }
    try
    {
        views::build_colour_table(table, transform);
    }
    catch (const std::bad_alloc&)
    {
        qWarning() << "No memory for a colour table; colours are shown unconverted.";
        // Whatever the interrupted build left behind is dropped, since a partly filled table would
        // not count as the identity.
        std::vector<zev::pixel_argb>().swap(table);
    }
}
// The profile serialised to memory: the first call, without a buffer, asks for the size and the
// second fills it. Empty on failure or below 128 bytes, the size of an ICC header, so callers may
// skip the header without checking.
std::vector<unsigned char> saved_bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size < 128)
        return {};
    std::vector<unsigned char> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    return bytes;
}

// Profiles that convert alike: the same tags and the same colour spaces (the
// header's date and identifier may differ). A photo in the screen's own
// profile then needs no table; most photos without a screen profile are sRGB.
bool converts_alike(cmsHPROFILE a, cmsHPROFILE b)
{
    const std::vector<unsigned char> first = saved_bytes(a);
    const std::vector<unsigned char> second = saved_bytes(b);
    if (first.empty() || first.size() != second.size())
        return false;
    // Header bytes 12 to 23 hold the device class, the colour space and the connection space; the
    // tag table and the tags start at 128. Two profiles that differ only in the creation date, at
    // bytes 24 to 35, therefore count as alike, while one changed byte in a tag makes them differ.
    return std::memcmp(first.data() + 12, second.data() + 12, 12) == 0 &&
           std::memcmp(first.data() + 128, second.data() + 128, first.size() - 128) == 0;
}

// The transform between the two screens; none when either has no profile or
// both convert alike (one screen shows both windows, say).
zev::colour_transforms::shared_transform screens_transform(cmsHPROFILE main_screen, cmsHPROFILE external_screen)
{
    if (main_screen == nullptr || external_screen == nullptr || converts_alike(main_screen, external_screen))
        return nullptr;
    return views::create_display_transform(main_screen, external_screen);
}
}  // namespace


vel::screen_colours::screen_colours(window_services& services, mask_pipeline& pipeline)
    : monitor_profile_helper(monitor_profile_source_for(false)),
      monitor_profile_helper_external(monitor_profile_source_for(true)), services(services), pipeline(pipeline)
{
}

// To be called once: an earlier profile would be overwritten without being closed, and a second
// connection would handle every change twice. The connection ends with the window widget, but the
// lambda uses this object, which has to live as long as changes can arrive.
void vel::screen_colours::follow_main_screen()
{
    monitor_profile = monitor_profile_helper.profile(services.window_widget());
    QObject::connect(&monitor_profile_helper, &zev::monitor_profile_helper::profile_changed, services.window_widget(),
                     [this](cmsHPROFILE profile, const QString& description)
                     { monitor_profile_changed(profile, description); });
}

void vel::screen_colours::follow_window_move()
{
    monitor_profile_helper.update(services.window_widget());
}

// Both profiles are owned here. They are set to null once closed, so a second call does not close
// them again.
void vel::screen_colours::release()
{
    if (monitor_profile != nullptr)
        cmsCloseProfile(monitor_profile);
    monitor_profile = nullptr;
    if (monitor_profile_external != nullptr)
        cmsCloseProfile(monitor_profile_external);
    monitor_profile_external = nullptr;
    monitor_transform.reset();
    release_external_view();
}

// Falls back to sRGB when the main screen has no profile, where aim_at_screen leaves the image's
// transform as it is. An image without a profile of its own is left alone.
void vel::screen_colours::aim_at_monitor_profile(vel::photo_image& image) const
{
    if (image.empty() || image.impl.icc_profile() == nullptr)
        return;
    if (monitor_profile != nullptr)
    {
        image.impl.create_transform(monitor_profile);
        return;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    image.impl.create_transform(srgb);
    // A Little CMS transform does not need its profiles once it is created, so this one can be
    // closed at once.
    cmsCloseProfile(srgb);
}

// Fills the pipeline's table from the photo's colours to the main screen's, or to sRGB without a
// screen profile. The table ends up empty, meaning no conversion, when there is no photo, the
// photo has no profile, both profiles convert alike, or the transform or its memory cannot be had.
void vel::screen_colours::calculate_icc_profile_lut()
{
    vel::photo_image& image_input_rotated = pipeline.image_input_rotated;
    zev::timer timer("calculating icc_profile_lut");
    cmsHPROFILE photo = image_input_rotated.impl.icc_profile();
    if (image_input_rotated.empty() || photo == nullptr)
    {
        std::cerr << "apply_icc_profile" << " No icc_profile_transform" << std::endl;
        std::vector<zev::pixel_argb>().swap(pipeline.icc_profile_lut);
        return;
    }
    // Set only when the profile is made here, so the end of the function knows whether to close
    // it; the screen's own profile stays open for later use.
    cmsHPROFILE srgb = monitor_profile == nullptr ? cmsCreate_sRGBProfile() : nullptr;
    cmsHPROFILE screen = monitor_profile != nullptr ? monitor_profile : srgb;
    zev::colour_transforms::shared_transform transform;
    if (!converts_alike(photo, screen))
    {
        transform = views::create_display_transform(photo, screen);
        if (transform == nullptr)
            std::cerr << "apply_icc_profile" << " No icc_profile_transform" << std::endl;
    }
    // A transform still null here empties the table, so the one built for an earlier photo is not
    // applied to this one.
    build_or_clear(pipeline.icc_profile_lut, transform.get());
    if (srgb != nullptr)
        cmsCloseProfile(srgb);
}

void vel::screen_colours::aim_at_screen(vel::photo_image& image) const
{
    if (monitor_profile != nullptr)
        image.impl.create_transform(monitor_profile);
}

// Has to follow every change of monitor_transform, since update_external_image uses the two as a
// pair.
void vel::screen_colours::update_monitor_lut()
{
    build_or_clear(monitor_lut, monitor_transform.get());
}

// Takes ownership of the profile and closes the one held before, so the caller must pass a handle
// of its own and not the one already held. Null asks for the profile of the screen showing the
// external view, or the main window while there is no such view.
void vel::screen_colours::set_monitor_profile(cmsHPROFILE profile)
{
    if (profile == nullptr)
        profile = monitor_profile_helper_external.profile(window_external_view != nullptr
                                                              ? static_cast<QWidget*>(window_external_view)
                                                              : services.window_widget());
    if (monitor_profile_external != nullptr)
        cmsCloseProfile(monitor_profile_external);
    monitor_profile_external = profile;
    monitor_transform = screens_transform(monitor_profile, monitor_profile_external);
    update_monitor_lut();
}

// Leaves out untouched while the external view is missing, hidden or not colour managed, so out
// may then hold an older picture.
void vel::screen_colours::update_external_image(const vel::view_image& composed, vel::view_image& out)
{
    if (window_external_view == nullptr || !window_external_view->isVisible() || !color_managed_external_view)
        return;
    zev::timer timer("void MainWindow::update_external_image(const zev::image_unified<zev::image_crossbreed>&, "
                     "zev::image_unified<zev::image_crossbreed>&)");
    if (composed.empty())
    {
        out = vel::view_image();
        return;
    }
    // The copy is reallocated only when the size changes: going from 1920 x 1080 to 1280 x 720
    // makes a new one, while composing again at the same size writes into the old one.
    if (out.width() != composed.width() || out.height() != composed.height())
        out = vel::view_image(composed.width(), composed.height());
    if (out.empty())
        return;  // no memory: reported by the allocation
    // Without a transform between the screens the copy is unchanged.
    static const std::vector<zev::pixel_argb> unchanged;
    // The table can be empty even with a transform, when there was no memory for it; the copy is
    // unchanged then too.
    views::convert_through_table(composed.impl, out.impl, monitor_transform != nullptr ? monitor_lut : unchanged);
}

// Takes ownership of the new profile. The transform between the screens, the transforms of the
// photo and the background, and the photo's table all depend on it, so they are rebuilt before the
// images are updated.
void vel::screen_colours::monitor_profile_changed(cmsHPROFILE profile, const QString& description)
{
    if (monitor_profile != nullptr)
        cmsCloseProfile(monitor_profile);
    std::cerr << "Monitor ICC profile changed: " << description.toUtf8().constData() << std::endl;
    monitor_profile = profile;
    monitor_transform = screens_transform(monitor_profile, monitor_profile_external);
    // The external copies must go through the new transform, not the old table.
    update_monitor_lut();
    aim_at_monitor_profile(pipeline.image_input_rotated);
    aim_at_monitor_profile(pipeline.image_background_loaded);
    // The background has just been given another transform, so what was composed from it before is
    // out of date.
    pipeline.background_dirty = true;
    calculate_icc_profile_lut();
    services.update_images(false);
}

// The transform and its table are rebuilt even while colour management is off, so they are current
// when it is switched on; only the recomposing is left out then.
void vel::screen_colours::external_monitor_profile_changed(cmsHPROFILE profile, const QString& description)
{
    std::cerr << "External View Monitor ICC profile changed: " << description.toUtf8().constData() << std::endl;
    set_monitor_profile(profile);
    if (color_managed_external_view)
    {
        pipeline.background_dirty = true;
        services.update_images(false);
    }
}
