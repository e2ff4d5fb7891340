// The real program on a virtual screen meets the hostile picture corpus on
// every loading road: a remembered background, photos opened by the partner,
// a brush file, and a thumbnail preview in a side file. Each broken file gives
// "Can't load" for that file (its "Couldn't open" or "Can't load" box is
// answered with Escape); the window keeps its photo and its unsaved brush, and its memory
// does not grow by what the files claim.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "program_setup_fixture.h"
#include "src/document/brush_record.h"
#include "src/document/side_file.h"
#include "tests/support/process_memory.h"
#include "tools/hostile_pictures/hostile_pictures.h"

namespace
{
using test_support::status_figure;

constexpr int hostile_wait_ms = 120000;

// Escape (Cancel, or the only Ok) on every "Couldn't open" box the program
// shows, and on every "Can't load" box of a file the reader refused.
void answer_open_boxes(const QString& display)
{
    for (const QString& title : {QStringLiteral("Couldn't open"), QStringLiteral("Can't load")})
    {
        const auto found = e2e::xdotool(display, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), title});
        if (!found)
            continue;
        for (const QByteArray& id : found->trimmed().split('\n'))
        {
            if (id.isEmpty())
                continue;
            e2e::xdotool(display, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(id)});
            e2e::xdotool(display,
                         {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Escape")});
        }
    }
}

bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(HostilePictures, EveryRoadSaysCantLoadAndTheWindowKeepsItsPhotoAndEdits)
{
    e2e::x_server x;
    ASSERT_TRUE(x.start());
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&x] { answer_open_boxes(x.display()); });
    answerer.start(1000);

    e2e::program_world world;
    ASSERT_TRUE(world.start_service()) << "the stand-in service did not start";
    world.extra_configuration.insert(QStringLiteral("max_image_pixels"), 4000000);
    world.extra_environment.insert(QStringLiteral("VELTRIM_DECODER_CPU_SECONDS"), QStringLiteral("3"));

    const QString corpus = world.make_folder(QStringLiteral("corpus"));
    QStringList hostile_files;
    for (const hostile::picture& picture : hostile::pictures())
    {
        hostile_files << corpus + QLatin1Char('/') + picture.name;
        ASSERT_TRUE(write_bytes(hostile_files.last(), picture.bytes));
    }
    // A special file that claims no size and goes on for gigabytes.
    hostile_files << corpus + QStringLiteral("/pagemap.jpg");
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/pagemap"), hostile_files.last()));

    // Road 1: the remembered background, opened at start.
    world.write_settings({{QStringLiteral("settings_file_last_background"), corpus + QStringLiteral("/psd-named.jpg")}});
    ASSERT_TRUE(e2e::starts_and_connects(world, x.display())) << world.output_tail();
    ASSERT_TRUE(world.call(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("DisableAutoAIMode")}},
                           hostile_wait_ms))
        << world.output_tail();

    // Road 2: a thumbnail whose side-file preview is a broken picture.
    const QSize size(200, 150);
    const QString photo = e2e::write_world_photo(world, size);
    ASSERT_FALSE(photo.isEmpty());
    const QString neighbour = QFileInfo(photo).path() + QStringLiteral("/van.jpg");
    ASSERT_TRUE(e2e::write_test_photo(neighbour, QSize(120, 90)));
    const QString neighbour_side_file = vel::brush_side_file(neighbour);
    QImage blank(120, 90, QImage::Format_Grayscale8);
    blank.fill(0);
    ASSERT_TRUE(blank.save(neighbour_side_file, "PNG"));
    vel::brush_record record = e2e::zero_record();
    record.preview_png = hostile::named(QStringLiteral("huge.tga")).bytes;
    ASSERT_TRUE(e2e::write_side_file_record(neighbour_side_file, record));

    // The neighbour's record is applied when it is opened, and its preview read.
    ASSERT_TRUE(world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), neighbour}}, hostile_wait_ms))
        << world.output_tail();

    // The photo in hand, with an unsaved brush: the edits that must stay.
    ASSERT_TRUE(world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), photo}}, hostile_wait_ms))
        << world.output_tail();
    const QString brush = world.make_folder(QStringLiteral("brushes")) + QStringLiteral("/edits.png");
    QImage edits(size, QImage::Format_Grayscale8);
    edits.fill(127);
    ASSERT_TRUE(edits.save(brush, "PNG"));
    ASSERT_TRUE(world.call(QStringLiteral("LoadBrush"), {{QStringLiteral("Filename"), brush}}, hostile_wait_ms))
        << world.output_tail();
    const qint64 resident_before = status_figure(world.program().processId(), "VmRSS");
    const qint64 peak_before = status_figure(world.program().processId(), "VmHWM");

    // Road 3: every broken file as the partner's photo.
    for (const QString& hostile_file : hostile_files)
        ASSERT_TRUE(world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), hostile_file}}, hostile_wait_ms))
            << hostile_file.toStdString() << world.output_tail();
    const qint64 peak_after = status_figure(world.program().processId(), "VmHWM");
    ASSERT_GT(resident_before, 0);
    // Far below what any of the files claims (gigabytes).
    EXPECT_LT(peak_after - resident_before, 400 * 1024) << resident_before << " " << peak_before << " " << peak_after;

    // The photo and its brush are still the window's: saving the brush writes the edits.
    const QString saved = world.make_folder(QStringLiteral("saved")) + QStringLiteral("/brush.png");
    ASSERT_TRUE(world.call(QStringLiteral("SaveBrush"), {{QStringLiteral("FileName"), saved}}, hostile_wait_ms))
        << world.output_tail();
    const QImage written(saved);
    ASSERT_FALSE(written.isNull()) << world.output_tail();
    EXPECT_EQ(written.size(), size);
    const QImage grey = written.convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(grey.pixel(0, 0)), 127);
    EXPECT_EQ(qGray(grey.pixel(size.width() - 1, size.height() - 1)), 127);

    // Road 4: every broken file as a brush file (a brush file replaces the
    // brush, so this comes after the edits were checked).
    for (const QString& hostile_file : hostile_files)
        ASSERT_TRUE(world.call(QStringLiteral("LoadBrush"), {{QStringLiteral("Filename"), hostile_file}},
                               hostile_wait_ms))
            << hostile_file.toStdString() << world.output_tail();
    const auto version =
        world.call(QStringLiteral("Query"), {{QStringLiteral("Value"), QStringLiteral("Version")}}, hostile_wait_ms);
    EXPECT_TRUE(version.has_value()) << world.output_tail();

    const QString output = world.program_output();
    for (const QString& hostile_file : hostile_files)
        EXPECT_TRUE(output.contains(QStringLiteral("Can't load ") + hostile_file)) << hostile_file.toStdString();
    // The side file's preview, a TGA, is skipped from its first bytes before any decoder sees it.
    EXPECT_TRUE(output.contains(QStringLiteral("The preview in ") + neighbour_side_file +
                                QStringLiteral(" is not a PNG; it is skipped.")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("more than 1000 scans")));

    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
}
}  // namespace
