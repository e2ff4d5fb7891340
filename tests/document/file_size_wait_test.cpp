// The wait for a photo still arriving, on a clock that takes no wall-clock
// time; a drive that stops answering ends it at the deadline.
#include "src/document/file_size_wait.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "src/document/document_wait_clock.h"
#include "src/document/photo_path_kind.h"
#include "src/document/wait_beside.h"
#include "tests/support/exiftool_warm.h"
#include "tests/support/stalled_mount.h"
#include "wait_clock.h"

namespace
{
void size_wait_write_file(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Installs a wait clock for the test's scope.
struct clock_in_place
{
    explicit clock_in_place(vel::document_wait_clock clock) : previous(vel::set_document_wait_clock(std::move(clock)))
    {
    }
    ~clock_in_place() { vel::set_document_wait_clock(previous); }
    vel::document_wait_clock previous;
};

void append_to(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

TEST(FileSizeWait, ReadsOnUntilTheFileStopsGrowingWhileTheEventLoopRuns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("growing.jpg");
    size_wait_write_file(path, QByteArray(100, 'a'));
    int checks = 0;
    bool event_delivered = false;
    {
        const clock_in_place clock(ticking_wait_clock([&](int check) {
            checks = check;
            if (check <= 3)
                append_to(path, QByteArray(100, 'b'));
        }));
        // The thread is not put to sleep: events posted before the wait are
        // delivered during it.
        QTimer::singleShot(0, [&] { event_delivered = checks < 4; });
        EXPECT_TRUE(vel::wait_until_file_stops_growing(path));
    }
    EXPECT_EQ(checks, 4);  // three rounds of growth, one unchanged
    EXPECT_TRUE(event_delivered);

    // A file that never stops growing: the wait ends after 60 s of growth.
    {
        const clock_in_place clock(ticking_wait_clock([&](int check) {
            checks = check;
            append_to(path, "c");
        }));
        EXPECT_TRUE(vel::wait_until_file_stops_growing(path));
    }
    EXPECT_EQ(checks, 600);
}

TEST(FileSizeWait, FileSeenUnchangedAnIntervalAgoIsNotWaitedForOneThatGrewIs)
{
    struct seen_case
    {
        const char* what;
        bool other_path;        // the stamp is of another file
        int interval_ms;        // the clock's check interval (each reading is 100 ms on)
        int growing_readings;   // readings after the stamp at which the file grows
        int readings;           // readings of the clock the wait takes, the stamp's own not counted
    };
    const seen_case cases[] = {
        {"unchanged since seen", false, 0, 0, 1},
        {"unchanged since seen exactly an interval ago", false, 100, 0, 1},
        {"grew since seen", false, 0, 1, 2},
        {"grew since seen, then during the wait", false, 0, 2, 3},
        {"seen less than an interval ago", false, 200, 0, 2},
        {"another file seen", true, 0, 0, 2},
    };
    for (const seen_case& c : cases)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("arriving.jpg");
        const QString other = dir.filePath("other.jpg");
        size_wait_write_file(path, QByteArray(100, 'a'));
        size_wait_write_file(other, QByteArray(100, 'a'));
        int readings = 0;
        vel::document_wait_clock ticking = ticking_wait_clock([&](int reading) {
            readings = reading;
            if (reading <= c.growing_readings)
                append_to(path, QByteArray(100, 'b'));
        });
        ticking.check_interval_ms = c.interval_ms;
        const clock_in_place clock(ticking);
        const vel::seen_file seen = vel::seen_file::of(c.other_path ? other : path);
        vel::file_size_wait wait;
        EXPECT_TRUE(wait.run(path, 60000, &seen)) << c.what;
        EXPECT_EQ(readings, c.readings) << c.what;
        EXPECT_EQ(QFileInfo(path).size(), 100 * (1 + c.growing_readings)) << c.what;
    }
}

// A file seen unchanged a moment less than an interval ago (the program's
// look at its command-line photo, say) is waited for only until that look is
// an interval old, not a whole interval more. The check interval here is a
// minute and the look 59.99 s old on the wait's clock: a whole interval more
// would run into the watchdog, which ends the wait as a failure.
TEST(FileSizeWait, FileSeenLessThanAnIntervalAgoIsWaitedForOnlyTheRest)
{
    struct rest_case
    {
        const char* what;
        // The clock's readings: the look, the wait's start, then each check.
        std::vector<qint64> at;
        bool grows_during_the_rest;  // the file grows at the first check
        bool settles;                // the wait ends before the watchdog, as done
    };
    const rest_case cases[] = {
        {"unchanged through the rest", {0, 59990, 60000}, false, true},
        {"grew during the rest: watched a whole interval more", {0, 59990, 60000}, true, false},
        // A timer may come a millisecond early: the look is then not quite
        // an interval old, and only what is left of the interval follows.
        {"the check came a moment early: the rest of it, not a whole interval", {0, 59990, 59999, 60000}, false,
         true},
    };
    for (const rest_case& c : cases)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("named.jpg");
        size_wait_write_file(path, QByteArray(100, 'a'));
        auto readings = std::make_shared<int>(0);
        vel::document_wait_clock clock;
        clock.check_interval_ms = 60000;
        clock.now_ms = [&, readings] {
            const int reading = (*readings)++;
            if (reading == 2 && c.grows_during_the_rest)
                append_to(path, QByteArray(100, 'b'));
            return c.at[std::min(std::size_t(reading), c.at.size() - 1)];
        };
        const clock_in_place in_place(clock);
        const vel::seen_file seen = vel::seen_file::of(path);
        vel::file_size_wait wait;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&wait] { wait.end(); });
        watchdog.start(c.settles ? 20000 : 2000);
        EXPECT_EQ(wait.run(path, 600000, &seen), c.settles) << c.what;
        EXPECT_EQ(*readings, int(c.at.size())) << c.what;
    }
}

TEST(FileSizeWait, NestedRequestIsRefusedAndEndCutsTheWaitShort)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("growing.jpg");
    size_wait_write_file(path);
    vel::file_size_wait wait;
    int nested_result = -1;
    int checks = 0;
    {
        const clock_in_place clock(ticking_wait_clock([&](int check) {
            checks = check;
            append_to(path, "d");
            if (check == 2)
            {
                EXPECT_TRUE(wait.running());
                nested_result = wait.run(path) ? 1 : 0;
            }
            if (check == 5)
                wait.end();
        }));
        EXPECT_FALSE(wait.run(path));
    }
    EXPECT_EQ(nested_result, 0) << "the nested request is refused at once";
    EXPECT_EQ(checks, 5) << "end() leaves the loop before another check";
    EXPECT_FALSE(wait.running());

    // A later wait of the same object runs normally.
    {
        const clock_in_place clock(ticking_wait_clock());
        EXPECT_TRUE(wait.run(path));
    }
}

TEST(FileSizeWait, OnlyRegularFilesAreWaitedForOrRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.jpg");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    size_wait_write_file(dir.filePath("a.jpg"));
    int checks = 0;
    {
        const clock_in_place clock(ticking_wait_clock([&](int) { ++checks; }));
        EXPECT_TRUE(vel::wait_until_file_stops_growing(fifo));
        EXPECT_TRUE(vel::wait_until_file_stops_growing(dir.path()));
        EXPECT_TRUE(vel::wait_until_file_stops_growing(dir.filePath("missing.jpg")));
    }
    EXPECT_EQ(checks, 0);

    EXPECT_EQ(vel::kind_of_photo_path(fifo), vel::photo_path_kind::other);
    EXPECT_EQ(vel::kind_of_photo_path(dir.path()), vel::photo_path_kind::folder);
    EXPECT_EQ(vel::kind_of_photo_path(dir.filePath("a.jpg")), vel::photo_path_kind::file);
    EXPECT_EQ(vel::kind_of_photo_path(dir.filePath("missing.jpg")), vel::photo_path_kind::other);
}
// A photo whose drive stops answering a look while it is waited for: the
// look is asked beside the window, and the wait ends at the deadline as
// unanswered, whatever the look would have told.
TEST(FileSizeWait, ALookThatStallsEndsTheWaitAtTheDeadlineAsUnanswered)
{
    test_support::stalled_mount disk("arriving.jpg", 16, 20, test_support::stalling_call::look);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
    test_support::warm_exiftool_writer();
    const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
    vel::file_size_wait wait;
    const bool waited = wait.run(disk.path());
    vel::set_outside_read_seconds(seconds_before);
    EXPECT_FALSE(disk.released_by_safety_net()) << "the wait held the thread until the drive let go";
    EXPECT_FALSE(waited);
    EXPECT_TRUE(wait.unanswered());
    EXPECT_FALSE(wait.running());

    // A file that answers is waited for as before, and is not unanswered.
    QTemporaryDir dir;
    size_wait_write_file(dir.filePath("a.jpg"));
    const clock_in_place clock(ticking_wait_clock());
    EXPECT_TRUE(wait.run(dir.filePath("a.jpg")));
    EXPECT_FALSE(wait.unanswered());
}
}  // namespace
