// A user's road through the real program's window on an X server of the
// test's own: the partner loads a photo, the user clicks "Calculate Mask",
// then saves with Ctrl+S and with "Save this photo".
#include <QFile>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "program_setup_fixture.h"

namespace
{
// The side file written by "SaveBrush" reports an AI mask (bounded).
bool brush_reports_ai_mask(e2e::program_world& world, const QString& side_file)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (!world.call(QStringLiteral("SaveBrush"), {}))
            return false;
        if (e2e::side_file_ai_mask_flag(side_file) == 1)
            return true;
        e2e::pause_in_event_loop(250);
    }
    return false;
}
}  // namespace

TEST(GuiRoad, MaskIsCalculatedAndPhotoSavedByKeyAndButton)
{
    e2e::x_server x;
    ASSERT_TRUE(x.start()) << "Xvfb did not start";
    e2e::program_world world;
    ASSERT_TRUE(world.start_service()) << "the stand-in service did not start";
    world.write_settings(e2e::output_at_photo_size());
    const QString map_file = world.root() + QStringLiteral("/buttons.txt");
    ASSERT_TRUE(e2e::starts_and_connects(world, x.display(), map_file)) << world.output_tail();

    const e2e::photo_road road = e2e::make_photo_road(world);
    ASSERT_FALSE(road.photo.isEmpty());

    // The mask comes from the click, not from loading.
    ASSERT_TRUE(world.call(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("DisableAutoAIMode")}}));
    ASSERT_TRUE(world.call(QStringLiteral("SetPath"), {{QStringLiteral("Name"), QStringLiteral("ExportLocation")},
                                                       {QStringLiteral("Value"), road.exports}}));
    ASSERT_TRUE(world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), road.photo}}))
        << world.output_tail();

    // The map names the button after the panel's member that holds it.
    ASSERT_TRUE(e2e::click_mapped_button(x.display(), map_file, QStringLiteral("b_calculate_mask")))
        << "no \"Calculate Mask\" to click" << world.output_tail();
    ASSERT_TRUE(brush_reports_ai_mask(world, road.side_file)) << world.output_tail();

    const auto window = e2e::xdotool(x.display(), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--class"), QStringLiteral("Veltrim")});
    ASSERT_TRUE(window && !window->trimmed().isEmpty()) << "no shown window";
    const QString window_id = QString::fromUtf8(window->trimmed().split('\n').first());
    ASSERT_TRUE(e2e::xdotool(x.display(), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_id}));
    int saved = world.action_done_count(QStringLiteral("ImageSaved"));
    ASSERT_TRUE(e2e::xdotool(x.display(), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                           QStringLiteral("ctrl+s")}));
    ASSERT_TRUE(world.wait_for_action_done(QStringLiteral("ImageSaved"), saved)) << world.output_tail();
    QString output = e2e::only_png_in(road.exports);
    ASSERT_FALSE(output.isEmpty());
    EXPECT_TRUE(e2e::output_cuts_out_subject(output, road.cut_out));

    // The button writes the output again.
    ASSERT_TRUE(QFile::remove(output));
    saved = world.action_done_count(QStringLiteral("ImageSaved"));
    ASSERT_TRUE(e2e::click_mapped_button(x.display(), map_file, QStringLiteral("b_save")))
        << "no \"Save this photo\" to click" << world.output_tail();
    ASSERT_TRUE(world.wait_for_action_done(QStringLiteral("ImageSaved"), saved)) << world.output_tail();
    output = e2e::only_png_in(road.exports);
    ASSERT_FALSE(output.isEmpty());
    EXPECT_TRUE(e2e::output_cuts_out_subject(output, road.cut_out));

    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
}
