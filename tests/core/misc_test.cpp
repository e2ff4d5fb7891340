/*
 * Checks the helpers for system figures, dates, hashing, directories and sleeping against fixed
 * inputs and the running system. Parsers that take text get made-up input, so exact values can be
 * expected, while live queries are checked only for bounds that hold on a working machine. The
 * date tests hold a scoped TZ setting, because the expected seconds depend on the local zone.
 * Tests that change process-wide state, such as TZ, the working directory or a signal handler, put
 * it back for the tests after them.
 */
#include "toolkit/core/misc.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Sets the time zone for one test and puts the previous one back.
class fixed_time_zone
{
public:
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the environment changes.
    explicit fixed_time_zone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        had_old = old != nullptr;
        if (had_old)
            old_value = old;
        setenv("TZ", zone, 1);
        // The C library keeps its own copy of the zone rules, and tzset makes it read the new TZ
        // at once.
        tzset();
    }
    // A TZ that was unset is removed again rather than set to an empty text, since the C library
    // treats an empty TZ as UTC and a missing one as the system's zone.
    ~fixed_time_zone()
    {
        if (had_old)
            setenv("TZ", old_value.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells a TZ that was unset from one that was set but empty; old_value is empty in both cases.
    bool had_old = false;
    std::string old_value;
};

// The meminfo figures are in units of 1024 bytes. The working set comes from the second statm
// field, counted in pages: 250 pages of 4096 bytes are 1,024,000 bytes.
TEST(MemoryStatus, ReadsMeminfoAndStatm)
{
    const std::string meminfo =
        "MemTotal:       16318636 kB\n"
        "MemFree:         1203412 kB\n"
        "MemAvailable:    9876543 kB\n"
        "Buffers:          123456 kB\n";
    const zev::memory_status status = zev::memory_status_from(meminfo, "1000 250 30 4 0 500 0\n", 4096);
    EXPECT_EQ(status.total_physical, 16318636ull * 1024);
    EXPECT_EQ(status.available_physical, 9876543ull * 1024);
    EXPECT_EQ(status.working_set, 250ull * 4096);
}

// Text without the wanted key, or with too few fields, yields zeros rather than an error, so a
// caller has to read 0 as unknown.
TEST(MemoryStatus, MissingFiguresStayZero)
{
    const zev::memory_status none = zev::memory_status_from("", "", 4096);
    EXPECT_EQ(none.total_physical, 0u);
    EXPECT_EQ(none.available_physical, 0u);
    EXPECT_EQ(none.working_set, 0u);
    // "MemTotalX" and a key inside another line are not MemTotal.
    const zev::memory_status other = zev::memory_status_from("XMemTotal: 5 kB\nMemTotalX: 6 kB\n", "x", 4096);
    EXPECT_EQ(other.total_physical, 0u);
}

// The figures change from run to run, so only relations between them are checked.
TEST(MemoryStatus, TheRunningSystem)
{
    const zev::memory_status status = zev::get_memory_status();
    EXPECT_GT(status.total_physical, 0u);
    EXPECT_GT(status.available_physical, 0u);
    EXPECT_LE(status.available_physical, status.total_physical);
    EXPECT_GT(status.working_set, 0u);
}

TEST(ParseDate, AllSixFormsGiveTheSameDay)
{
    fixed_time_zone utc("UTC0");
    // A date stands for 01:00 local time on its day, not midnight, which would be 1709164800, or
    // 3600 less.
    const int expected = 1709168400;  // 2024-02-29 01:00 UTC
    for (const char* text : {"2024-02-29", "29.02.2024", "02/29/2024", "24-02-29", "29.02.24", "02/29/24"})
        EXPECT_EQ(zev::parse_date(text), expected) << text;
}

// Years 70 to 99 belong to the 1900s and 69 to the 2000s, so the century changes between 69 and
// 70. The first day of 1970 gives 3600 because of the one o'clock rule.
TEST(ParseDate, TwoDigitYears)
{
    fixed_time_zone utc("UTC0");
    EXPECT_EQ(zev::parse_date("01.01.70"), 3600);  // 1 January 1970
    EXPECT_EQ(zev::parse_date("70-01-01"), 3600);
    EXPECT_EQ(zev::parse_date("12/31/69"), zev::parse_date("2069-12-31"));
    EXPECT_EQ(zev::parse_date("99-12-31"), zev::parse_date("1999-12-31"));
}

TEST(ParseDate, LocalStandardTime)
{
    // Central European time as a POSIX rule, so no time zone database is needed.
    fixed_time_zone cet("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(zev::parse_date("01.01.1970"), 0);           // 01:00 CET is 00:00 UTC
    EXPECT_EQ(zev::parse_date("2024-02-29"), 1709164800);  // winter
    // 01:00 at the standard offset of one hour is midnight UTC, although clocks in that zone show
    // 02:00 summer time at that moment.
    EXPECT_EQ(zev::parse_date("2024-07-01"), 1719792000);  // summer, read as standard time (flag 0)
}

// The length and separators must fit a form exactly: a one-digit month, slashes after a leading
// year, dashes after a leading day and a trailing space are all refused. Failure is -1 and not 0,
// because 0 is a real result, as the first of January 1970 in Central European time shows.
TEST(ParseDate, OtherTextsGiveMinusOne)
{
    fixed_time_zone utc("UTC0");
    for (const char* text : {"", "2024-2-29", "2024/02/29", "29-02-2024", "today", "2024-02-29 "})
        EXPECT_EQ(zev::parse_date(text), -1) << text;
}

TEST(FormatTime, FormatsInTheLocalTimeZone)
{
    {
        fixed_time_zone utc("UTC0");
        EXPECT_EQ(zev::format_time(1709168400, "%Y-%m-%d %H:%M:%S"), "2024-02-29 01:00:00");
        // 1970 had 365 days, so this many seconds end exactly at the start of 1971.
        EXPECT_EQ(zev::format_time(86400 * 365, "%d.%m.%Y"), "01.01.1971");
    }
    {
        fixed_time_zone cet("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(zev::format_time(1719792000, "%H:%M %Z"), "02:00 CEST");
    }
}

// The format %s prints the seconds since 1970, so the result can be held between two clock
// readings taken around the call. Bounds are needed because the second may change in between.
TEST(FormatTime, ZeroIsNow)
{
    fixed_time_zone utc("UTC0");
    const time_t before = std::time(nullptr);
    const std::string text = zev::format_time(0, "%s");
    const time_t after = std::time(nullptr);
    const long long seconds = std::stoll(text);
    EXPECT_GE(seconds, static_cast<long long>(before));
    EXPECT_LE(seconds, static_cast<long long>(after));
}

// A result of 99 characters comes back whole, but one more gives an empty text instead of a cut
// one. The time is 1 because 0 would mean the current time.
TEST(FormatTime, AtMostNinetyNineCharacters)
{
    fixed_time_zone utc("UTC0");
    EXPECT_EQ(zev::format_time(1, std::string(99, 'x')), std::string(99, 'x'));
    EXPECT_EQ(zev::format_time(1, std::string(100, 'x')), "");
}

TEST(MurmurHash3, KnownValues)
{
    struct row
    {
        // A std::string carries its own length, so the row of four zero bytes is hashed as four
        // bytes and not as an empty text.
        std::string data;
        uint32_t seed;
        uint32_t hash;
    };
    for (const row& r : std::vector<row>{
             {"", 0, 0},
             {"", 1, 0x514E28B7},
             {"", 0xFFFFFFFF, 0x81F16F39},
             {std::string("\0\0\0\0", 4), 0, 0x2362F9DE},
             {"aaaa", 0x9747B28C, 0x5A97808A},
             {"ab", 0x9747B28C, 0x74875592},
             {"abc", 0, 0xB3DD93FA},
             {"Hello, world!", 0x9747B28C, 0x24884CBA},
             {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
         })
        EXPECT_EQ(zev::murmur_hash3(r.data.data(), r.data.size(), r.seed), r.hash) << r.data;
}

TEST(CurrentDirectory, IsTheProcessDirectory)
{
    EXPECT_EQ(zev::current_directory(), QDir::currentPath().toStdString());
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString old = QDir::currentPath();
    // The name holds a space, accented letters and a euro sign, so a result that lost its UTF-8
    // encoding would differ.
    const QString name = temporary.path() + QString::fromUtf8("/\u00E9t\u00E9 \u20AC");
    ASSERT_TRUE(QDir().mkpath(name));
    ASSERT_TRUE(QDir::setCurrent(name));
    const std::string here = zev::current_directory();
    // The old directory is restored before the comparison, so a mismatch can't leave later tests
    // in a folder that is about to be deleted.
    QDir::setCurrent(old);
    // The system reports the working directory with symbolic links resolved, so the expected path
    // is made canonical too.
    EXPECT_EQ(here, QDir(name).canonicalPath().toStdString());
}

// Directory entries come in no set order. Sorting by the bytes of the name puts the accented one
// last, as its first byte 0xC3 is above ASCII.
std::vector<zev::directory_entry> sorted(std::vector<zev::directory_entry> entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const zev::directory_entry& a, const zev::directory_entry& b) { return a.name < b.name; });
    return entries;
}

TEST(ListDirectory, EntriesWithPathsAndKinds)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::string root = temporary.path().toStdString();
    ASSERT_TRUE(QDir(temporary.path()).mkdir("sub"));
    std::ofstream(root + "/b.txt") << "b";
    std::ofstream(root + "/\xC3\xA9.png") << "e";  // "é.png"
    ASSERT_EQ(symlink((root + "/sub").c_str(), (root + "/link").c_str()), 0);
    // The target doesn't exist, so this link has no kind to look up; it must still be listed, as
    // something other than a directory.
    ASSERT_EQ(symlink((root + "/missing").c_str(), (root + "/dangling").c_str()), 0);

    const auto entries = sorted(zev::list_directory(root));
    // A wrong count has to end the test here, since the loop below indexes the two expected lists
    // by position.
    ASSERT_EQ(entries.size(), 5u);
    const std::vector<std::string> names = {"b.txt", "dangling", "link", "sub", "\xC3\xA9.png"};
    const std::vector<bool> directories = {false, false, true, true, false};  // stat follows links
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].name, names[i]);
        EXPECT_EQ(entries[i].path, root + "/" + names[i]);
        EXPECT_EQ(entries[i].is_directory, directories[i]) << names[i];
    }
}

TEST(ListDirectory, OneTrailingSlashIsDropped)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::string root = temporary.path().toStdString();
    std::ofstream(root + "/a") << "a";
    const auto plain = zev::list_directory(root);
    const auto slashed = zev::list_directory(root + "/");
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(slashed.size(), 1u);
    EXPECT_EQ(plain[0].path, slashed[0].path);
    EXPECT_EQ(slashed[0].path, root + "/a");
}

// A missing folder and an empty path give the same empty list as an empty folder, so the caller
// can't tell them apart.
TEST(ListDirectory, NeverDotEntriesAndEmptyWhenUnreadable)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    EXPECT_TRUE(zev::list_directory(temporary.path().toStdString()).empty());
    EXPECT_TRUE(zev::list_directory(temporary.path().toStdString() + "/absent").empty());
    EXPECT_TRUE(zev::list_directory("").empty());
    for (const auto& entry : zev::list_directory("/"))
    {
        EXPECT_NE(entry.name, ".");
        EXPECT_NE(entry.name, "..");
        // For the root the slash is already the whole path, so the entry must not come out with
        // two.
        EXPECT_EQ(entry.path, "/" + entry.name);
    }
}

// Fractions are cut off, not rounded: 0.999 sleeps for zero seconds, and a negative time doesn't
// sleep either.
TEST(SleepSeconds, ZeroLessAndFractionsReturnAtOnce)
{
    // Together far below the one second that a rounded-up fraction would sleep.
    const auto start = std::chrono::steady_clock::now();
    zev::sleep_seconds(0);
    zev::sleep_seconds(-5);
    zev::sleep_seconds(0.999);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

// A handler that does nothing is still needed: by default SIGUSR1 ends the process, and an ignored
// signal wouldn't interrupt the sleep.
void no_op(int)
{
}

TEST(SleepSeconds, SleepsOnAfterASignal)
{
    struct sigaction action, previous;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &no_op;  // no SA_RESTART: nanosleep returns EINTR
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous);

    // Taken on the test's own thread, so that pthread_kill interrupts the sleeping thread and not
    // the one that sends.
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        // Several signals while the sleeper sleeps; exact timing does not matter.
        for (int i = 0; i < 5 && !done.load(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!done.load())
                pthread_kill(sleeper, SIGUSR1);
        }
    });
    // Up to five signals, 50 ms apart, all fall due in about the first quarter of the one-second
    // sleep. A sleep that ended at the first of them would be far too short.
    const auto start = std::chrono::steady_clock::now();
    zev::sleep_seconds(1.7);  // one whole second
    const auto slept = std::chrono::steady_clock::now() - start;
    done = true;
    // The join must come before the old handler returns, or a late signal could meet the default
    // action and end the process.
    signaller.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GE(slept, std::chrono::seconds(1));
}
}  // namespace
