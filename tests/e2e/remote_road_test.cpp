// The partner's road through the real program, offscreen: automatic AI masks
// and saving switched on over the channel, a photo loaded, saved before the
// partner moves on, the side file written, and the program ended.
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "program_setup_fixture.h"

namespace
{
QVariantMap action(const QString& name)
{
    return {{QStringLiteral("Name"), name}};
}

// Asks "IsBusy" until the program answers false. The bound only keeps a
// program that never ends its work from holding the test: a folder run of
// several photos on a machine busy with other builds takes its time.
bool becomes_idle(e2e::program_world& world)
{
    for (int attempt = 0; attempt < 3000; ++attempt) {
        const auto busy = world.call(QStringLiteral("Query"), {{QStringLiteral("Value"), QStringLiteral("IsBusy")}});
        if (!busy)
            return false;
        if (!busy->toBool())
            return true;
        e2e::pause_in_event_loop(100);
    }
    return false;
}
}  // namespace

TEST(RemoteRoad, PhotoIsCutOutSavedAndKeptInItsSideFile)
{
    e2e::program_world world;
    ASSERT_TRUE(world.start_service()) << "the stand-in service did not start";
    world.write_settings(e2e::output_at_photo_size());
    ASSERT_TRUE(e2e::starts_and_connects(world)) << world.output_tail();

    const e2e::photo_road road = e2e::make_photo_road(world);
    ASSERT_FALSE(road.photo.isEmpty());

    ASSERT_TRUE(world.call(QStringLiteral("DoAction"), action(QStringLiteral("EnableAutoAIMode"))));
    ASSERT_TRUE(world.call(QStringLiteral("SetPath"), {{QStringLiteral("Name"), QStringLiteral("ExportLocation")},
                                                       {QStringLiteral("Value"), road.exports}}));
    ASSERT_TRUE(world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), road.photo}}))
        << world.output_tail();
    // The load is answered once the photo is loaded; its automatic AI
    // request follows, and "IsBusy" is true until it has ended: a brush
    // written then holds the AI mask.
    EXPECT_TRUE(becomes_idle(world));
    ASSERT_TRUE(world.call(QStringLiteral("SaveBrush"), {}));
    EXPECT_EQ(e2e::side_file_ai_mask_flag(road.side_file), 1) << world.output_tail();

    ASSERT_TRUE(world.call(QStringLiteral("DoAction"), action(QStringLiteral("EnableAutoMode"))));
    const int saved_before = world.action_done_count(QStringLiteral("ImageSaved"));
    const auto must_save = world.call(QStringLiteral("SaveBeforeFolderChange"), {});
    ASSERT_TRUE(must_save);
    EXPECT_EQ(must_save->userType(), QMetaType::Bool);
    EXPECT_TRUE(must_save->toBool());
    ASSERT_TRUE(world.wait_for_action_done(QStringLiteral("ImageSaved"), saved_before))
        << world.output_tail();
    EXPECT_TRUE(becomes_idle(world));

    const QString output = e2e::only_png_in(road.exports);
    ASSERT_FALSE(output.isEmpty()) << "files in the export folder: "
                                   << QDir(road.exports).entryList(QDir::Files).join(", ").toStdString();
    EXPECT_TRUE(e2e::output_cuts_out_subject(output, road.cut_out));

    ASSERT_TRUE(world.call(QStringLiteral("SaveBrush"), {}));
    EXPECT_TRUE(e2e::side_file_holds_ai_mask(road.side_file, road.reference));

    ASSERT_TRUE(world.call(QStringLiteral("DoAction"), action(QStringLiteral("DisableAutoMode"))));
    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
}

// The partner's folder road: "ExportAllInFolder", then "IsBusy" asked from
// its answer on until false, then the partner goes on. True from the first
// question (the run's start, its first photo's AI mask, included), and the
// first false comes once every photo of the folder is saved: a partner that
// stops there loses none.
TEST(RemoteRoad, IsBusyFromTheFolderRunsAnswerOnUntilEveryPhotoIsSaved)
{
    e2e::program_world world;
    ASSERT_TRUE(world.start_service()) << "the stand-in service did not start";
    world.write_settings(e2e::output_at_photo_size());
    ASSERT_TRUE(e2e::starts_and_connects(world)) << world.output_tail();

    const QString photos = world.make_folder(QStringLiteral("folder"));
    const QString exports = world.make_folder(QStringLiteral("folder_exports"));
    constexpr int photo_count = 6;
    for (int i = 0; i < photo_count; ++i)
        ASSERT_TRUE(e2e::write_test_photo(photos + QStringLiteral("/photo_%1.jpg").arg(i), QSize(320, 240)));
    ASSERT_TRUE(world.call(QStringLiteral("SetPath"), {{QStringLiteral("Name"), QStringLiteral("ExportLocation")},
                                                       {QStringLiteral("Value"), exports}}));
    ASSERT_TRUE(world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), photos + "/photo_0.jpg"}}))
        << world.output_tail();
    ASSERT_TRUE(becomes_idle(world));

    ASSERT_TRUE(world.call(QStringLiteral("DoAction"), action(QStringLiteral("ExportAllInFolder"))));
    const auto outputs = [&exports] { return QDir(exports).entryList({QStringLiteral("*.png")}, QDir::Files); };
    const auto first = world.call(QStringLiteral("Query"), {{QStringLiteral("Value"), QStringLiteral("IsBusy")}});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->userType(), QMetaType::Bool);
    EXPECT_TRUE(first->toBool()) << "asked right after the answer; outputs then: "
                                 << outputs().join(", ").toStdString();
    ASSERT_TRUE(becomes_idle(world)) << world.output_tail();
    EXPECT_EQ(outputs().size(), photo_count) << outputs().join(", ").toStdString();
    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
}
