// Commands the partner sends in one write are carried out in the order sent:
// a question answers after what came before it, and "Quit" ends the program
// only once the commands before it have run and been answered, also when the
// partner closes its connection right after sending them.
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "program_setup_fixture.h"

namespace
{
constexpr int order_wait_ms = 60000;

QVariantMap order_action(const QString& name)
{
    return {{QStringLiteral("Name"), name}};
}

// The program started with automatic AI masks off, the photo loaded.
::testing::AssertionResult starts_with_photo(e2e::program_world& world, const QString& photo)
{
    if (!world.start_service())
        return ::testing::AssertionFailure() << "the stand-in service did not start";
    if (const auto started = e2e::starts_and_connects(world); !started)
        return started;
    if (!world.call(QStringLiteral("DoAction"), order_action(QStringLiteral("DisableAutoAIMode")), order_wait_ms))
        return ::testing::AssertionFailure() << "automatic masks could not be switched off";
    if (!world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), photo}}, order_wait_ms))
        return ::testing::AssertionFailure() << "the photo was not loaded";
    return ::testing::AssertionSuccess();
}

// Samples of the PNG's first channel that are white, read by libpng.
int white_samples(const QString& png)
{
    const auto image = e2e::read_png(png);
    if (!image)
        return -1;
    int white = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            white += image->at(x, y, 0) == 255 ? 1 : 0;
    return white;
}
}  // namespace

TEST(PartnerCommandOrder, QuitSentBehindALoadAndASaveOfTheBrushEndsTheProgramOnlyAfterTheSave)
{
    e2e::program_world world;
    const QSize size(320, 240);
    const QString photo = e2e::write_world_photo(world, size);
    ASSERT_FALSE(photo.isEmpty());
    ASSERT_TRUE(starts_with_photo(world, photo)) << world.output_tail();

    // A brush plane with a white stroke across it, untouched elsewhere.
    const QString brushes = world.make_folder(QStringLiteral("brushes"));
    const QString stroked = brushes + QStringLiteral("/stroke.png");
    QImage plane(size, QImage::Format_Grayscale8);
    plane.fill(127);
    for (int y = 100; y < 110; ++y)
        for (int x = 20; x < 300; ++x)
            plane.setPixel(x, y, qRgb(255, 255, 255));
    ASSERT_TRUE(plane.save(stroked, "PNG"));
    const QString saved = brushes + QStringLiteral("/saved.brush");

    const QList<qint32> ids = world.send_together({
        {QStringLiteral("LoadBrush"), {{QStringLiteral("Filename"), stroked}}},
        {QStringLiteral("SaveBrush"), {{QStringLiteral("FileName"), saved}}},
        {QStringLiteral("DoAction"), order_action(QStringLiteral("Quit"))},
    });
    ASSERT_EQ(ids.size(), 3);
    for (const qint32 id : ids)
    {
        SCOPED_TRACE(id);
        const auto reply = world.wait_for_reply(id, order_wait_ms);
        ASSERT_TRUE(reply) << world.output_tail();
        // Each command is answered without an error.
        EXPECT_FALSE(reply->isValid()) << reply->toString().toStdString() << world.output_tail();
    }
    EXPECT_EQ(world.wait_for_exit(order_wait_ms), std::optional<int>(0)) << world.output_tail();

    const QString output = world.program_output();
    const int save_called = output.indexOf(QStringLiteral("ipc_save_brush(const QVariantMap&)(") + saved);
    const int quit_called = output.indexOf(QStringLiteral("IPC: Quit called"));
    ASSERT_GE(save_called, 0) << world.output_tail();
    ASSERT_GE(quit_called, 0) << world.output_tail();
    EXPECT_LT(save_called, quit_called) << "\"Quit\" was carried out before the \"SaveBrush\" sent ahead of it"
                                        << world.output_tail();
    ASSERT_TRUE(QFileInfo::exists(saved)) << world.output_tail();
    EXPECT_GT(white_samples(saved), 1000) << "the stroke is not in the saved brush";
}

// A partner that sends a load, a save of the brush and "Quit" in one write
// and closes its connection at once has them carried out as sent: the brush
// is written and the program ends.
TEST(PartnerCommandOrder, CommandsSentByAPartnerThatClosesItsConnectionAtOnceAreCarriedOut)
{
    e2e::program_world world;
    const QString photo = e2e::write_world_photo(world, QSize(320, 240));
    ASSERT_FALSE(photo.isEmpty());
    ASSERT_TRUE(starts_with_photo(world, photo)) << world.output_tail();
    const QString saved = world.make_folder(QStringLiteral("brushes")) + QStringLiteral("/saved.brush");

    world.send_together({
        {QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), photo}}},
        {QStringLiteral("SaveBrush"), {{QStringLiteral("FileName"), saved}}},
        {QStringLiteral("DoAction"), order_action(QStringLiteral("Quit"))},
    });
    world.hang_up();
    EXPECT_EQ(world.wait_for_exit(order_wait_ms), std::optional<int>(0)) << world.output_tail();
    EXPECT_TRUE(QFileInfo::exists(saved)) << world.output_tail();
}

// A question sent behind a command that changes what it asks about answers
// after that command, also while the command before both still runs.
TEST(PartnerCommandOrder, AQuestionBehindACommandAnswersWhatTheCommandLeft)
{
    e2e::program_world world;
    const QString photo = e2e::write_world_photo(world, QSize(320, 240));
    ASSERT_FALSE(photo.isEmpty());
    ASSERT_TRUE(starts_with_photo(world, photo)) << world.output_tail();
    ASSERT_TRUE(world.call(QStringLiteral("DoAction"), order_action(QStringLiteral("EnableAutoMode")), order_wait_ms));

    const QList<qint32> ids = world.send_together({
        {QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), photo}}},
        {QStringLiteral("DoAction"), order_action(QStringLiteral("DisableAutoMode"))},
        {QStringLiteral("Query"), {{QStringLiteral("Value"), QStringLiteral("AutoModeActive")}}},
    });
    const auto answer = world.wait_for_reply(ids.at(2), order_wait_ms);
    ASSERT_TRUE(answer) << world.output_tail();
    EXPECT_EQ(*answer, QVariant(false)) << world.output_tail();
    EXPECT_TRUE(world.wait_for_reply(ids.at(0), order_wait_ms)) << world.output_tail();
    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
}
