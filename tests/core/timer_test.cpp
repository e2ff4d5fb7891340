/*
 * Checks the text a timer writes to standard output at the end of its life and the logging rules
 * that silence it. Each timer lives in an inner block, so that its destructor has run before the
 * captured output is fetched. The measured seconds vary, so lines are matched against patterns;
 * where a duration matters, the timer's start is moved instead of waiting. The last test changes
 * Qt's process-wide filter rules and clears them when done.
 */
#include "toolkit/core/timer.h"

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include "toolkit/core/console_lines.h"
#include "toolkit/core/scope.h"

namespace
{
// A final newline adds no empty entry, so the size is the number of lines written, and empty text
// gives none.
std::vector<std::string> timer_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Accepts plain and exponent forms such as 1.5e-06. The outer parentheses form a capture group,
// which the throughput test reads back as a number.
const std::string seconds = R"(([0-9.e+-]+))";

TEST(Timer, NamedTimerWritesTotalStepsAndRest)
{
    testing::internal::CaptureStdout();
    {
        // A byte count of 0 means no rate is expected on the lines below.
        zev::timer measured("save", true, 0);
        measured.checkpoint("A");
        measured.checkpoint("B");
    }
    const auto lines = timer_lines(testing::internal::GetCapturedStdout());
    // The total comes first, then the two checkpoints with their index, then the time from the
    // last checkpoint to the end.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(seconds + " \t<- save"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("  " + seconds + " \t<- 0 A"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("  " + seconds + " \t<- 1 B"))) << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("  " + seconds + " to end"))) << lines[3];
}

TEST(Timer, UnnamedTimerWritesOneLineWithoutThroughput)
{
    testing::internal::CaptureStdout();
    {
        zev::timer measured("", true, 1u << 30);
        // Volatile keeps the compiler from removing the loop, so that some time is really spent.
        volatile double sink = 0;
        for (int i = 0; i < 100000; ++i)
            sink = sink + i;
    }
    const auto lines = timer_lines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("timer time: " + seconds))) << lines[0];
}

TEST(Timer, ThroughputFollowsTheByteCount)
{
    testing::internal::CaptureStdout();
    {
        zev::timer measured("copy", true, 1u << 30);
        // Moves the start two seconds back, so both the total and the first step last at least 2 s
        // without a sleep.
        measured.start -= std::chrono::seconds(2);
        measured.checkpoint("", 1 << 20);
    }
    const auto lines = timer_lines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 3u);
    // Whatever the seconds came out as, gigabytes (1024^3 bytes) per second
    // times the printed seconds gives the byte count back, within the six
    // digits that are printed.
    struct row
    {
        std::string pattern;
        double gigabytes;
    };
    // The total covers 2^30 bytes, which is 1 GB here, and the checkpoint 2^20 bytes, which is
    // 1/1024 GB. If the total took 2 s, the rate would be 0.5 GB/s and the product 1 again.
    const row rows[] = {{seconds + " \t<- copy \t" + seconds + " GB/s", 1.0},
                        {"  " + seconds + " \t<- 0 \t" + seconds + " GB/s", 1.0 / 1024}};
    for (size_t i = 0; i < 2; ++i)
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, std::regex(rows[i].pattern))) << lines[i];
        const double step = std::stod(match[1].str());
        const double rate = std::stod(match[2].str());
        EXPECT_GE(step, 2.0) << lines[i];
        // Rounding to six digits can shift each factor by up to 5e-6 of its value, so the product
        // may be off by about 1e-5.
        EXPECT_NEAR(rate * step, rows[i].gigabytes, rows[i].gigabytes * 1e-5) << lines[i];
    }
}

TEST(Timer, NoThroughputWithoutAPositiveDuration)
{
    testing::internal::CaptureStdout();
    {
        zev::timer measured("tiny", true, 1000);
        measured.start = std::chrono::steady_clock::now() + std::chrono::hours(1);  // any reading gives <= 0
    }
    const auto lines = timer_lines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("GB/s"), std::string::npos) << lines[0];
}

TEST(Timer, DisabledTimerWritesNothingButRecords)
{
    testing::internal::CaptureStdout();
    {
        zev::timer measured("quiet", false, 0);
        measured.checkpoint("x");
        measured.checkpoint();
        // Read inside the block, while the timer still exists. A label is the index and the text,
        // or the index alone when no text is given.
        EXPECT_EQ(measured.checkpoints[0].label, "0 x");
        EXPECT_EQ(measured.checkpoints[1].label, "1");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Qt's logging rules quiet the timings and the debug lines as they quiet the
// debug messages; without rules, and with rules for other categories, they
// are printed.
TEST(Timer, LoggingRulesQuietTheTimingsAndTheDebugLines)
{
    struct row
    {
        const char* rules;
        bool timings;
        bool debug_lines;
    };
    // The wildcard rules silence both outputs, a rule for timer or console silences just one, and
    // a rule for an unrelated category changes nothing.
    const row rows[] = {
        {"", true, true},
        {"*.debug=false", false, false},
        {"*.debug=false\n*.info=false", false, false},
        {"timer.debug=false", false, true},
        {"console.debug=false", true, false},
        {"ml.direct.debug=false", true, true},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.rules);
        // Each call replaces the rules of the row before, so the rows do not add up.
        QLoggingCategory::setFilterRules(QString::fromLatin1(r.rules));
        testing::internal::CaptureStdout();
        {
            zev::timer measured("step", true, 0);
            measured.checkpoint("A");
        }
        const std::string timings = testing::internal::GetCapturedStdout();
        // A second capture keeps the scope logger's lines apart from the timings.
        testing::internal::CaptureStdout();
        {
            const zev::scope_logger trace("scope");
        }
        const std::string traced = testing::internal::GetCapturedStdout();
        EXPECT_EQ(!timings.empty(), r.timings) << timings;
        EXPECT_EQ(!traced.empty(), r.debug_lines) << traced;
        EXPECT_EQ(zev::timings_printed(), r.timings);
        EXPECT_EQ(zev::debug_lines_printed(), r.debug_lines);
    }
    // The rules would otherwise stay in force for tests that run later in this process.
    QLoggingCategory::setFilterRules(QString());
}

}  // namespace
