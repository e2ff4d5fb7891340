// The window's display colour management, offscreen, with screens that the
// test gives the window's two screen-profile trackers.
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include <QApplication>
#include <QMoveEvent>

#include <gtest/gtest.h>

#include "colour_profiles_fixture.h"
#include "src/views/display_colour.h"
#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view_external.h"
#include "src/window/window_environment.h"
#include "toolkit/image/icc_profile.h"
#include "window_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
using views_test::screen_state;
using views_test::transformed;

// Everything written to the error stream while it lives.
class error_stream_capture
{
public:
    // Members are initialised in the order declared, so text_ exists by the time its buffer is
    // handed to the stream.
    error_stream_capture() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}
    // Runs before text_ is destroyed, so the process-wide stream is not left pointing at a dead
    // buffer. Captures that overlap must end in reverse order.
    ~error_stream_capture() { std::cerr.rdbuf(previous_); }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* previous_;
};

// Colours spread over the cube, the corners included.
std::vector<uint32_t> sample_colours()
{
    // Black, white and the three primaries, then 168 more in steps of 99,991, a step that varies
    // all three channels: 173 colours instead of the 16.7 million of the whole cube.
    std::vector<uint32_t> colours{0x000000u, 0xFFFFFFu, 0xFF0000u, 0x00FF00u, 0x0000FFu};
    for (uint32_t colour = 7; colour < (1u << 24); colour += 99991)
        colours.push_back(colour);
    return colours;
}

// The index is the colour as 0xRRGGBB without alpha. A colour with alpha bits set, or an empty
// table, makes at() throw instead of reading past the end.
uint32_t entry(const std::vector<zev::pixel_argb>& table, uint32_t colour)
{
    return table.at(colour).argb();
}

// The perceptual transform between two RGB profiles on BGRA bytes, alpha copied.
cmsHTRANSFORM lcms_transform(cmsHPROFILE from, cmsHPROFILE to)
{
    // The caller deletes the transform.
    return cmsCreateTransform(from, TYPE_BGRA_8, to, TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
}

// Gives the window two made-up screens, one for the main window and one for the external view. The
// window's sources and the test share the states, so a test that changes a state later changes
// what the window reads next.
class DisplayColourManagement : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Must be in place before make_window, which is why the tests fill in the screens'
        // profiles first and make the window afterwards. The function reads the fixture's members
        // when it is called, not here.
        vel::main_window_environment().monitor_profile_source = [this](bool external) {
            return std::make_unique<views_test::screen_double>(external ? external_screen : main_screen);
        };
    }

    // A photo of the size, in the profile, at 4 or 8 bytes per pixel.
    static vel::photo_image photo(cmsHPROFILE profile, int bytes_per_pixel, int width = 8, int height = 4)
    {
        vel::photo_image image;
        // One opaque colour all over; the tests that use this photo look at its profile and depth,
        // not at its picture.
        image.impl = zev::image_freeimage(width, height, zev::pixel_argb(0xFF336699u));
        image.impl.set_profile(profile);
        if (bytes_per_pixel == 8)
            image.impl.convert_to_64_bits();
        return image;
    }

    std::shared_ptr<screen_state> main_screen = std::make_shared<screen_state>();
    std::shared_ptr<screen_state> external_screen = std::make_shared<screen_state>();
};

// Compares the window's photo table, entry by entry, with a transform made separately from the
// same two profiles. Then it takes the screen's profile away to check the fallback to sRGB, and
// the case in which no table is needed.
TEST_F(DisplayColourManagement, PhotoTableIsThePhotosProfileToTheMainScreenAtEitherDepth)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE wide = views_test::wide_gamut_profile();
    main_screen->profile = views_test::profile_bytes(wide);
    const auto window = make_window();
    ASSERT_NE(vel::rooms(*window).screens.monitor_profile, nullptr);

    for (int bytes_per_pixel : {4, 8})
    {
        vel::rooms(*window).pipeline.image_input_rotated = photo(srgb, bytes_per_pixel);
        ASSERT_EQ(vel::rooms(*window).pipeline.image_input_rotated.impl.bytes_per_pixel(), bytes_per_pixel);
        // The photo's profile as it holds it (read back from its embedded
        // bytes), made into a transform by Little CMS itself.
        cmsHTRANSFORM expected =
            lcms_transform(vel::rooms(*window).pipeline.image_input_rotated.impl.icc_profile(), vel::rooms(*window).screens.monitor_profile);
        // Emptied so that the table checked below was built for this depth and is not left over
        // from the one before.
        vel::rooms(*window).pipeline.icc_profile_lut.clear();
        vel::rooms(*window).screens.calculate_icc_profile_lut();
        ASSERT_EQ(vel::rooms(*window).pipeline.icc_profile_lut.size(), size_t(views::colour_table_entries));
        int converted = 0;
        for (uint32_t colour : sample_colours())
        {
            // The table's index has no alpha, so the pixel is made opaque before it goes through
            // the transform, to match the table's opaque entries.
            const uint32_t expected_entry = transformed(expected, 0xFF000000u | colour);
            EXPECT_EQ(entry(vel::rooms(*window).pipeline.icc_profile_lut, colour), expected_entry) << std::hex << colour;
            // Counts the colours that the conversion really changes. Without one, an identity
            // table would pass the comparison above.
            converted += expected_entry != (0xFF000000u | colour);
        }
        EXPECT_GT(converted, 0) << "the screen's profile differs from the photo's";
        cmsDeleteTransform(expected);
    }

    // Without a screen profile the table aims at sRGB, as a photo does after loading.
    cmsHPROFILE none = nullptr;
    // The window now has no screen profile, and the variable holds the window's own until the
    // second swap gives it back. Nothing in between may close it.
    std::swap(vel::rooms(*window).screens.monitor_profile, none);
    vel::rooms(*window).pipeline.image_input_rotated = photo(wide, 4);
    vel::rooms(*window).screens.calculate_icc_profile_lut();
    cmsHTRANSFORM to_srgb = lcms_transform(vel::rooms(*window).pipeline.image_input_rotated.impl.icc_profile(), srgb);
    for (uint32_t colour : {0x123456u, 0xFF8000u, 0x00FFFFu})
        EXPECT_EQ(entry(vel::rooms(*window).pipeline.icc_profile_lut, colour), transformed(to_srgb, 0xFF000000u | colour));
    // An sRGB photo then needs no table at all: the identity, at no cost.
    vel::rooms(*window).pipeline.image_input_rotated = photo(srgb, 4);
    vel::rooms(*window).screens.calculate_icc_profile_lut();
    EXPECT_TRUE(vel::rooms(*window).pipeline.icc_profile_lut.empty());
    std::swap(vel::rooms(*window).screens.monitor_profile, none);
    cmsDeleteTransform(to_srgb);
    cmsCloseProfile(srgb);
    cmsCloseProfile(wide);
}

// With no photo loaded there is no profile to convert from. The table starts with four made-up
// entries, so finding it empty shows that the call cleared it.
TEST_F(DisplayColourManagement, PhotoWithoutProfileLeavesTheIdentityAndSaysSo)
{
    const auto window = make_window();
    vel::rooms(*window).pipeline.icc_profile_lut.assign(4, zev::pixel_argb(0u));
    error_stream_capture errors;
    vel::rooms(*window).screens.calculate_icc_profile_lut();
    EXPECT_NE(errors.text().find("apply_icc_profile No icc_profile_transform\n"), std::string::npos) << errors.text();
    // An empty photo table is the identity to the pipeline.
    EXPECT_TRUE(vel::rooms(*window).pipeline.icc_profile_lut.empty());
}

// The display table converts from the main screen to the external one. The external image is built
// from it when the view is shown and the setting is on; the test goes through the other
// combinations first.
TEST_F(DisplayColourManagement, DisplayTableAndExternalCopies)
{
    main_screen->profile = views_test::srgb_bytes();
    external_screen->profile = views_test::wide_gamut_bytes();
    const auto window = make_window();
    ASSERT_NE(vel::rooms(*window).screens.monitor_transform, nullptr);
    ASSERT_EQ(vel::rooms(*window).screens.monitor_lut.size(), size_t(views::colour_table_entries));
    for (uint32_t colour : sample_colours())
        EXPECT_EQ(entry(vel::rooms(*window).screens.monitor_lut, colour), transformed(vel::rooms(*window).screens.monitor_transform.get(), 0xFF000000u | colour))
            << std::hex << colour;

    // A composed image of 7 x 3 (a tail after groups of four) with every alpha.
    vel::view_image composed(7, 3);
    // Alpha runs from 0 to 216 in steps of 36 along the row, so a conversion that forces pixels
    // opaque or drops transparent ones is noticed.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            composed.impl.setPixel(x, y, qRgba(35 * x, 90 * y, 200, x == 0 ? 0 : 36 * x));
    // Differs from the composed image in size and colour, so any write to out shows up in the
    // comparisons below.
    const vel::view_image stale(zev::image_crossbreed(2, 2, zev::pixel_argb(0xFF010203u)));
    vel::view_image out = stale;

    // Hidden, or shown with the setting off: out stays as it was.
    vel::rooms(*window).screens.color_managed_external_view = true;
    vel::rooms(*window).screens.update_external_image(composed, out);
    EXPECT_EQ(out.impl, stale.impl);
    // Now the view is visible but the setting is off: the other half of the condition on its own.
    vel::rooms(*window).screens.window_external_view->show();
    vel::rooms(*window).screens.color_managed_external_view = false;
    vel::rooms(*window).screens.update_external_image(composed, out);
    EXPECT_EQ(out.impl, stale.impl);

    // Shown and on: a new size, colours through the table, alpha unchanged.
    vel::rooms(*window).screens.color_managed_external_view = true;
    vel::rooms(*window).screens.update_external_image(composed, out);
    ASSERT_EQ(out.width(), 7);
    ASSERT_EQ(out.height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
        {
            const uint32_t in = composed.impl.pixel(x, y);
            // Alpha comes from the input and colour from the table. An input of 0x242300C8 looks
            // up entry 0x2300C8 and keeps its alpha of 0x24.
            const uint32_t expected = (in & 0xFF000000u) | (entry(vel::rooms(*window).screens.monitor_lut, in & 0xFFFFFFu) & 0xFFFFFFu);
            EXPECT_EQ(out.impl.pixel(x, y), expected) << x << "," << y;
        }

    // No profile on the external screen: no transform, an unchanged copy.
    external_screen->profile.clear();
    vel::rooms(*window).screens.set_monitor_profile(nullptr);
    EXPECT_EQ(vel::rooms(*window).screens.monitor_transform, nullptr);
    // The image from the conversion above is still in out, so being equal to the input shows that
    // it was written again, this time unconverted.
    vel::rooms(*window).screens.update_external_image(composed, out);
    EXPECT_EQ(out.impl, composed.impl);
    vel::rooms(*window).screens.window_external_view->hide();
}

// Starts with two like screens and no conversion, then moves the external view and after it the
// main window to wide-gamut screens. After each move the tables are compared with transforms made
// here from the profiles that the window now holds.
TEST_F(DisplayColourManagement, ScreenChangesAreFollowed)
{
    main_screen->profile = views_test::srgb_bytes();
    external_screen->profile = views_test::srgb_bytes();
    const auto window = make_window();
    EXPECT_EQ(vel::rooms(*window).screens.monitor_transform, nullptr) << "both screens alike: nothing to convert";
    EXPECT_TRUE(vel::rooms(*window).screens.monitor_lut.empty());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    vel::rooms(*window).pipeline.image_input_rotated = photo(srgb, 4);

    // The external window moves to a wide-gamut screen.
    vel::rooms(*window).screens.monitor_profile_helper_external.update(vel::rooms(*window).screens.window_external_view);
    external_screen->number = 1;
    external_screen->profile = views_test::wide_gamut_bytes("Wide external screen");
    {
        error_stream_capture errors;
        // Stands in for a real move between screens. sendEvent returns after the handlers have
        // run, so their message is already in the capture.
        QMoveEvent move(QPoint(900, 0), QPoint(0, 0));
        QApplication::sendEvent(vel::rooms(*window).screens.window_external_view, &move);
        EXPECT_NE(errors.text().find("External View Monitor ICC profile changed: Wide external screen\n"),
                  std::string::npos)
            << errors.text();
    }
    ASSERT_NE(vel::rooms(*window).screens.monitor_transform, nullptr);
    const uint32_t orange = 0xFFFF8000u;
    cmsHTRANSFORM screens = lcms_transform(vel::rooms(*window).screens.monitor_profile, vel::rooms(*window).screens.monitor_profile_external);
    EXPECT_EQ(entry(vel::rooms(*window).screens.monitor_lut, 0xFF8000u), transformed(screens, orange));
    cmsDeleteTransform(screens);
    // Kept for the second move: the same colour must then give another entry, which shows that the
    // table was rebuilt for the new main screen.
    const uint32_t before = entry(vel::rooms(*window).screens.monitor_lut, 0xFF8000u);
    EXPECT_NE(before, orange);

    // The main window moves to a wide-gamut screen as well: the photo table
    // follows, the display table is rebuilt (now wide to wide), the images too.
    vel::rooms(*window).screens.monitor_profile_helper.update(window.get());
    main_screen->number = 1;
    main_screen->profile = views_test::wide_gamut_bytes("Wide main screen");
    // Read after the first update call, so that the later check counts what the screen change
    // alone sets off: exactly one image update.
    const long long updates = vel::rooms(*window).image_update_count;
    {
        error_stream_capture errors;
        vel::rooms(*window).screens.monitor_profile_helper.update(window.get());
        EXPECT_NE(errors.text().find("Monitor ICC profile changed: Wide main screen\n"), std::string::npos)
            << errors.text();
    }
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);
    // Either the background is marked to be made again or there is none loaded that could be out
    // of date.
    EXPECT_TRUE(vel::rooms(*window).pipeline.background_dirty || vel::rooms(*window).pipeline.image_background_loaded.empty());
    ASSERT_NE(vel::rooms(*window).screens.monitor_transform, nullptr);
    screens = lcms_transform(vel::rooms(*window).screens.monitor_profile, vel::rooms(*window).screens.monitor_profile_external);
    EXPECT_EQ(entry(vel::rooms(*window).screens.monitor_lut, 0xFF8000u), transformed(screens, orange));
    EXPECT_NE(entry(vel::rooms(*window).screens.monitor_lut, 0xFF8000u), before);
    cmsDeleteTransform(screens);
    ASSERT_EQ(vel::rooms(*window).pipeline.icc_profile_lut.size(), size_t(views::colour_table_entries));
    cmsHTRANSFORM photo_to_screen =
        lcms_transform(vel::rooms(*window).pipeline.image_input_rotated.impl.icc_profile(), vel::rooms(*window).screens.monitor_profile);
    EXPECT_EQ(entry(vel::rooms(*window).pipeline.icc_profile_lut, 0xFF8000u), transformed(photo_to_screen, orange));
    // The photo's own transform aims at the new screen as well.
    ASSERT_NE(vel::rooms(*window).pipeline.image_input_rotated.impl.icc_profile_transform(), nullptr);
    // Compares the colour bits and leaves alpha out.
    EXPECT_EQ(transformed(vel::rooms(*window).pipeline.image_input_rotated.impl.icc_profile_transform(), orange) & 0xFFFFFFu,
              transformed(photo_to_screen, orange) & 0xFFFFFFu);
    cmsDeleteTransform(photo_to_screen);
    EXPECT_EQ(zev::icc_profile_description(vel::rooms(*window).screens.monitor_profile), QStringLiteral("Wide main screen"));

    cmsCloseProfile(srgb);
}
// Follows the colour to the painted widget: grabs the external view with the setting on and then
// off, and reads the same point both times.
TEST_F(DisplayColourManagement, TheExternalViewShowsTheColourManagedCopyWhenTheSettingSaysSo)
{
    main_screen->profile = views_test::srgb_bytes();
    external_screen->profile = views_test::wide_gamut_bytes();
    const auto window = make_window();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    vel::rooms(*window).pipeline.image_input_rotated = photo(srgb, 4, 40, 30);
    // The photo is used further on, so it must not depend on this handle staying open.
    cmsCloseProfile(srgb);
    vel::rooms(*window).viewing.view_mode = vel::view_mode::photo;
    vel::rooms(*window).screens.color_managed_external_view = true;
    vel::rooms(*window).screens.apply_external_view_color_management();
    EXPECT_TRUE(vel::rooms(*window).screens.scene_image_external->color_managed);

    zev_graphics_view_external& external = *vel::rooms(*window).screens.window_external_view;
    // The view has to be visible before update_external_image is called below, since that call
    // leaves its output alone while the view is hidden.
    vel::rooms(*window).screens.toggle_external_view();
    ASSERT_TRUE(external.isVisible());
    const uint32_t orange = 0xFFFF8000u;
    // One colour all over, so the pixel read back does not depend on scaling or on rounding of the
    // position.
    vel::rooms(*window).pipeline.image_result = vel::view_image(zev::image_crossbreed(40, 30, zev::pixel_argb(orange)));
    vel::rooms(*window).screens.update_external_image(vel::rooms(*window).pipeline.image_result, vel::rooms(*window).pipeline.image_result_external);
    // Comes before the point is mapped, as fitting changes the scale and with it where the scene's
    // middle (20, 15) falls in the view.
    external.fit_to_scene();
    const QPoint middle = external.mapFromScene(QPointF(20, 15));
    const uint32_t managed = (orange & 0xFF000000u) | (entry(vel::rooms(*window).screens.monitor_lut, orange & 0xFFFFFFu) & 0xFFFFFFu);
    // If the table left orange as it is, the two grabs could not tell the managed copy from the
    // main image.
    ASSERT_NE(managed, orange);
    EXPECT_EQ(external.viewport()->grab().toImage().pixel(middle), managed);

    // Off: the external view paints the main images as they are.
    vel::rooms(*window).screens.color_managed_external_view = false;
    vel::rooms(*window).screens.apply_external_view_color_management();
    // No image is computed again here: the main result still holds plain orange, and the view has
    // to switch to it.
    EXPECT_EQ(external.viewport()->grab().toImage().pixel(middle), orange);
    vel::rooms(*window).screens.toggle_external_view();
    EXPECT_FALSE(external.isVisible());
}
}  // namespace
