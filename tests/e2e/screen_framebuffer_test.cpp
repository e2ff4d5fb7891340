// Modal windows of the real program on an X server without a window manager
// or compositor: what a grab of the whole screen ("xwd -root", which reads
// each window's part through that window's colormap) shows where a box, a
// file dialog, the settings and the about box stand over the main window is
// their content, not a black rectangle.
#include <string>

#include <gtest/gtest.h>

#include "program_setup_fixture.h"
#include "screen_framebuffer_fixture.h"

namespace
{
std::string described(const e2e::framebuffer_reading& reading)
{
    return std::to_string(reading.agreeing) + " of " + std::to_string(reading.pixels) +
           " pixels on the screen as in the window, " + std::to_string(reading.black_on_screen) +
           " black on the screen, " + std::to_string(reading.colours_in_window) + " colours in the window";
}

// The window titled so, once shown, and shown on the screen as it paints
// itself; a failure says what the screen held.
::testing::AssertionResult shows_on_screen(const QString& display, const QString& title)
{
    std::optional<e2e::shown_window> window;
    if (!e2e::wait_until([&] { return (window = e2e::find_shown_window(display, title)).has_value(); }, 60000))
        return ::testing::AssertionFailure() << "no window \"" << title.toStdString() << "\" was shown";
    e2e::framebuffer_reading reading;
    // Until it has painted (bounded).
    e2e::wait_until([&] { return e2e::screen_shows_window(reading = e2e::read_framebuffer_under(display, *window)); },
                    30000);
    if (!e2e::screen_shows_window(reading))
        return ::testing::AssertionFailure() << "\"" << title.toStdString() << "\": " << described(reading);
    return ::testing::AssertionSuccess();
}

// The window gone, once the key has reached it (a modal window has the
// keyboard: no window manager gives it elsewhere).
bool closes_on_key(const QString& display, const QString& title, const QString& key)
{
    if (!e2e::xdotool(display, {QStringLiteral("key"), key}))
        return false;
    return e2e::wait_until([&] { return !e2e::find_shown_window(display, title).has_value(); }, 30000);
}
}  // namespace

TEST(ScreenFramebuffer, BoxesAndDialogsOverTheWindowShowTheirContentOnTheScreen)
{
    e2e::x_server x;
    ASSERT_TRUE(x.start()) << "Xvfb did not start";
    e2e::program_world world;
    ASSERT_TRUE(world.start_service()) << "the stand-in service did not start";
    const QString map_file = world.root() + QStringLiteral("/buttons.txt");
    ASSERT_TRUE(e2e::starts_and_connects(world, x.display(), map_file)) << world.output_tail();
    ASSERT_TRUE(shows_on_screen(x.display(), QStringLiteral("Kestrune - Veltrim"))) << world.output_tail();

    // Without a photo, Delete answers with a box.
    const QString delete_button = QStringLiteral("b_delete");
    ASSERT_TRUE(e2e::click_mapped_button(x.display(), map_file, delete_button)) << world.output_tail();
    EXPECT_TRUE(shows_on_screen(x.display(), QStringLiteral("Error"))) << world.output_tail();
    ASSERT_TRUE(closes_on_key(x.display(), QStringLiteral("Error"), QStringLiteral("Return")))
        << world.output_tail();

    // The photo's file dialog, the toolkit's own (not the desktop's).
    const QString load_button = QStringLiteral("Load a photo. This is the photo taken with a regular lighting setup.");
    ASSERT_TRUE(e2e::click_mapped_button(x.display(), map_file, load_button)) << world.output_tail();
    EXPECT_TRUE(shows_on_screen(x.display(), QStringLiteral("Open Photo"))) << world.output_tail();
    ASSERT_TRUE(closes_on_key(x.display(), QStringLiteral("Open Photo"), QStringLiteral("Escape")))
        << world.output_tail();

    // The settings dialog, then the about box (a window without parent).
    const QString settings_button = QStringLiteral("b_settings");
    ASSERT_TRUE(e2e::click_mapped_button(x.display(), map_file, settings_button)) << world.output_tail();
    EXPECT_TRUE(shows_on_screen(x.display(), QStringLiteral("Settings"))) << world.output_tail();
    ASSERT_TRUE(closes_on_key(x.display(), QStringLiteral("Settings"), QStringLiteral("Escape")))
        << world.output_tail();
    const QString about_button = QStringLiteral("b_about");
    ASSERT_TRUE(e2e::click_mapped_button(x.display(), map_file, about_button)) << world.output_tail();
    EXPECT_TRUE(shows_on_screen(x.display(), QStringLiteral("About"))) << world.output_tail();
}
