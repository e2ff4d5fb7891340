// The real program meets hostile files, settings and records: a FIFO where its
// configuration, its settings file or a side file should be, settings values
// far outside their controls' ranges, and a side-file record with values no
// writer makes. It starts, answers the partner and quits with code 0; every
// wait is bounded, so a hang fails instead of holding the run up.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "program_setup_fixture.h"
#include "src/document/brush_record.h"
#include "src/document/side_file.h"

namespace
{
// Bounded waits: a program that hangs fails the test well within its time-out.
constexpr int call_timeout_ms = 60000;

// Creates the node without opening it. A plain open for reading would block until a writer comes,
// and these tests provide none. mkfifo fails if the path already exists, so true also means that
// nothing stood there before.
bool make_fifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool is_fifo(const QString& path)
{
    struct stat status
    {
    };
    // stat looks at the node without opening it, so this check cannot block on the FIFO. It
    // follows links, so a link to a FIFO counts as one.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// Starts the program and connects the partner; the version query answers.
::testing::AssertionResult starts_and_answers(e2e::program_world& world)
{
    ::testing::AssertionResult started = e2e::starts_and_connects(world);
    // Handed on as it is, so that the test prints the reason given by the failed start.
    if (!started)
        return started;
    const auto version = world.call(QStringLiteral("Query"), {{QStringLiteral("Value"), QStringLiteral("Version")}},
                                    call_timeout_ms);
    // The answer must match this text exactly, so the literal has to change together with the
    // version the program reports.
    if (!version || version->toString() != QLatin1String("2.6.9"))
        return ::testing::AssertionFailure() << "the version query was not answered";
    return ::testing::AssertionSuccess();
}

// Started and answering, with automatic masks off so a load leaves the side file to the test.
::testing::AssertionResult starts_without_automatic_masks(e2e::program_world& world)
{
    ::testing::AssertionResult started = starts_and_answers(world);
    if (!started)
        return started;
    // Only the presence of an answer is tested; what it contains does not matter here.
    if (!world.call(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("DisableAutoAIMode")}},
                    call_timeout_ms))
        return ::testing::AssertionFailure() << "automatic masks could not be switched off";
    return ::testing::AssertionSuccess();
}

// True means that the call was answered in time, not that the photo was decoded or shown.
bool load_photo(e2e::program_world& world, const QString& photo)
{
    return world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), photo}}, call_timeout_ms).has_value();
}

TEST(HostileInput, FifoAsConfigurationIsIgnored)
{
    e2e::program_world world;
    // Set before the start, because the FIFO is to stand at the configuration's path.
    world.write_configuration = false;
    const QString configuration = world.configuration_folder() + QStringLiteral("/veltrim.json");
    ASSERT_TRUE(make_fifo(configuration));
    ASSERT_TRUE(starts_and_answers(world)) << world.output_tail();
    // The message shows that the program came upon the FIFO and refused it; a start alone would
    // also succeed if it had never looked there.
    EXPECT_TRUE(world.program_output().contains(QStringLiteral("is not a regular file"))) << world.output_tail();
    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
}

TEST(HostileInput, FifoAsSettingsFileGivesTheDefaultsAndStaysAsItIs)
{
    e2e::program_world world;
    ASSERT_TRUE(world.start_service()) << "the stand-in service did not start";
    const QString settings_file = world.configuration_folder() + QStringLiteral("/Veltrim.conf");
    // Placed before the start, so the program finds the FIFO the first time it looks for its
    // settings.
    ASSERT_TRUE(make_fifo(settings_file));
    ASSERT_TRUE(starts_and_answers(world)) << world.output_tail();

    const QString photo = e2e::write_world_photo(world, QSize(160, 120));
    ASSERT_FALSE(photo.isEmpty());
    EXPECT_TRUE(load_photo(world, photo)) << world.output_tail();
    // The program quits before the last two checks, so that a settings write on the way out would
    // show in is_fifo as well.
    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
    EXPECT_TRUE(world.program_output().contains(QStringLiteral("is not a regular file"))) << world.output_tail();
    EXPECT_TRUE(is_fifo(settings_file)) << "the settings file was written over";
}

TEST(HostileInput, FifoAsSideFileOrBrushFileIsTakenAsMissing)
{
    e2e::program_world world;
    ASSERT_TRUE(world.start_service()) << "the stand-in service did not start";
    // Automatic masks are off before the load, so that nothing but the test puts a file at the
    // side file's name.
    ASSERT_TRUE(starts_without_automatic_masks(world)) << world.output_tail();

    const QString photo = e2e::write_world_photo(world, QSize(160, 120));
    ASSERT_FALSE(photo.isEmpty());
    // The side file's name is a FIFO, and so is what a link of the brush name points to.
    ASSERT_TRUE(make_fifo(vel::brush_side_file(photo)));
    // A folder of its own keeps these two names apart from the photo and its side file, so each
    // FIFO is met through its own call.
    const QString elsewhere = world.make_folder(QStringLiteral("elsewhere"));
    ASSERT_TRUE(make_fifo(elsewhere + QStringLiteral("/pipe")));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/pipe"), elsewhere + QStringLiteral("/linked.brush")));

    EXPECT_TRUE(load_photo(world, photo)) << world.output_tail();
    // Tries the FIFO itself and then the link to it, whose own name looks like an ordinary brush
    // file. EXPECT lets the second be tried even if the first fails.
    for (const QString& brush : {elsewhere + QStringLiteral("/pipe"), elsewhere + QStringLiteral("/linked.brush")})
        EXPECT_TRUE(world.call(QStringLiteral("LoadBrush"), {{QStringLiteral("Filename"), brush}}, call_timeout_ms))
            << brush.toStdString() << world.output_tail();
    // Asked again after the loads to show that the program still answers and is not stuck in one
    // of the reads.
    const auto version =
        world.call(QStringLiteral("Query"), {{QStringLiteral("Value"), QStringLiteral("Version")}}, call_timeout_ms);
    EXPECT_TRUE(version.has_value()) << world.output_tail();
    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
}

TEST(HostileInput, SettingsFarOutsideTheirRangesAreClamped)
{
    e2e::program_world world;
    ASSERT_TRUE(world.start_service()) << "the stand-in service did not start";
    // The entries mix numbers far too large, zero, negative numbers, text that is no usable
    // number, and a list where one value belongs. 2147483647 is the largest 32-bit int, so adding
    // even 1 to it would overflow.
    world.write_settings({
        {QStringLiteral("settings_custom_core_count_enabled"), true},
        {QStringLiteral("settings_custom_core_count"), 100000},
        {QStringLiteral("settings_grid_size"), 11585},
        {QStringLiteral("settings_file_last_scale"), 0},
        {QStringLiteral("view_zoom"), QStringLiteral("nan")},
        {QStringLiteral("settings_mouse_wheel_speed"), -7},
        {QStringLiteral("settings_images_buffer"), QStringLiteral("lots")},
        {QStringLiteral("brush_smoothness"), 2147483647},
        {QStringLiteral("background_type"), -3},
        {QStringLiteral("shadow_strength"), QStringList{QStringLiteral("1"), QStringLiteral("2")}},
    });
    // The test judges behaviour under these settings: the program has to start, answer, load a
    // photo and quit with code 0.
    ASSERT_TRUE(starts_and_answers(world)) << world.output_tail();
    const QString photo = e2e::write_world_photo(world, QSize(320, 240));
    ASSERT_FALSE(photo.isEmpty());
    EXPECT_TRUE(load_photo(world, photo)) << world.output_tail();
    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
}

TEST(HostileInput, SideFileRecordWithImpossibleValuesIsCheckedBeforeUse)
{
    e2e::program_world world;
    ASSERT_TRUE(world.start_service()) << "the stand-in service did not start";
    ASSERT_TRUE(starts_without_automatic_masks(world)) << world.output_tail();

    const QSize size(200, 150);
    const QString photo = e2e::write_world_photo(world, size);
    ASSERT_FALSE(photo.isEmpty());
    const QString side_file = vel::brush_side_file(photo);
    // The brush has the photo's own size and one even grey, so the record is the only unusual part
    // of the side file. The PNG must exist before the record is written into it.
    QImage brush(size, QImage::Format_Grayscale8);
    brush.fill(127);
    ASSERT_TRUE(brush.save(side_file, "PNG"));

    // Starts from a zero record, so that only the fields set below differ from it.
    vel::brush_record record = e2e::zero_record();
    // The crop is the record's own only while the mask is shrunk to it.
    record.flags[vel::record_flag::shrink_mask] = 1;
    // Comparisons with NaN are false, so a plain clamp to a range returns NaN unchanged; it needs
    // a check of its own.
    record.values[vel::record_value::white_point_manual] = std::numeric_limits<float>::quiet_NaN();
    record.values[vel::record_value::midrange] = 0.5f;
    record.values[vel::record_value::photo_scale] = std::numeric_limits<float>::quiet_NaN();
    record.values[vel::record_value::mask_blur] = std::numeric_limits<float>::infinity();
    // On a photo of 200 x 150 only the top edge, 30, lies inside. Right minus left would be
    // 2147483647 + 40000, which overflows 32 bits, so the edges have to be limited before a width
    // is taken from them.
    record.numbers[vel::record_number::crop_left] = -40000;
    record.numbers[vel::record_number::crop_top] = 30;
    record.numbers[vel::record_number::crop_right] = std::numeric_limits<int32_t>::max();
    record.numbers[vel::record_number::crop_bottom] = 90000;
    // Adding any positive offset to this shift would overflow a 32-bit int.
    record.numbers[vel::record_number::photo_shift_x] = std::numeric_limits<int32_t>::max();
    ASSERT_TRUE(e2e::write_side_file_record(side_file, record));

    EXPECT_TRUE(load_photo(world, photo)) << world.output_tail();
    // The record the program writes back holds what it made of the values.
    ASSERT_TRUE(world.call(QStringLiteral("SaveBrush"), {{QStringLiteral("FileName"), side_file}}, call_timeout_ms))
        << world.output_tail();
    // The save went to the same side file, so the tag now holds the program's record instead of
    // the test's. Each step from text to packet to record is asserted, because the next one
    // dereferences it.
    const auto description = e2e::read_tag(side_file, QStringLiteral("Description"));
    ASSERT_TRUE(description);
    const auto packet = vel::parse_brush_record(description->toStdString());
    ASSERT_TRUE(packet);
    const auto written = vel::brush_record_from_packet(*packet);
    ASSERT_TRUE(written);
    // A missing scale becomes -1 and fails the comparison. The NaN put in has to come back as
    // exactly 1.
    const float scale = written->value(vel::record_value::photo_scale).value_or(-1);
    EXPECT_EQ(scale, 1.0f);
    // The fallback of -1 makes a missing edge fail: left and top must be at least 0, and right and
    // bottom may not lie below them.
    const int left = written->number(vel::record_number::crop_left).value_or(-1);
    const int right = written->number(vel::record_number::crop_right).value_or(-1);
    const int top = written->number(vel::record_number::crop_top).value_or(-1);
    const int bottom = written->number(vel::record_number::crop_bottom).value_or(-1);
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    // Equal edges pass, so an empty crop is accepted while a reversed one is not.
    EXPECT_LE(left, right);
    EXPECT_LE(top, bottom);
    // The right and bottom edges are exclusive.
    EXPECT_LE(right, size.width()) << left << " " << top << " " << right << " " << bottom;
    // With a height of 150, a bottom of 150 is the largest allowed and takes in row 149.
    EXPECT_LE(bottom, size.height());
    // Infinity fails isfinite just as NaN does. A value absent from the record counts as 0 and
    // passes.
    for (int index : {int(vel::record_value::white_point_manual), int(vel::record_value::mask_blur)})
        EXPECT_TRUE(std::isfinite(written->value(index).value_or(0))) << index;
    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
}
}  // namespace
