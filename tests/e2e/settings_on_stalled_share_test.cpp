// The settings file of the real program on a share that stops answering:
// its read at the start, or the write of a change, stuck there. The window
// still opens (with the default settings when the read did not answer), and
// "Quit" from the partner and a TERM end the program within seconds. And on
// the ordinary road, the file the program writes back is the one QSettings
// reads: every key it held before, of its type, and the program's own.
#include <signal.h>

#include <chrono>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QPointF>
#include <QSettings>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "program_setup_fixture.h"
#include "tests/support/stalled_mount.h"

namespace
{
using test_support::stalling_call;

// Long beside the bound of the stop: a program held by the share ends only
// when it lets go.
constexpr int settings_share_lets_go_seconds = 90;
constexpr int settings_stop_bound_ms = 10000;

const char settings_text[] = "[General]\nbrush_smoothness=612\nsettings_reopen=false\n";

QString settings_file(e2e::program_world& world)
{
    return world.configuration_folder() + QStringLiteral("/Veltrim.conf");
}

TEST(SettingsOnStalledShare, QuitAndTermEndTheProgramWhileTheSettingsReadOrWriteIsStuck)
{
    struct stop_case
    {
        const char* name;
        stalling_call stalls;
        bool quit;  // else TERM
    };
    const stop_case cases[] = {
        {"look at the settings file at the start, Quit", stalling_call::look, true},
        {"look at the settings file at the start, TERM", stalling_call::look, false},
        {"reads of the settings file at the start, Quit", stalling_call::read, true},
        {"bytes of a settings write, Quit", stalling_call::write_bytes, true},
        {"bytes of a settings write, TERM", stalling_call::write_bytes, false},
        {"rename of a settings write, TERM", stalling_call::write_rename, false},
    };
    for (const stop_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        e2e::program_world world;
        test_support::stalled_mount share("Veltrim.conf", 0, settings_share_lets_go_seconds, row.stalls, settings_text);
        if (!share.unavailable().empty())
            GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
        // The configuration folder is the program's; its settings file lies
        // on the share.
        ASSERT_TRUE(QDir().mkpath(world.configuration_folder()));
        ASSERT_TRUE(QFile::link(share.path(), settings_file(world)));

        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(e2e::starts_and_connects(world)) << world.output_tail();
        const bool read_stalls = row.stalls == stalling_call::look || row.stalls == stalling_call::read;
        if (read_stalls)
        {
            EXPECT_TRUE(world.program_output().contains(QStringLiteral("did not answer within")))
                << world.output_tail();
            EXPECT_GE(share.stalled_reads(), 1);
        }
        // A photo loaded changes settings (the last photo, its folder).
        const QString photo = e2e::write_world_photo(world);
        ASSERT_FALSE(photo.isEmpty());
        ASSERT_TRUE(world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), photo}}, 60000))
            << world.output_tail();
        if (!read_stalls)
        {
            ASSERT_TRUE(e2e::wait_until([&share] { return share.stalled_reads() >= 1; }, 60000))
                << "the settings were never written" << world.output_tail();
        }
        std::printf("%s: connected and loaded %lld ms after the start\n", row.name,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count()));

        const auto stopped = std::chrono::steady_clock::now();
        if (row.quit)
        {
            const qint32 quit =
                world.send(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("Quit")}});
            EXPECT_TRUE(world.wait_for_reply(quit, settings_stop_bound_ms)) << "\"Quit\" was not answered";
        }
        else
            ASSERT_EQ(::kill(pid_t(world.program().processId()), SIGTERM), 0);
        const std::optional<int> code = world.wait_for_exit(settings_stop_bound_ms);
        EXPECT_TRUE(code.has_value()) << "the program did not end within " << settings_stop_bound_ms / 1000
                                      << " s of the stop" << world.output_tail();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
        std::printf("%s: ended %lld ms after the stop\n", row.name, static_cast<long long>(took.count()));
        EXPECT_LT(took.count(), settings_stop_bound_ms);
        EXPECT_FALSE(share.released_by_safety_net());
    }
}

TEST(SettingsOnStalledShare, TheSettingsFileWrittenBackIsReadByAFreshStoreWithItsKeysAndTypes)
{
    e2e::program_world world;
    // Keys the program reads but does not write back by itself, and keys of
    // another version (kept as they are), of every type the store holds.
    const QVariantMap before{
        {QStringLiteral("brush_smoothness"), 612},
        {QStringLiteral("settings_reopen"), false},
        {QStringLiteral("settings_file_postfix"), QStringLiteral("_frei gestellt, \u00fc")},
        {QStringLiteral("settings_format_jpeg_quality"), 87},
        {QStringLiteral("other_version_point"), QPointF(3.5, -2.25)},
        {QStringLiteral("other_version_bytes"), QByteArray("\x01\xd9\xd0\xcb\x00\x03", 6)},
        {QStringLiteral("other_version_list"), QStringList{QStringLiteral("a"), QStringLiteral("b, c")}},
        {QStringLiteral("other_version_number"), 0.125},
    };
    world.write_settings(before);
    ASSERT_TRUE(e2e::starts_and_connects(world)) << world.output_tail();
    const qint32 quit = world.send(QStringLiteral("DoAction"), {{QStringLiteral("Name"), QStringLiteral("Quit")}});
    EXPECT_TRUE(world.wait_for_reply(quit, settings_stop_bound_ms)) << "\"Quit\" was not answered";
    ASSERT_TRUE(world.wait_for_exit(settings_stop_bound_ms).has_value()) << world.output_tail();

    const QSettings fresh(settings_file(world), QSettings::IniFormat);
    EXPECT_EQ(fresh.status(), QSettings::NoError);
    for (auto it = before.begin(); it != before.end(); ++it)
    {
        SCOPED_TRACE(it.key().toStdString());
        const QVariant read = fresh.value(it.key());
        if (it.value().userType() == QMetaType::Int || it.value().userType() == QMetaType::Double ||
            it.value().userType() == QMetaType::Bool)
            // INI keeps numbers and booleans as text, as it always has.
            EXPECT_EQ(read.toString(), it.value().toString());
        else
        {
            EXPECT_EQ(read.userType(), it.value().userType());
            EXPECT_EQ(read, it.value());
        }
    }
    // Written by the program at its end: the file is its own.
    EXPECT_TRUE(fresh.contains(QStringLiteral("rb_output_keep_motive"))) << fresh.allKeys().join(' ').toStdString();
}
}  // namespace
