// The partner's saves while the service answers late: a photo loaded and at
// once saved (its folder with "ExportAllInFolder", or itself with
// "SaveBeforeFolderChange") is saved with its AI mask, the one its load asked
// for, never as the whole photo.
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "program_setup_fixture.h"

namespace
{
// The arguments of a "DoAction" call: one entry, "Name", holding the action to run.
QVariantMap late_action(const QString& name)
{
    return {{QStringLiteral("Name"), name}};
}

// The share of the PNG's pixels that are opaque, read by libpng; -1 when it
// cannot be read.
double opaque_share(const QString& png)
{
    const auto image = e2e::read_png(png);
    if (!image || image->width == 0 || image->height == 0)
        return -1;
    // Only alpha 255 counts, so a half-transparent edge or shadow pixel does not raise the share.
    long long opaque = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            opaque += image->at(x, y, 3) == 255 ? 1 : 0;
    // The width is made a double before the multiplication, so the area is not computed in int.
    return double(opaque) / (double(image->width) * image->height);
}

// Polls "IsBusy" up to 3000 times with 100 ms between, so it gives up after five minutes of pauses
// plus the time of the calls. False means either that a query went unanswered or that the program
// stayed busy.
bool idle_again(e2e::program_world& world)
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

// One row of the test: the command that saves, and how many photos are put in the folder, which is
// also how many files the save must write.
struct late_save
{
    const char* command;
    int photos;
};

// GoogleTest finds this by argument-dependent lookup and prints the command instead of the bytes
// of the row.
void PrintTo(const late_save& row, std::ostream* out)
{
    *out << row.command;
}

class LateMaskSave : public ::testing::TestWithParam<late_save>
{
};

TEST_P(LateMaskSave, ThePartnersSaveRightAfterTheLoadWritesTheCutOut)
{
    const late_save& r = GetParam();
    e2e::program_world world;
    // The delay must outlast the arrival of the save; with a prompt mask the test would pass
    // without meeting the late case.
    ASSERT_TRUE(world.start_service({QStringLiteral("--result-delay"), QStringLiteral("2000")}))
        << "the stand-in service did not start";
    // Written before the start, so that the settings file is there when the program comes up.
    world.write_settings(e2e::output_at_photo_size());
    ASSERT_TRUE(e2e::starts_and_connects(world)) << world.output_tail();

    const QString photos = world.make_folder(QStringLiteral("folder"));
    // The outputs get a folder of their own, so each PNG found there later comes from a save.
    const QString exports = world.make_folder(QStringLiteral("folder_exports"));
    for (int i = 0; i < r.photos; ++i)
        ASSERT_TRUE(e2e::write_test_photo(photos + QStringLiteral("/photo_%1.jpg").arg(i), QSize(320, 240)));
    ASSERT_TRUE(world.call(QStringLiteral("DoAction"), late_action(QStringLiteral("EnableAutoAIMode"))));
    const bool before_folder_change = QString(r.command) == QLatin1String("SaveBeforeFolderChange");
    // The save before a folder change is Auto Save's.
    if (before_folder_change)
    {
        ASSERT_TRUE(world.call(QStringLiteral("DoAction"), late_action(QStringLiteral("EnableAutoMode"))));
    }
    ASSERT_TRUE(world.call(QStringLiteral("SetPath"), {{QStringLiteral("Name"), QStringLiteral("ExportLocation")},
                                                       {QStringLiteral("Value"), exports}}));

    const QPair<QString, QVariantMap> save =
        before_folder_change ? qMakePair(QString(r.command), QVariantMap())
                             : qMakePair(QStringLiteral("DoAction"), late_action(QStringLiteral("ExportAllInFolder")));
    // The save rides with the load, as a partner that sends both at once.
    const QList<qint32> ids = world.send_together(
        {{QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), photos + QStringLiteral("/photo_0.jpg")}}}, save});
    // The ids come back in the order of the commands: ids[0] is the load, ids[1] the save.
    ASSERT_TRUE(world.wait_for_reply(ids[0], 120000)) << world.output_tail();
    const auto answer = world.wait_for_reply(ids[1], 120000);
    ASSERT_TRUE(answer) << world.output_tail();
    if (before_folder_change)
    {
        EXPECT_EQ(*answer, QVariant(true)) << world.output_tail();
    }
    // The files are counted only once the program is idle, so that work still running after the
    // reply is not missed.
    ASSERT_TRUE(idle_again(world)) << world.output_tail();

    const QStringList outputs = QDir(exports).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    EXPECT_EQ(outputs.size(), r.photos) << outputs.join(", ").toStdString() << "\n" << world.output_tail();
    // The count covers only messages already read from the socket; the "IsBusy" queries above read
    // them in while waiting for their replies.
    EXPECT_EQ(world.action_done_count(QStringLiteral("ImageSaved")), r.photos);
    for (const QString& output : outputs)
    {
        const double share = opaque_share(exports + QLatin1Char('/') + output);
        // The drawn car covers a little under a quarter of the photo: body 0.17, cabin above it
        // 0.05, lower wheel halves 0.02. A photo saved whole would give 1, and an unreadable file
        // gives -1 and fails here.
        EXPECT_GT(share, 0.05) << output.toStdString();
        EXPECT_LT(share, 0.6) << output.toStdString() << " is not cut out (" << share << " opaque)";
    }
    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
}

INSTANTIATE_TEST_SUITE_P(PartnerCommands, LateMaskSave,
                         ::testing::Values(late_save{"ExportAllInFolder", 3}, late_save{"SaveBeforeFolderChange", 1}));
}  // namespace
