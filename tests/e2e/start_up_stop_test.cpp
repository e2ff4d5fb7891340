// A stop signal while the program is still starting: the window reopens the
// remembered background before it is shown, through the decoder. A TERM then
// closes the program as it would later (exit code 0), and the note that the
// background is being read is there during the read and gone after it, so
// the next start opens the background again.
#include <signal.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "src/document/load_marker.h"
#include "tests/support/decoder_stand_in_script.h"

namespace
{
// A decoder stand-in: when its first request comes, the first one copies the
// settings file, then each waits until the test lets it go and becomes the
// real decoder.
QString write_decoder_stand_in(const QString& folder, const QString& settings, const QString& copy, const QString& go)
{
    const QString real = qEnvironmentVariable("VELTRIM_DECODER");
    const QString path = folder + QStringLiteral("/decoder-stand-in.sh");
    QFile script(path);
    if (real.isEmpty() || !script.open(QIODevice::WriteOnly))
        return QString();
    script.write(test_support::decoder_stand_in_script(QStringLiteral("[ -e '%2' ] || cp '%1' '%2'\n"
                                                                      "while [ ! -e '%3' ]; do sleep 0.05; done")
                                                           .arg(settings, copy, go),
                                                       real)
                     .toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

TEST(StartUpStop, TermDuringTheStartUpLoadClosesCleanlyAndLeavesNoLoadNote)
{
    e2e::program_world world;
    const QString folder = world.make_folder(QStringLiteral("pictures"));
    const QString background = folder + QStringLiteral("/hall.png");
    QImage picture(1200, 800, QImage::Format_RGB32);
    picture.fill(qRgb(30, 90, 160));
    ASSERT_TRUE(picture.save(background, "PNG"));
    world.write_settings({{QStringLiteral("settings_file_last_background"), background},
                          {QStringLiteral("background_type"), 3}});
    const QString settings = world.configuration_folder() + QStringLiteral("/Veltrim.conf");
    const QString copy = folder + QStringLiteral("/settings-during-read.conf");
    const QString go = folder + QStringLiteral("/go");
    const QString stand_in = write_decoder_stand_in(folder, settings, copy, go);
    ASSERT_FALSE(stand_in.isEmpty());
    world.extra_environment.insert(QStringLiteral("VELTRIM_DECODER"), stand_in);

    ASSERT_TRUE(world.start_program()) << world.output_tail();
    // The decoder for the remembered background has started: the window is
    // still being made.
    ASSERT_TRUE(e2e::wait_until([&] { return QFileInfo::exists(copy); }, 120000)) << world.output_tail();
    {
        const QSettings during(copy, QSettings::IniFormat);
        EXPECT_EQ(during.value(QLatin1String(vel::background_load_marker)).toString(), background);
    }
    ASSERT_EQ(::kill(pid_t(world.program().processId()), SIGTERM), 0);
    // The read goes on past the moment its wait box shows, as on a busy
    // machine: the stop cancels it, and the remembered background stays.
    QThread::msleep(2500);
    QFile(go).open(QIODevice::WriteOnly);

    const std::optional<int> code = world.wait_for_exit(120000);
    ASSERT_TRUE(code) << "the program did not end, or was ended by the signal" << world.output_tail();
    EXPECT_EQ(*code, 0) << world.output_tail();
    EXPECT_TRUE(world.program_output().contains(QStringLiteral("Signal 15"))) << world.output_tail();
    const QSettings after(settings, QSettings::IniFormat);
    EXPECT_FALSE(after.contains(QLatin1String(vel::background_load_marker))) << world.output_tail();
    EXPECT_EQ(after.value(QStringLiteral("settings_file_last_background")).toString(), background)
        << world.output_tail();
}
}  // namespace
