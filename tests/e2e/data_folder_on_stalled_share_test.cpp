// The user's data folder (where edits kept at a stop are looked for, and
// where the desktop's icon themes are looked up) on a share that stopped
// answering, with the real program and photos on a disk that answers. The
// program waits for the folder once: it is then remembered as not answering
// for the run, and later photos, stepped to in the window or loaded by the
// partner, come at once. The window's box that tells of it is drawn without
// a look into the icon themes under that folder (a look that would hold the
// window's thread until the share answered), and the partner's answers never
// blame the photo's own drive for the folder.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "program_setup_fixture.h"
#include "tests/support/stalled_mount.h"

// A namespace of its own: the folder's tests are built as one unit.
namespace stalled_data_folder
{
using test_support::stalling_call;

// Long beside the whole test: a program held by the share would end only
// when it lets go, and the test asks that it never had to.
constexpr int share_lets_go_seconds = 180;
// A load or step that waits for no drive, on a busy machine.
constexpr int prompt_ms = 10000;
// How long the program waits for a drive that does not answer, given it
// (VELTRIM_DRIVE_SECONDS): shorter than its own, longer than a prompt load
// or step, so that one that waited for the folder again would show.
constexpr int drive_wait_seconds = prompt_ms / 1000 + 5;
constexpr int drive_wait_ms = drive_wait_seconds * 1000;
// The longest the partner's "Query" may wait for its answer: the window's
// thread answers it between events, also while a wait box is up.
constexpr int answering_ms = 5000;

const char kept_edits_told[] = "The folder of kept edits";

// Three photos on the world's own disk, in the order the window steps
// through them; empty when one could not be written.
QStringList write_photos(e2e::program_world& world)
{
    const QString folder = world.make_folder(QStringLiteral("photos"));
    QStringList photos;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
    {
        const QString photo = folder + QLatin1Char('/') + QLatin1String(name);
        if (!e2e::write_test_photo(photo))
            return QStringList();
        photos << photo;
    }
    return photos;
}

// The data folder lies on the share, which answers (that there is no such
// folder) until the program has started, and stops answering then: every
// look at it, or at a path through it, waits there from then on. (A data
// folder that stalls from the start holds the start itself: the fonts are
// looked for under it before anything of the program runs.)
void data_folder_on(e2e::program_world& world, test_support::stalled_mount& share)
{
    share.answer_until_stall_now();
    world.extra_environment.insert(QStringLiteral("XDG_DATA_HOME"), share.path());
    world.extra_environment.insert(QStringLiteral("VELTRIM_DRIVE_SECONDS"), QString::number(drive_wait_seconds));
}

long long elapsed_ms(const QElapsedTimer& timer)
{
    return static_cast<long long>(timer.elapsed());
}

// Waits (bounded) until the condition holds, asking the window "Query"
// "Version" meanwhile, one question at a time; longest: the longest any
// question waited for its answer. False at once when one was not answered
// within answering_ms: the window's thread is held.
bool answers_until(e2e::program_world& world, const std::function<bool()>& condition, int timeout_ms,
                   long long& longest)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition())
    {
        if (waited.elapsed() > timeout_ms)
            return false;
        QElapsedTimer asked;
        asked.start();
        const qint32 question =
            world.send(QStringLiteral("Query"), {{QStringLiteral("Value"), QStringLiteral("Version")}});
        const bool answered = world.wait_for_reply(question, answering_ms).has_value();
        longest = std::max(longest, elapsed_ms(asked));
        if (!answered)
            return false;
        e2e::pause_in_event_loop(200);
    }
    return true;
}

// How often the window has painted the photo after another one (its line
// names it by its file name, or by its path).
int paints_of(e2e::program_world& world, const QString& photo)
{
    const QRegularExpression line(QStringLiteral("^photo paint: (.*/)?") +
                                      QRegularExpression::escape(QFileInfo(photo).fileName()) + QLatin1Char('$'),
                                  QRegularExpression::MultilineOption);
    return world.program_output().count(line);
}

// Whether a window of that title is shown on the display.
bool shown(const QString& display, const QString& title)
{
    const std::optional<QByteArray> found = e2e::xdotool(
        display, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QLatin1Char('^') + title + QLatin1Char('$')});
    return found.has_value() && !found->trimmed().isEmpty();
}

// The partner loads each photo in turn: the first load may wait for the
// folder's look until the command's deadline, and is answered without an
// error all the same (the photo's drive answered); the later ones are
// answered at once, the folder not looked at again.
TEST(DataFolderOnStalledShare, ThePartnersLoadsWaitForItOnceAndNeverBlameThePhotosDrive)
{
    e2e::program_world world;
    const QStringList photos = write_photos(world);
    ASSERT_EQ(photos.size(), 3);
    test_support::stalled_mount share("data", 0, share_lets_go_seconds, stalling_call::look);
    if (!share.unavailable().empty())
        GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
    data_folder_on(world, share);
    ASSERT_TRUE(e2e::starts_and_connects(world)) << world.output_tail();
    share.stall_now();

    int looks_after_first = -1;
    for (int which = 0; which < photos.size(); ++which)
    {
        SCOPED_TRACE(photos[which].toStdString());
        QElapsedTimer took;
        took.start();
        const std::optional<QVariant> answer =
            world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), photos[which]}}, 3 * drive_wait_ms);
        const long long ms = elapsed_ms(took);
        std::printf("LoadFiles %s: answered in %lld ms\n", qUtf8Printable(photos[which]), ms);
        ASSERT_TRUE(answer.has_value()) << "no answer" << world.output_tail();
        EXPECT_TRUE(answer->toString().isEmpty()) << "answered " << answer->toString().toStdString()
                                                  << world.output_tail();
        if (which == 0)
        {
            EXPECT_GE(share.stalled_reads(), 1) << "the load never looked into the data folder"
                                                << world.output_tail();
            EXPECT_LT(ms, drive_wait_ms + prompt_ms);
            looks_after_first = share.stalled_reads();
        }
        else
            EXPECT_LT(ms, prompt_ms) << "the load waited for the data folder again" << world.output_tail();
    }
    EXPECT_EQ(share.stalled_reads(), looks_after_first) << "the data folder was looked at again";
    EXPECT_EQ(world.program_output().count(QLatin1String(kept_edits_told)), 1) << world.output_tail();
    EXPECT_FALSE(share.released_by_safety_net());
    share.release();
    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
}
// The window's road: the partner's first photo shows; then the share
// stops answering, and Ctrl+Right steps to the next photo, which shows at
// once while the look for its kept edits waits for the folder, once. A box
// tells of it, drawn at once (its mark looked up in no icon theme under the
// folder). The window answers all the while. The next steps, either way,
// show their photo at once, with no box and no look into the folder.
TEST(DataFolderOnStalledShare, StepsInTheWindowWaitForItOnceAndItsBoxIsDrawnWithoutIt)
{
    e2e::x_server x;
    ASSERT_TRUE(x.start()) << "Xvfb did not start";
    e2e::program_world world;
    const QStringList photos = write_photos(world);
    ASSERT_EQ(photos.size(), 3);
    test_support::stalled_mount share("data", 0, share_lets_go_seconds, stalling_call::look);
    if (!share.unavailable().empty())
        GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
    data_folder_on(world, share);
    world.extra_environment.insert(QStringLiteral("VELTRIM_MARK_PHOTO_PAINTS"), QStringLiteral("1"));
    ASSERT_TRUE(e2e::starts_and_connects(world, x.display())) << world.output_tail();
    ASSERT_TRUE(world.call(QStringLiteral("LoadFiles"), {{QStringLiteral("Photo"), photos[0]}}, 6 * prompt_ms))
        << world.output_tail();
    ASSERT_TRUE(e2e::wait_until([&] { return paints_of(world, photos[0]) > 0; }, 6 * prompt_ms))
        << "the first photo was not shown" << world.output_tail();
    share.stall_now();

    const QString box = QStringLiteral("Kept edits");
    const auto press = [&](const char* keys) {
        return e2e::xdotool(x.display(), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                          QLatin1String(keys)})
            .has_value();
    };
    const auto step = [&](const char* keys, const QString& photo, long long& longest) {
        const int before = paints_of(world, photo);
        QElapsedTimer took;
        took.start();
        if (!press(keys))
            return false;
        const bool stepped =
            answers_until(world, [&] { return paints_of(world, photo) > before; }, prompt_ms, longest);
        std::printf("%s to %s: shown in %lld ms, the window answered within %lld ms\n", keys, qUtf8Printable(photo),
                    elapsed_ms(took), longest);
        return stepped;
    };

    // The first step waits for the folder, under the wait box, and the box
    // that tells of it follows.
    long long longest = 0;
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(press("ctrl+Right"));
    const bool told = answers_until(world, [&] { return shown(x.display(), box); }, drive_wait_ms + 2 * prompt_ms,
                                    longest);
    std::printf("the box came %lld ms after Ctrl+Right; the window answered within %lld ms\n", elapsed_ms(took),
                longest);
    ASSERT_TRUE(told) << (longest >= answering_ms ? "the window stopped answering" : "no box tells of the folder")
                      << world.output_tail();
    EXPECT_GE(share.stalled_reads(), 1);
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(e2e::wait_until([&] { return !shown(x.display(), box); }, prompt_ms)) << "Return left the box";
    EXPECT_TRUE(answers_until(world, [&] { return paints_of(world, photos[1]) > 0; }, prompt_ms, longest))
        << "the photo stepped to was not shown" << world.output_tail();

    const int looks = share.stalled_reads();
    longest = 0;
    EXPECT_TRUE(step("ctrl+Right", photos[2], longest)) << world.output_tail();
    EXPECT_TRUE(step("ctrl+Left", photos[1], longest)) << world.output_tail();
    EXPECT_TRUE(step("ctrl+Left", photos[0], longest)) << world.output_tail();
    EXPECT_LT(longest, answering_ms);
    EXPECT_EQ(share.stalled_reads(), looks) << "the data folder was looked at again";
    EXPECT_EQ(world.program_output().count(QStringLiteral("MessageBox \"Kept edits\"")), 1) << world.output_tail();
    EXPECT_FALSE(share.released_by_safety_net());
    share.release();
    EXPECT_TRUE(e2e::quits_cleanly(world)) << world.output_tail();
}
}  // namespace stalled_data_folder
